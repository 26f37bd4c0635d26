/*
 * Checks how a caller's handle is read from the board's last-call records. One test decodes a
 * record from raw bytes; the other writes a list of calls through the board fixture and lets
 * FindHandle search it, the result arriving in the shared callRecord.
 */
#include "host/last_call.h"

#include <gtest/gtest.h>

#include "runtime/run_state.h"
#include "support/board_fixture.h"
#include "support/board_test.h"

namespace {

class LastCall : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        hostConfig.systemDir = board.system + "/";
    }
};

}  // namespace

TEST(LastCallRecord, NameAndHandle) {
    // The filler byte shows up in the result if a string is read past its length byte: the name's
    // length sits at offset 1, the handle's at 37.
    std::string bytes(118, '\xEE');
    bytes.replace(1, 9, "\x08" "John Doe");
    bytes.replace(37, 7, "\x06" "Johnny");
    lastcall::Record record = lastcall::DecodeRecord(reinterpret_cast<const unsigned char*>(bytes.data()));
    EXPECT_EQ(record.name, "John Doe");
    EXPECT_EQ(record.handle, "Johnny");
    bytes[37] = '\x24';  // a length past the 35 characters is cut to them
    record = lastcall::DecodeRecord(reinterpret_cast<const unsigned char*>(bytes.data()));
    EXPECT_EQ(record.handle, "Johnny" + std::string(29, '\xEE'));
}

TEST_F(LastCall, HandleFromTheLastFourCallsNewestFirst) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> calls;
        const char* handle;
    };
    const Case cases[] = {
        {"two records, older one matches", {{"John Doe", "Johnny"}, {"Mary Smith", "MS"}}, "Johnny"},
        {"newest match wins", {{"John Doe", "Old"}, {" John Doe ", "New"}}, "New"},
        {"mixed case does not match", {{"JOHN DOE", "Johnny"}}, ""},
        {"only the last four are looked at",
         {{"John Doe", "Johnny"}, {"a", ""}, {"b", ""}, {"c", ""}, {"d", ""}}, ""},
        {"the fourth from the end counts", {{"John Doe", "Johnny"}, {"b", ""}, {"c", ""}, {"d", ""}}, "Johnny"},
    };
    for (const Case& c : cases) {
        board.WriteLastCall(c.calls);
        // Emptied before each case, or a handle found by an earlier case could pass for this
        // one's.
        callRecord.handle.clear();
        FindHandle(" John Doe ");
        EXPECT_EQ(callRecord.handle, c.handle) << c.what;
    }
}
