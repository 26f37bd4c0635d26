/*
 * Checks the reader that hands out a log's lines from the last to the first, reading the file in
 * blocks from its end. ReadAllBackward opens a reader, takes lines until it reports the start, and
 * closes it, checking the status after the reading and again after the closing. The tests cover
 * block edges, odd file ends, a missing file, files past 4 GiB, and the limit on how far back a
 * single line is followed.
 */
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/backward_line_reader.h"
#include "platform/fault_plan.h"
#include "support/board_fixture.h"
#include "support/status_test.h"

namespace {

// The cap of 1000 lines ends the loop if the reader never reports the start. Status 0 is expected
// twice because taking it also resets it, so the second check covers the closing alone.
std::vector<std::string> ReadAllBackward(const std::string& path, size_t bufferSize) {
    BackwardLineReader reader;
    OpenReader(reader, path, bufferSize);
    std::vector<std::string> lines;
    while (!ReaderAtStart(reader) && lines.size() < 1000) lines.push_back(ReadLineBackward(reader));
    EXPECT_EQ(TakeReaderStatus(reader), 0);
    CloseReader(reader);
    EXPECT_EQ(TakeReaderStatus(reader), 0);
    return lines;
}

}  // namespace

TEST(BackwardLineReader, YieldsTheLinesFromTheLastToTheFirstWhateverTheBlockSize) {
    Board board;
    std::vector<std::string> lines;
    // The padding, i * 7 % 61, is different for each of the 40 lines (i = 9 gives 2), so line ends
    // fall at varied places within the blocks.
    for (int i = 0; i < 40; ++i) lines.push_back("line " + std::to_string(i) + std::string(i * 7 % 61, 'x'));
    board.Write("log", JoinCrLf(lines));
    // The file ends with a line end, and what follows it, nothing, is handed out first as an empty
    // line.
    std::vector<std::string> expected{""};
    expected.insert(expected.end(), lines.rbegin(), lines.rend());
    // 1 is raised to 128; the others put block edges inside lines, at a CR
    // and at a LF.
    for (size_t bufferSize : {size_t{1}, size_t{128}, size_t{129}, size_t{1024}, size_t{65536}})
        EXPECT_EQ(ReadAllBackward(board.Path("log"), bufferSize), expected) << bufferSize;
}

TEST(BackwardLineReader, EdgesOfTheFile) {
    Board board;
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
    };
    // 46 + 242 + 12 = 300 characters. The last 254 are the b's and "Lost carrier", so a single a
    // in the result would mean the cut is misplaced.
    const std::string longLine = std::string(46, 'a') + std::string(242, 'b') + "Lost carrier";
    const Case cases[] = {
        {"empty file", "", {}},
        {"no final CR LF", "one\r\ntwo", {"two", "one"}},
        {"end-of-file marks dropped", "one\r\ntwo\r\n\x1A\x1A", {"", "two", "one"}},
        {"a line of 300 keeps its last 254", longLine + "\r\n",
         {"", longLine.substr(longLine.size() - 254)}},
        {"empty lines; an empty first line is not handed out", "\r\n\r\nx\r\n", {"", "x", ""}},
    };
    for (const Case& c : cases) {
        board.Write("log", c.bytes);
        EXPECT_EQ(ReadAllBackward(board.Path("log"), 1024), c.lines) << c.name;
    }
}

TEST(BackwardLineReader, MissingFileSetsTheStatusAndCountsAsAtStart) {
    Board board;
    BackwardLineReader reader;
    OpenReader(reader, board.Path("missing.log"), 1024);
    EXPECT_TRUE(ReaderAtStart(reader));
    EXPECT_EQ(TakeReaderStatus(reader), 2);
    // Taking the status cleared it, so the same error is not reported twice. Reading is still
    // allowed and gives an empty line; after that and the close, the status is 103.
    EXPECT_EQ(TakeReaderStatus(reader), 0);
    EXPECT_EQ(ReadLineBackward(reader), "");
    CloseReader(reader);
    EXPECT_EQ(TakeReaderStatus(reader), 103);
}

