// Several nodes posting into one JAM base at the same moment.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "msgbase/jam_area.h"
#include "support/board_fixture.h"
#include "support/jam_base_reader.h"
#include "support/message_draft.h"
#include "support/scratch_directory.h"

namespace {

constexpr int kNodes = 12;

// Node n's text; every third node writes one long enough to spill.
std::string TextOfNode(int node) {
    std::string line = "Notice posted by node " + std::to_string(node) + "\r";
    std::string text;
    // Whole lines are added until this length is reached, so the text may run past it: node 1 has
    // lines of 24 bytes and gets nine of them, 216 bytes.
    size_t length = node % 3 == 0 ? 9000 : 200;
    while (text.size() < length) text += line;
    return text;
}

// What one node does: open, build, save at the signal, close. The exit code
// is the save's status.
[[noreturn]] void RunNode(int node, const std::string& areaId, int startSignal) {
    MessageAreaRef area;
    // A forked child leaves by _exit, so that the exit handlers and buffered output it inherited
    // from the test program are not run a second time.
    if (!OpenMessageArea(area, areaId)) _exit(200);
    DraftOf(*area).BeginMessage();
    DraftOf(*area).SetMessageKind(kLocalMessage);
    DraftOf(*area).WriteText(TextOfNode(node));
    DraftOf(*area).SetToName("User " + std::to_string(node));
    DraftOf(*area).SetFromName("Node " + std::to_string(node));
    DraftOf(*area).WriteKludge("\x01PID: ZEMOT 1.05");
    char go = 0;
    // The message is complete by now; the read blocks until the parent writes, so that the saves
    // start close together and contend for the base.
    if (read(startSignal, &go, 1) < 0) _exit(201);
    const platform::Status status = DraftOf(*area).SaveMessage();
    CloseMessageArea(area);
    // An exit status holds only eight bits, so the error is folded into 100 to 199, apart from 200
    // and 201 above: error 5 gives 105.
    _exit(status.ok() ? 0 : 100 + (status.error % 100));
}

TEST(JamNodes, TwelveNodesSavingAtOnceLeaveTwelveConsistentMessages) {
    Board board;
    std::filesystem::create_directories(board.root + "/msg");
    std::string base = board.root + "/msg/USERS";
    WriteEmptyJamBase(base, 1);
    // The children inherit this directory, so a scratch file made by a relative name would land
    // where the last check looks.
    CurrentDirectoryScope inWork(board.work);

    int signal[2];
    ASSERT_EQ(pipe(signal), 0);
    std::vector<pid_t> children;
    for (int node = 1; node <= kNodes; ++node) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(signal[1]);
            RunNode(node, "J" + base, signal[0]);
        }
        children.push_back(child);
    }
    close(signal[0]);
    // One byte for each node, as each child reads one; the pipe keeps it for a child that comes
    // late to its read.
    const std::string go(kNodes, 'g');
    ASSERT_EQ(write(signal[1], go.data(), go.size()), static_cast<ssize_t>(go.size()));
    close(signal[1]);
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "exit " << WEXITSTATUS(status);
    }

    JamBase saved = ReadJamBase(base);
    ASSERT_EQ(saved.error, "");
    EXPECT_EQ(saved.activeMessages, static_cast<uint32_t>(kNodes));
    EXPECT_EQ(saved.modCounter, static_cast<uint32_t>(kNodes));
    ASSERT_EQ(saved.messages.size(), static_cast<size_t>(kNodes));
    std::map<uint32_t, int> numbers;
    std::map<int, int> nodes;
    uint64_t textBytes = 0;
    for (size_t i = 0; i < saved.messages.size(); ++i) {
        const JamMessage& m = saved.messages[i];
        EXPECT_EQ(m.signature, std::string("JAM\0", 4));
        EXPECT_EQ(m.number, i + 1);  // the index record's place is the number
        ++numbers[m.number];
        const std::string* to = m.Find(3);
        ASSERT_NE(to, nullptr);
        // The saves finish in no fixed order, so the node is taken from the name: "User 12"
        // without its first five characters gives 12.
        int node = std::stoi(to->substr(5));
        ++nodes[node];
        EXPECT_EQ(m.indexCrc, LowerCaseCrc32(*to));
        EXPECT_EQ(*m.Find(2), "Node " + std::to_string(node));
        EXPECT_TRUE(m.text == TextOfNode(node)) << "text of node " << node;
        textBytes += m.textLength;
    }
    // A number that no message had reads as 0, since the map makes a missing entry on lookup.
    for (uint32_t n = 1; n <= kNodes; ++n) EXPECT_EQ(numbers[n], 1) << n;
    for (int node = 1; node <= kNodes; ++node) EXPECT_EQ(nodes[node], 1) << node;

    // Headers and texts follow each other without a gap or an overlap.
    std::map<uint64_t, uint64_t> headerEnds, textEnds;
    for (const JamMessage& m : saved.messages) {
        // A header is 76 fixed bytes and its subfields: one at 1024 with 100 bytes of subfields
        // ends at 1200, where the next must start.
        headerEnds[m.headerOffset] = m.headerOffset + 76 + m.subfieldLength;
        textEnds[m.textOffset] = m.textOffset + m.textLength;
    }
    // The maps run in order of offset; headers begin behind the 1024 bytes of the info record,
    // texts at 0.
    uint64_t headerAt = 1024, textAt = 0;
    for (const auto& [start, end] : headerEnds) {
        EXPECT_EQ(start, headerAt);
        headerAt = end;
    }
    for (const auto& [start, end] : textEnds) {
        EXPECT_EQ(start, textAt);
        textAt = end;
    }
    EXPECT_EQ(headerAt, saved.headerFileSize);
    EXPECT_EQ(textAt, saved.textFileSize);
    EXPECT_EQ(saved.textFileSize, textBytes);
    EXPECT_TRUE(EntriesOf(board.work).empty());  // no scratch file left behind
}

}  // namespace
