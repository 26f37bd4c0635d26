#include <gtest/gtest.h>

#include "console/console.h"

TEST(Console, Cp437IsShownAsUtf8) {
    EXPECT_EQ(console::Cp437ToUtf8("\xFE  Step"), "\xE2\x96\xA0  Step");
    EXPECT_EQ(console::Cp437ToUtf8("\a\r\n\x1b"), "\a\r\n\x1b");  // control bytes keep their meaning
    EXPECT_EQ(console::Cp437ToUtf8("\x7F\x80\x9A\xCD\xF9\xFF"),
              "\xE2\x8C\x82\xC3\x87\xC3\x9C\xE2\x95\x90\xE2\x88\x99\xC2\xA0");
}

TEST(Console, PushedKeysQueueUpToFifteen) {
    for (int key = 1; key <= 15; ++key) EXPECT_TRUE(console::PushKey(key));
    EXPECT_FALSE(console::PushKey(16));  // a full queue drops the key
    for (int key = 1; key <= 15; ++key) {
        ASSERT_TRUE(console::KeyWaiting());
        EXPECT_EQ(console::ReadKey(), key);
    }
}
