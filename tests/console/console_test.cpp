#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>

#include "console/console.h"

TEST(Console, Cp437IsShownAsUtf8) {
    EXPECT_EQ(console::Cp437ToUtf8("\xFE  Step"), "\xE2\x96\xA0  Step");
    // Only BEL, BS, LF and CR act; every other control byte is its glyph.
    EXPECT_EQ(console::Cp437ToUtf8("\a\b\r\n"), "\a\b\r\n");
    EXPECT_EQ(console::Cp437ToUtf8(std::string("\x00\x01\t\x1b\x1f", 5)),
              " \xE2\x98\xBA\xE2\x97\x8B\xE2\x86\x90\xE2\x96\xBC");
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

TEST(Console, TerminalSequencesAfterEsc) {
    using namespace console;
    struct Case { std::string after; int key; int leftOver; std::string unread; };
    const Case cases[] = {
        {"", 27, -1, ""},           // Esc alone
        {"x", 27, 'x', ""},         // Esc, then a key of its own
        {"[A", kExtendedKey + kScanUp, -1, ""},
        {"OB", kExtendedKey + kScanDown, -1, ""},
        {"[C", kExtendedKey + kScanRight, -1, ""},
        {"OD", kExtendedKey + kScanLeft, -1, ""},
        {"[H", kExtendedKey + kScanHome, -1, ""},
        {"OF", kExtendedKey + kScanEnd, -1, ""},
        {"[1~", kExtendedKey + kScanHome, -1, ""},
        {"[4~", kExtendedKey + kScanEnd, -1, ""},
        {"[5~q", kExtendedKey + kScanPageUp, -1, "q"},
        {"[6~", kExtendedKey + kScanPageDown, -1, ""},
        {"[2~", kExtendedKey + kScanInsert, -1, ""},
        {"[3~", kExtendedKey + kScanDelete, -1, ""},
        // Modified keys: the modifier is read and does not leak out as keys.
        {"[1;5Aq", kExtendedKey + kScanUp, -1, "q"},
        {"[6;2~", kExtendedKey + kScanPageDown, -1, ""},
        // Keys no list knows (F1, F5, Shift-Tab) are no Esc.
        {"OP", kExtendedKey, -1, ""},
        {"[15~", kExtendedKey, -1, ""},
        {"[Z", kExtendedKey, -1, ""},
        {"[", 27, '[', ""},
        {"[1\x1b[A", kExtendedKey, 27, "[A"},  // broken off by the next sequence
    };
    for (const Case& c : cases) {
        size_t at = 0;
        auto next = [&](int) { return at < c.after.size() ? static_cast<unsigned char>(c.after[at++]) : -1; };
        int leftOver = 0;
        EXPECT_EQ(DecodeEscapeSequence(next, leftOver), c.key) << c.after;
        EXPECT_EQ(leftOver, c.leftOver) << c.after;
        EXPECT_EQ(c.after.substr(at), c.unread) << c.after;
    }
}

// What the console writes to a terminal, with and without NO_COLOR.
TEST(Console, OnATerminalNoColorLeavesOnlyTheText) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    std::fflush(stdout);
    int savedOutput = dup(STDOUT_FILENO);
    dup2(terminal, STDOUT_FILENO);

    auto shown = [&](bool noColor) {
        if (noColor) setenv("NO_COLOR", "", 1);
        else unsetenv("NO_COLOR");
        console::Initialize();
        console::SetColor(console::kLightRed);
        console::Write("x");
        console::Beep();
        console::Shutdown();
        std::string bytes;
        pollfd ready{master, POLLIN, 0};
        char buffer[256];
        while (poll(&ready, 1, 200) > 0) {
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            bytes.append(buffer, static_cast<size_t>(n));
        }
        return bytes;
    };
    const std::string plain = shown(true);
    const std::string coloured = shown(false);
    unsetenv("NO_COLOR");
    dup2(savedOutput, STDOUT_FILENO);
    close(savedOutput);
    close(terminal);
    close(master);
    console::Initialize();  // the tests that follow write to the plain output again

    EXPECT_EQ(plain, "x\a");  // the bell is no escape sequence
    EXPECT_EQ(coloured, "\x1b[0;91;40mx\a\x1b" "7\x1b[r\x1b" "8\x1b[0m");
}
