#include <gtest/gtest.h>

#include "drops/counted_calls.h"
#include "support/board_test.h"

namespace {

NodeCall Call(const std::string& node, uint32_t linesCrc) {
    NodeCall call;
    call.node = node;
    call.identity = {0x11223344u, 0x0000000500000006ull, linesCrc, 0x55667788u};
    call.callerName = "John Doe ";
    call.handle = "Johnny";
    call.dropDate = "Thu 18 Jan 96";
    call.dropTime = "10:01:00";
    return call;
}

class NodeCalls : public BoardTest {};

}  // namespace

TEST(NodeCallBytes, NamedOffsetsLittleEndian) {
    NodeCall call = Call("12", 0xA1B2C3D4u);
    call.done = kCallDropData | kCallComplete;
    unsigned char bytes[kNodeCallRecordSize];
    EncodeNodeCall(call, bytes);
    const std::string record(reinterpret_cast<const char*>(bytes), sizeof bytes);
    EXPECT_EQ(record.substr(0, 3), "\x02" "12");
    EXPECT_EQ(record.substr(16, 20), std::string("\x44\x33\x22\x11\x06\0\0\0\x05\0\0\0\xD4\xC3\xB2\xA1\x88\x77\x66\x55", 20));
    EXPECT_EQ(record.substr(36, 2), std::string("\x01\x80", 2));
    EXPECT_EQ(record.substr(40, 10), "\x09John Doe ");
    EXPECT_EQ(record.substr(296, 7), "\x06Johnny");
    EXPECT_EQ(record.substr(332, 14), "\x0DThu 18 Jan 96");
    EXPECT_EQ(record.substr(348, 9), "\x08" "10:01:00");
    EXPECT_EQ(record.substr(357), std::string(kNodeCallRecordSize - 357, '\0'));
    const NodeCall back = DecodeNodeCall(bytes);
    EXPECT_TRUE(back.identity == call.identity);
    EXPECT_EQ(back.node, "12");
    EXPECT_EQ(back.done, call.done);
    EXPECT_EQ(back.callerName, call.callerName);
    EXPECT_EQ(back.dropTime, call.dropTime);
}

// A call met again is counted already while another run holds it or once it
// is finished; an unfinished one is given to the next run that asks; a node's
// finished record serves its next call.
TEST_F(NodeCalls, EachCallIsHeldByOneRunAtATime) {
    HeldCall first;
    ASSERT_EQ(BeginCall(Call("1", 1), first), CallBegun::New);
    HeldCall second;
    EXPECT_EQ(BeginCall(Call("1", 1), second), CallBegun::Counted) << "held by the first run";
    EXPECT_EQ(BeginCall(Call("2", 1), second), CallBegun::New) << "another node's call";
    MarkCallSteps(second, kCallComplete);
    ReleaseCall(second);

    MarkCallSteps(first, kCallDropData);
    ReleaseCall(first);
    HeldCall again;
    ASSERT_EQ(BeginCall(Call("1", 1), again), CallBegun::Unfinished);
    EXPECT_EQ(again.call.done, kCallDropData);
    HeldCall taker;
    EXPECT_FALSE(TakeUnfinishedCall(0, taker)) << "held, or finished";
    ReleaseCall(again);
    ASSERT_TRUE(TakeUnfinishedCall(0, taker));
    EXPECT_EQ(taker.call.callerName, "John Doe ");
    MarkCallSteps(taker, kCallComplete);
    ReleaseCall(taker);
    EXPECT_EQ(BeginCall(Call("1", 1), again), CallBegun::Counted);

    // Node 1's next call takes its finished record.
    ASSERT_EQ(BeginCall(Call("1", 2), again), CallBegun::New);
    ReleaseCall(again);
    EXPECT_EQ(board.Read("zemot/ZMTCALL.DAT").size(), 2 * kNodeCallRecordSize);
}

// A run without a call to count (no drop) finds nothing left when no call was
// ever begun, and makes no file for it.
TEST_F(NodeCalls, NoFileNothingLeft) {
    HeldCall held;
    EXPECT_FALSE(TakeUnfinishedCall(0, held));
    EXPECT_FALSE(board.Exists("zemot/ZMTCALL.DAT"));
}