TEST(BackwardLineReader, ReadsTheEndOfALogPastFourGibibytes) {
    Board board;
    const std::string tail = "\r\n> 22:01:00  Lost carrier\r\n> 22:02:00  John Doe off-line\r\n";
    // Only the tail is written; the 5 GiB before it are a hole that takes no disk space. An offset
    // held in 32 bits would wrap, which the checks of position would show.
    const off_t hole = (off_t{5} << 30) + 333;  // not a multiple of the block
    int fd = open(board.Path("big.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), hole), static_cast<ssize_t>(tail.size()));
    close(fd);

    BackwardLineReader reader;
    OpenReader(reader, board.Path("big.log"), 1024);
    EXPECT_EQ(reader.position, static_cast<uint64_t>(hole) + tail.size());
    EXPECT_EQ(ReadLineBackward(reader), "");
    EXPECT_EQ(ReadLineBackward(reader), "> 22:02:00  John Doe off-line");
    EXPECT_EQ(ReadLineBackward(reader), "> 22:01:00  Lost carrier");
    EXPECT_EQ(TakeReaderStatus(reader), 0);
    EXPECT_GT(reader.position, uint64_t{1} << 32);
    CloseReader(reader);
}

TEST(BackwardLineReader, ALineIsReadBackNoFurtherThanTheReach) {
    Board board;
    const std::string call = "----------  Sun 20 Dec 26\r\n> 22:00:00  John Doe on-line at 2400\r\n";
    struct Case {
        const char* name;
        std::string before;  // what lies before the call's separator, on its line
        std::vector<std::string> lines;
    };
    const std::string reach(kMaxBackwardLineReach, 'z');
    const std::string separator = "----------  Sun 20 Dec 26";
    // The last 254 characters of the line: 229 z and the 25 of the separator. Both cases share it,
    // as the first line is R - 26 + 25 = R - 1 long for a reach of R and the second R + 25. Only
    // the first goes on to "old".
    const std::string kept = (reach + separator).substr(reach.size() + separator.size() - 254);
    const Case cases[] = {
        {"a line just inside the reach is read whole",
         "old\r\n" + reach.substr(1 + separator.size()),
         {"", "> 22:00:00  John Doe on-line at 2400", kept, "old"}},
        {"a longer one ends the reading", "old\r\n" + reach,
         {"", "> 22:00:00  John Doe on-line at 2400", kept}},
    };
    for (const Case& c : cases) {
        board.Write("log", c.before + call);
        EXPECT_EQ(ReadAllBackward(board.Path("log"), 1024), c.lines) << c.name;
    }
}

TEST(BackwardLineReader, ALongRunOfZerosCostsNoMoreThanTheReach) {
    Board board;
    const std::string path = board.Path("log");
    const std::string call = "----------  Sun 20 Dec 26\r\n> 22:00:00  Lost carrier\r\n";
    {
        // 1 GiB of zeros, as a crash leaves them, without taking the disk.
        board.Write("log", "");
        ASSERT_EQ(truncate(path.c_str(), off_t{1} << 30), 0);
        int fd = open(path.c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, call.data(), call.size()), static_cast<ssize_t>(call.size()));
        close(fd);
    }
    // The plan is empty and makes nothing fail; it is there so that the reads can be counted. The
    // count must be taken before the plan is removed.
    platform::InstallFaultPlan(platform::FaultPlan{});
    const std::vector<std::string> lines = ReadAllBackward(path, 1024);
    const uint64_t reads = platform::OperationsMade(platform::FileOperationKind::Read);
    platform::RemoveFaultPlan();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "> 22:00:00  Lost carrier");
    EXPECT_EQ(lines[2], std::string(254 - 25, '\0') + "----------  Sun 20 Dec 26");
    // Reading the whole gibibyte in blocks of 1024 would take over a million reads.
    EXPECT_LE(reads, kMaxBackwardLineReach / 1024 + 2);
}
