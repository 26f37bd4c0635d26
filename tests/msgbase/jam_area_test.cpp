/*
 * Checks how messages are stored in a JAM base by saving them through the area code and then
 * reading the files back with an independent reader. A typical test builds a base on disk, opens
 * it, drafts a message, saves it, and compares headers, subfields, index, text and counters with
 * values worked out by hand. Others bring about a held lock, a full disk, a half-written base or
 * 32-bit limits, and check both the returned status and what stays on disk. The draft calls come
 * before the save, and the save alone assigns the message number. Tests that edit the files by
 * hand do so while the area is closed.
 */
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "msgbase/jam_area.h"
#include "platform/dos_files.h"
#include "platform/fault_plan.h"
#include "platform/host_process.h"
#include "support/board_fixture.h"
#include "support/jam_base_reader.h"
#include "support/jam_check.h"
#include "support/message_draft.h"
#include "support/notice_steps.h"
#include "support/scratch_directory.h"

namespace fs = std::filesystem;

namespace {

using Subfields = std::vector<JamSubfield>;

// Gives each test its own board directory with an empty base in it. The order of the fields
// matters: base and inWork are initialised from board, so board has to be declared before them.
class JamAreaTest : public ::testing::Test {
protected:
    Board board;
    std::string base = board.root + "/msg/LOCAL";
    CurrentDirectoryScope inWork{board.work};  // scratch files land here
    MessageAreaRef area;

    void SetUp() override {
        fs::create_directories(board.root + "/msg");
        // The base number is 1, so the first message saved gets number 1 unless a test writes the
        // base again with other values.
        WriteEmptyJamBase(base, 1);
    }

    // The area string is the letter J followed by the path of the base without an extension; the
    // .JHR, .JDT and .JDX files share that path.
    void Open() { ASSERT_TRUE(OpenMessageArea(area, "J" + base)); }

    // The steps of the posting code for one notice, text lines first.
    void WriteUsualMessage(const std::string& body) {
        // Leaves the draft complete but unsaved, so that a test can set up a lock, a limit or
        // another writer before it calls SaveMessage. The default steps put a 25-byte MSGID line
        // ahead of the body, which is why some checks cut the stored text at 25.
        StartNotice(*area, NoticeSteps{});
        DraftOf(*area).WriteLine(body);
        FinishNotice(*area, NoticeSteps{});
    }

    // A local message with no header values, so that only what `fill` does
    // shows (the kind outlives a message, so it is set each time).
    JamMessage SaveBare(const std::function<void(MessageArea&)>& fill) {
        // BeginMessage clears what the previous message set, except for the kind. One open area
        // can therefore serve a whole table of cases without a subfield or attribute carrying
        // over.
        DraftOf(*area).BeginMessage();
        DraftOf(*area).SetMessageKind(kLocalMessage);
        fill(*area);
        EXPECT_EQ(DraftOf(*area).SaveMessage(), 0);
        JamBase saved = ReadJamBase(base);
        EXPECT_EQ(saved.error, "");
        // An empty default message comes back when nothing could be read, because back() on an
        // empty vector is undefined. The caller's comparisons then report the failure.
        return saved.messages.empty() ? JamMessage{} : saved.messages.back();
    }

    // Another node's hold on the lock byte of .JHR.
    void HoldLock(platform::File& holder) {
        // The caller owns the file object, so the lock outlives this helper. The caller also has
        // to release the range and close the file.
        ASSERT_EQ(platform::OpenFile(holder, base + ".JHR", platform::OpenMode::ReadWrite), 0);
        ASSERT_EQ(platform::TryLockRange(holder, 0, 1), 0);
    }

    // Finds out by trying: a second handle asks for the same byte, and a lock violation means that
    // somebody holds it. A lock the probe does get is given back at once, so asking leaves the
    // base unlocked for the next save.
    bool LockHeldByOthers() {
        platform::File probe;
        EXPECT_EQ(platform::OpenFile(probe, base + ".JHR", platform::OpenMode::ReadWrite), 0);
        const platform::Status status = platform::TryLockRange(probe, 0, 1);
        if (status.ok()) platform::ReleaseLockRange(probe, 0, 1).Ignore();
        platform::CloseFile(probe).Ignore();
        return status.Is(platform::kDosLockViolation);
    }
};

// The time takes the detour through the packed date form, so it carries whatever that form rounds
// away. Tests that use it as a lower bound add 2 seconds of slack.
uint32_t UnixNow() { return UnixSeconds(UnpackDateTime(PackedNow())); }

// The first 1024 bytes of .JHR, however large the file.
std::string HeaderInfoOf(const std::string& base) {
    // Reading only this block keeps the helper quick for a header file stretched to nearly 4 GiB.
    // If the file is shorter, the rest of the string stays zero.
    std::ifstream in(base + ".JHR", std::ios::binary);
    std::string info(1024, '\0');
    in.read(info.data(), static_cast<std::streamsize>(info.size()));
    return info;
}

// A disk that fills up at the given file size, for the writes of one scope:
// a write that would grow a file beyond it stops there and fails.
class FileSizeLimit {
public:
    // The signal has to be ignored before the limit drops, since SIGXFSZ ends the process by
    // default; ignored, it lets the write fail with an error instead. Only the soft limit is
    // lowered, so the destructor can raise it again without privileges. The limit covers every
    // file the process writes, so the scope should hold little more than the save.
    explicit FileSizeLimit(rlim_t bytes) {
        savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        // Undone in reverse order: the limit goes first, so that no write can meet it once the old
        // signal handling is back.
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, savedHandler_);
    }

private:
    rlimit saved_{};
    void (*savedHandler_)(int) = nullptr;
};

TEST_F(JamAreaTest, UsualNoticeIsAppendedWithHeaderSubfieldsIndexAndCounters) {
    Open();
    WriteUsualMessage("Hello John");
    uint32_t before = UnixNow();
    ASSERT_EQ(DraftOf(*area).SaveMessage(), 0);
    uint32_t after = UnixNow();
    EXPECT_EQ(DraftOf(*area).GetMessageNumber(), 1u);
    EXPECT_TRUE(CloseMessageArea(area));

    JamBase saved = ReadJamBase(base);
    ASSERT_EQ(saved.error, "");
    EXPECT_EQ(saved.activeMessages, 1u);
    EXPECT_EQ(saved.modCounter, 1u);
    ASSERT_EQ(saved.messages.size(), 1u);
    const JamMessage& m = saved.messages[0];
    // The index holds the CRC of the recipient's name in lower case, while the subfield below
    // keeps \"John Doe\" as it was written.
    EXPECT_EQ(m.indexCrc, TextCrc32("john doe"));
    // The first message header follows directly after the 1024-byte header info block.
    EXPECT_EQ(m.headerOffset, 1024u);
    EXPECT_EQ(m.signature, std::string("JAM\0", 4));
    EXPECT_EQ(m.revision, 1);
    EXPECT_EQ(m.number, 1u);
    // Three bits together: 0x00800000 for the local kind, 0x4 for private and 0x1 for local.
    EXPECT_EQ(m.attributes, 0x00800005u);
    EXPECT_EQ(m.attributes2, 0u);
    EXPECT_EQ(m.msgIdCrc, 0xFFFFFFFFu);  // the MSGID line went into the text
    EXPECT_EQ(m.replyCrc, 0xFFFFFFFFu);
    EXPECT_EQ(m.passwordCrc, 0xFFFFFFFFu);
    EXPECT_EQ(m.dateWritten, 946684740u);  // 12-31-99 23:59, seconds dropped
    EXPECT_EQ(m.dateReceived, 0u);
    EXPECT_GE(m.dateProcessed + 2, before);
    EXPECT_LE(m.dateProcessed, after);
    EXPECT_EQ(m.timesRead, 0u);
    EXPECT_EQ(m.replyTo + m.firstReply + m.nextReply + m.cost, 0u);
    EXPECT_EQ(m.subfields, (Subfields{{7, "ZEMOT 1.05"}, {3, "John Doe"}, {2, "Sysop"}, {6, "Carrier drop"}}));
    // Each subfield costs 8 bytes of its own header plus its data: 32 + 10 + 8 + 5 + 12 = 67. The
    // header file therefore ends at 1024 + 76 + 67 = 1167.
    EXPECT_EQ(m.subfieldLength, 4 * 8u + 10 + 8 + 5 + 12);
    EXPECT_EQ(m.textOffset, 0u);
    EXPECT_EQ(m.text, "\x01MSGID: 2:250/3 1a2b3c4d\rHello John\r");
    EXPECT_EQ(saved.headerFileSize, 1024u + 76 + m.subfieldLength);
    // The scratch files would land in this directory, so an empty listing shows that the save left
    // none behind.
    EXPECT_TRUE(EntriesOf(board.work).empty());
}

TEST_F(JamAreaTest, AttributeBitsAndMessageKinds) {
    struct Case {
        const char* name;
        std::function<void(MessageArea&)> fill;
        uint32_t attributes;
        Subfields subfields;
    };
    // The point is written only when it is not zero: orig becomes 2:250/1 and dest becomes
    // 2:250/3.7.
    const FidoAddress orig{2, 250, 1, 0}, dest{2, 250, 3, 7};
    // SaveBare has already set the local kind, so a case that sets one attribute expects
    // 0x00800000 plus its own bit, for example 0x00800000 + 0x100 for crash. A case that sets
    // another kind replaces that value instead of adding to it, and a kind out of range leaves no
    // kind bit at all.
    const Case cases[] = {
        {"posting code's notice", [](MessageArea& a) {
             DraftOf(a).SetMessageKind(kLocalMessage);
             DraftOf(a).SetPrivateAttr(true);
             DraftOf(a).SetLocalAttr(true);
             DraftOf(a).SetFileAttachAttr(false);
         }, 0x00800005, {}},
        {"netmail with addresses", [&](MessageArea& a) {
             DraftOf(a).SetMessageKind(kNetmailMessage);
             DraftOf(a).SetOrigAddress(orig);
             DraftOf(a).SetDestAddress(dest);
             // Neither line leaves a trace in subfields or text: the expected subfields are just
             // the two addresses, the destination before the origin although the origin was set
             // first.
             DraftOf(a).WriteKludge("\x01INTL 2:250/3 2:250/1");
             DraftOf(a).WriteKludge("\x01TOPT 7");
         }, 0x02000000, {{1, "2:250/3.7"}, {0, "2:250/1"}}},
        {"echo", [](MessageArea& a) { DraftOf(a).SetMessageKind(kEchoMessage); }, 0x01000000, {}},
        {"kind out of range", [](MessageArea& a) { DraftOf(a).SetMessageKind(static_cast<MessageKind>(7)); }, 0, {}},
        {"received", [](MessageArea& a) { DraftOf(a).SetReceivedAttr(true); }, 0x00800008, {}},
        {"sent", [](MessageArea& a) { DraftOf(a).SetSentAttr(true); }, 0x00800010, {}},
        {"kill sent", [](MessageArea& a) { DraftOf(a).SetKillSentAttr(true); }, 0x00800020, {}},
        {"crash", [](MessageArea& a) { DraftOf(a).SetCrashAttr(true); }, 0x00800100, {}},
        {"file attach", [](MessageArea& a) { DraftOf(a).SetFileAttachAttr(true); }, 0x00802000, {}},
        {"receipt request", [](MessageArea& a) { DraftOf(a).SetReceiptRequestAttr(true); }, 0x00810000, {}},
        {"audit request", [](MessageArea& a) { DraftOf(a).SetAuditRequestAttr(true); }, 0x00820000, {}},
        {"is receipt has no bit", [](MessageArea& a) { DraftOf(a).SetIsReceiptAttr(true); }, 0x00800000, {}},
        {"set then cleared", [](MessageArea& a) {
             DraftOf(a).SetPrivateAttr(true);
             DraftOf(a).SetCrashAttr(true);
             DraftOf(a).SetPrivateAttr(false);
         }, 0x00800100, {}},
        {"file request turns the subject into subfield 11", [](MessageArea& a) {
             DraftOf(a).SetFileRequestAttr(true);
             // The same call stores the subject as subfield 6 in a usual notice; here the file
             // request attribute changes the id to 11.
             DraftOf(a).SetSubject("FILES.ZIP");
         }, 0x00801000, {{11, "FILES.ZIP"}}},
    };
    Open();
    for (const Case& c : cases) {
        JamMessage m = SaveBare(c.fill);
        EXPECT_EQ(m.attributes, c.attributes) << c.name;
        EXPECT_EQ(m.subfields, c.subfields) << c.name;
        EXPECT_EQ(m.text, "") << c.name;
    }
}

TEST_F(JamAreaTest, NumberFollowsBaseNumberAndIndexSize) {
    // The base starts at number 100 and has five index records without headers. The next number is
    // 100 + 5 = 105, and the new header still starts at 1024 because no other header is in the
    // file.
    WriteEmptyJamBase(base, 100, 5);
    Open();
    WriteUsualMessage("text");
    ASSERT_EQ(DraftOf(*area).SaveMessage(), 0);
    EXPECT_EQ(DraftOf(*area).GetMessageNumber(), 105u);
    JamBase saved = ReadJamBase(base);
    ASSERT_EQ(saved.messages.size(), 6u);
    EXPECT_EQ(saved.messages[5].number, 105u);
    EXPECT_EQ(saved.messages[5].headerOffset, 1024u);
}

TEST_F(JamAreaTest, TextsAcrossTheBufferEdgeAreStoredWhole) {
    // The lengths lie one below, at and one above 4000 and 8000, where a text buffer that fills
    // and spills is most likely to lose or repeat a byte. The last is longer than three times
    // 4000.
    const size_t lengths[] = {1, 3999, 4000, 4001, 7999, 8000, 8001, 12345};
    Open();
    for (size_t length : lengths) {
        std::string text;
        for (size_t i = 0; i < length; ++i) text += (i % 80 == 79) ? '\r' : static_cast<char>('a' + i % 26);
        text.back() = '\r';  // ends its line, so nothing is added at save
        DraftOf(*area).BeginMessage();
        DraftOf(*area).WriteText(text);
        ASSERT_EQ(DraftOf(*area).SaveMessage(), 0) << length;
        EXPECT_TRUE(EntriesOf(board.work).empty()) << length;
        JamBase saved = ReadJamBase(base);
        ASSERT_EQ(saved.error, "");
        EXPECT_EQ(saved.messages.back().textLength, length);
        // Compared inside EXPECT_TRUE so that a failure prints the length and not two texts of
        // thousands of characters.
        EXPECT_TRUE(saved.messages.back().text == text) << length;
    }
    JamBase saved = ReadJamBase(base);
    // Nothing follows the last text. With the texts lying end to end, the earlier lengths add up
    // to 36001, and the file ends at 36001 + 12345 = 48346.
    EXPECT_EQ(saved.textFileSize, saved.messages.back().textOffset + 12345u);
}

TEST_F(JamAreaTest, ControlLinesBecomeSubfields) {
    struct Case {
        std::string line;
        Subfields subfields;
        uint32_t msgIdCrc, replyCrc;
    };
    // A message without an id or a reply stores this value as the CRC, not zero.
    const uint32_t none = 0xFFFFFFFF;
    // The \\x01 may be missing, names are matched with their case, blanks around the line are
    // dropped, and PID data is cut to 40 characters. A line with an unknown name is kept whole as
    // subfield 2000, while INTL, TOPT and FMPT lines store nothing. MSGID and REPLY keep their
    // case in the subfield, but their CRC is taken over the lower-case form. Some literals are
    // split after \\x01 because a following F would be read as part of the hex escape.
    const Case cases[] = {
        {"\x01PID: ZEMOT 1.05", {{7, "ZEMOT 1.05"}}, none, none},
        {"PID:ZEMOT", {{7, "ZEMOT"}}, none, none},
        {"\x01PID: " + std::string(50, 'p'), {{7, std::string(40, 'p')}}, none, none},
        {"\x01MSGID: 2:250/3 1A2B3C4D", {{4, "2:250/3 1A2B3C4D"}}, TextCrc32("2:250/3 1a2b3c4d"), none},
        {"\x01REPLY: 2:250/1 0000BEEF", {{5, "2:250/1 0000BEEF"}}, none, TextCrc32("2:250/1 0000beef")},
        {"\x01INTL 2:250/3 2:250/1", {}, none, none},
        {"\x01TOPT 7", {}, none, none},
        {"\x01" "FMPT 1", {}, none, none},
        {"\x01PATH: 250/1 3", {{2002, "250/1 3"}}, none, none},
        {"\x01" "FLAGS DIR", {{2000, "FLAGS DIR"}}, none, none},
        {"\x01  TZUTC: 0100  ", {{2000, "TZUTC: 0100"}}, none, none},
        {"\x01pid: lower case", {{2000, "pid: lower case"}}, none, none},
    };
    Open();
    for (const Case& c : cases) {
        JamMessage m = SaveBare([&](MessageArea& a) { DraftOf(a).WriteKludge(c.line); });
        EXPECT_EQ(m.subfields, c.subfields) << c.line;
        EXPECT_EQ(m.msgIdCrc, c.msgIdCrc) << c.line;
        EXPECT_EQ(m.replyCrc, c.replyCrc) << c.line;
        EXPECT_EQ(m.textLength, 0u) << c.line;
    }
}

TEST_F(JamAreaTest, SubfieldThatDoesNotFitIsDroppedAndTheMessageSaved) {
    // A subfield takes 8 bytes plus its data, and the total has to stay below 4000. With 3991
    // bytes the line brings it to 3999, leaving no room for the 8 + 4 bytes of \"John\". With 3992
    // the line itself would reach 4000 and is dropped, so \"John\" fits.
    struct Case { size_t dataLength; Subfields expected; };
    const Case cases[] = {
        {3991, {{2000, std::string(3991, 'x')}}},  // 3999 bytes used: the recipient no longer fits
        {3992, {{3, "John"}}},                     // 4000 would fill the room: the line is dropped
    };
    Open();
    for (const Case& c : cases) {
        JamMessage m = SaveBare([&](MessageArea& a) {
            DraftOf(a).WriteKludge("\x01" + std::string(c.dataLength, 'x'));
            DraftOf(a).SetToName("John");
        });
        EXPECT_EQ(m.subfields, c.expected) << c.dataLength;
        // The index CRC comes from the name that was set, so it is right even in the first case,
        // where the recipient's subfield was dropped.
        EXPECT_EQ(m.indexCrc, TextCrc32("john")) << c.dataLength;
    }
}

TEST_F(JamAreaTest, CountersWrittenByAnotherWriterAreRereadUnderTheLock) {
    MessageAreaRef other;
    Open();
    // Both areas are opened while the base is empty, so each has seen a count of zero. If a save
    // relied on what was read at opening, both messages would become number 1 and share one header
    // offset.
    ASSERT_TRUE(OpenMessageArea(other, "J" + base));
    WriteUsualMessage("first opened, saved second");
    DraftOf(*other).BeginMessage();
    DraftOf(*other).WriteLine("second opened, saved first");
    ASSERT_EQ(DraftOf(*other).SaveMessage(), 0);
    ASSERT_EQ(DraftOf(*area).SaveMessage(), 0);
    EXPECT_EQ(DraftOf(*other).GetMessageNumber(), 1u);
    EXPECT_EQ(DraftOf(*area).GetMessageNumber(), 2u);
    CloseMessageArea(other);
    CloseMessageArea(area);
    JamBase saved = ReadJamBase(base);
    ASSERT_EQ(saved.error, "");
    EXPECT_EQ(saved.activeMessages, 2u);
    EXPECT_EQ(saved.modCounter, 2u);
    ASSERT_EQ(saved.messages.size(), 2u);
    EXPECT_EQ(saved.messages[0].text, "second opened, saved first\r");
    // The 25 characters skipped are the MSGID line with its carriage return; the other message was
    // drafted without one.
    EXPECT_EQ(saved.messages[1].text.substr(25), "first opened, saved second\r");
    EXPECT_EQ(saved.messages[1].headerOffset, saved.messages[0].headerOffset + 76 + saved.messages[0].subfieldLength);
}

TEST_F(JamAreaTest, SaveWaitsForAnotherNodesLock) {
    Open();
    WriteUsualMessage("waited");
    platform::File holder;
    HoldLock(holder);
    // The save below has to run while the lock is held, so a second thread lets go of it after 400
    // ms. The lock works between two handles of one process, which lets one test play both nodes.
    std::thread release([&] {
        platform::SleepMilliseconds(400);
        platform::ReleaseLockRange(holder, 0, 1).Ignore();
    });
    EXPECT_EQ(DraftOf(*area).SaveMessage(), 0);
    // The thread uses holder by reference, so it has to finish before the file is closed.
    release.join();
    platform::CloseFile(holder).Ignore();
    EXPECT_EQ(ReadJamBase(base).activeMessages, 1u);
}

// The retries' full 15 seconds pass on a clock that does not wait.
TEST_F(JamAreaTest, LockHeldThroughAllRetriesFailsWithoutWriting) {
    platform::UseInstantClock();
    Open();
    WriteUsualMessage("never stored");
    platform::File holder;
    HoldLock(holder);
    EXPECT_EQ(DraftOf(*area).SaveMessage(), platform::kDosLockViolation);
    // 149 pauses of 100 ms make 14900 ms, which is what 150 tries with a pause between each two
    // would sleep.
    EXPECT_EQ(platform::InstantClockSlept(), 149 * 100);
    // The clock is shared by the whole process, so it is put back before later tests that need
    // real waiting, such as the one above.
    platform::UseHostClock();
    platform::ReleaseLockRange(holder, 0, 1).Ignore();
    platform::CloseFile(holder).Ignore();
    // Asked only after the holder has let go; otherwise the probe would meet the holder's lock and
    // tell nothing about the save.
    EXPECT_FALSE(LockHeldByOthers());
    JamBase saved = ReadJamBase(base);
    EXPECT_EQ(saved.activeMessages, 0u);
    EXPECT_EQ(saved.headerFileSize, 1024u);
    EXPECT_EQ(saved.textFileSize, 0u);
    EXPECT_TRUE(saved.messages.empty());
}

TEST_F(JamAreaTest, WriteFailureStopsTheSaveLeavesCountersAndReleasesTheLock) {
    fs::remove(base + ".JDX");
    // /dev/full can be opened and looks empty, but each write to it fails as if the disk were
    // full. Only the index is affected; the header and text files stay ordinary files.
    fs::create_symlink("/dev/full", base + ".JDX");
    Open();
    WriteUsualMessage("index cannot be written");
    EXPECT_EQ(DraftOf(*area).SaveMessage(), platform::kDosDiskWriteError);
    // Probed while the area is still open, because closing it could drop a lock that the save had
    // left behind.
    EXPECT_FALSE(LockHeldByOthers());
    CloseMessageArea(area);
    fs::remove(base + ".JDX");  // a reader would never reach the end of /dev/full
    board.Write("msg/LOCAL.JDX", "");
    JamBase saved = ReadJamBase(base);
    EXPECT_EQ(saved.activeMessages, 0u);
    EXPECT_EQ(saved.modCounter, 0u);
    // The size of the bare info block: no header stays behind for a message that has no index
    // record.
    EXPECT_EQ(saved.headerFileSize, 1024u);
    EXPECT_GT(saved.textFileSize, 0u);  // text appended before the failing step stays
}

// An index record or a header cut short would leave the index pointing at
// bytes that are not this message's header, and the next message would be
// read under two numbers or the index would lose its 8-byte steps.
TEST_F(JamAreaTest, IndexRecordOrHeaderCutShortIsTakenBackAndTheNextSaveIsSound) {
    struct Case { const char* cut; uint32_t indexRecords; rlim_t diskFullAt; };
    // Each limit is chosen so that just one file meets it. In the first case .JDX holds 1600 bytes
    // and may grow to 1604, while the header file needs 1167 and the text 47. In the second the
    // limit is 1064, which the header file passes at 1167 and the others do not reach.
    const Case cases[] = {
        {"index record", 200, 200 * 8 + 4},  // 4 of its 8 bytes fit
        {"header", 0, 1024 + 40},            // 40 bytes of the header fit
    };
    for (const Case& c : cases) {
        WriteEmptyJamBase(base, 1, c.indexRecords);
        Open();
        WriteUsualMessage("lost to the full disk");
        platform::Status status;
        {
            // The inner scope ends right after the save, so the checks and the second save run
            // with the old limit.
            FileSizeLimit full(c.diskFullAt);
            status = DraftOf(*area).SaveMessage();
        }
        EXPECT_EQ(status, platform::kDosDiskWriteError) << c.cut;
        EXPECT_EQ(fs::file_size(base + ".JDX"), c.indexRecords * 8u) << c.cut;
        EXPECT_EQ(fs::file_size(base + ".JHR"), 1024u) << c.cut;
        EXPECT_FALSE(LockHeldByOthers()) << c.cut;

        // Saved through the same open area, which shows that a failed save leaves it usable
        // without opening it again.
        WriteUsualMessage("kept");
        ASSERT_EQ(DraftOf(*area).SaveMessage(), 0) << c.cut;
        EXPECT_EQ(DraftOf(*area).GetMessageNumber(), c.indexRecords + 1) << c.cut;
        CloseMessageArea(area);
        JamBase saved = ReadJamBase(base);
        EXPECT_EQ(saved.activeMessages, 1u) << c.cut;
        ASSERT_EQ(saved.messages.size(), c.indexRecords + 1u) << c.cut;
        const JamMessage& kept = saved.messages.back();
        EXPECT_EQ(kept.number, c.indexRecords + 1) << c.cut;
        EXPECT_EQ(kept.headerOffset, 1024u) << c.cut;
        // The text after the first carriage return is the body, since the MSGID line comes first.
        EXPECT_EQ(kept.text.substr(kept.text.find('\r') + 1), "kept\r") << c.cut;
        EXPECT_EQ(saved.headerFileSize, 1024u + 76 + kept.subfieldLength) << c.cut;
    }
}

// A crashed writer can leave .JDX a few bytes past its last whole record;
// the new record goes right after that record, in its 8-byte step.
TEST_F(JamAreaTest, TornIndexTailIsOverwrittenByTheNextRecord) {
    WriteEmptyJamBase(base, 1, 3);
    // The index is now 3 * 8 + 3 = 27 bytes long. Dividing by 8 gives three whole records, so the
    // new one starts at byte 24, covers the torn bytes and ends the file at 32.
    board.Write("msg/LOCAL.JDX", board.Read("msg/LOCAL.JDX") + "\x01\x02\x03");
    Open();
    WriteUsualMessage("after the torn tail");
    ASSERT_EQ(DraftOf(*area).SaveMessage(), 0);
    EXPECT_EQ(DraftOf(*area).GetMessageNumber(), 4u);
    CloseMessageArea(area);
    EXPECT_EQ(fs::file_size(base + ".JDX"), 32u);
    JamBase saved = ReadJamBase(base);  // the first three records point nowhere
    ASSERT_EQ(saved.messages.size(), 4u);
    EXPECT_EQ(saved.messages[3].headerOffset, 1024u);
    EXPECT_EQ(saved.messages[3].number, 4u);
}

// Offsets, numbers and counters of a JAM base are 32 bits: a save that would
// pass them is refused with its own status and writes nothing.
TEST_F(JamAreaTest, BaseAtTheEndOfItsOffsetsOrCountersRefusesTheSave) {
    struct Case {
        const char* what;
        uint64_t textFileSize, headerFileSize;  // 0: as the empty base has them
        uint32_t baseNumber, indexRecords;
        size_t infoField;  // a counter of the header info set to 0xFFFFFFFF (0: none)
    };
    // The message needs 46 bytes of text where 16 are left below 4 GiB, and 143 bytes of header
    // where 64 are left. In the third case the number would be 0xFFFFFFFF + 1, which no longer
    // fits. The last two cases set a counter that the save would have to raise past its highest
    // value.
    const Case cases[] = {
        {"text file at 4 GiB", 0xFFFFFFF0u, 0, 1, 0, 0},
        {"header file at 4 GiB", 0, 0xFFFFFFC0u, 1, 0, 0},
        {"message number past 32 bits", 0, 0, 0xFFFFFFFFu, 1, 0},
        {"active count at its end", 0, 0, 1, 0, 12},
        {"modification counter at its end", 0, 0, 1, 0, 8},
    };
    for (const Case& c : cases) {
        WriteEmptyJamBase(base, c.baseNumber, c.indexRecords);
        // Done before the files are stretched, since this reads and rewrites the whole header
        // file.
        if (c.infoField != 0) {
            std::string info = board.Read("msg/LOCAL.JHR");
            info.replace(c.infoField, 4, "\xFF\xFF\xFF\xFF");
            board.Write("msg/LOCAL.JHR", info);
        }
        if (c.textFileSize) fs::resize_file(base + ".JDT", c.textFileSize);
        if (c.headerFileSize) fs::resize_file(base + ".JHR", c.headerFileSize);
        const uintmax_t jhr = fs::file_size(base + ".JHR"), jdt = fs::file_size(base + ".JDT");
        // Taken after all the preparation and before the area is opened, so the comparisons below
        // catch even a single counter changed by the refused save.
        const std::string info = HeaderInfoOf(base);
        Open();
        WriteUsualMessage("no room for this one");
        EXPECT_EQ(DraftOf(*area).SaveMessage(), platform::Refusal::kBaseFull) << c.what;
        EXPECT_FALSE(LockHeldByOthers()) << c.what;
        CloseMessageArea(area);
        EXPECT_EQ(fs::file_size(base + ".JHR"), jhr) << c.what;
        EXPECT_EQ(fs::file_size(base + ".JDT"), jdt) << c.what;
        EXPECT_EQ(fs::file_size(base + ".JDX"), c.indexRecords * 8u) << c.what;
        EXPECT_TRUE(HeaderInfoOf(base) == info) << c.what;
    }
}

// What a save cut off at each of its steps leaves, made by hand, and what
// the next save makes of it: the cut message finished or taken away, the
// base consistent, and the new message numbered right after what stays.
TEST_F(JamAreaTest, NextSaveSettlesWhatACutSaveLeft) {
    struct Case {
        const char* cut;
        bool header, mark, counters;  // what the cut save got written
        size_t tornBytes;             // of its header only, when no header
        uint32_t newNumber;
    };
    // Once the index record is there, the cut message counts: it is finished as number 2 and the
    // new one becomes 3. Without the record, whatever there is of its header is taken away and the
    // new message becomes 2.
    const Case cases[] = {
        {"after the text", false, false, false, 0, 2},
        {"within the header", false, false, false, 40, 2},
        {"after the header", true, false, false, 0, 2},
        {"after the marked index record", true, true, false, 0, 3},
        {"after the counters", true, true, true, 0, 3},
    };
    for (const Case& c : cases) {
        WriteEmptyJamBase(base, 1);
        Open();
        WriteUsualMessage("first");
        ASSERT_EQ(DraftOf(*area).SaveMessage(), 0);
        // Closed before the files are edited by hand, so that the area opened further down starts
        // from the edited state.
        CloseMessageArea(area);
        // The cut save's header: the first one's, numbered 2.
        std::string jhr = board.Read("msg/LOCAL.JHR");
        std::string header = jhr.substr(1024);
        // The low byte of the message number, which is stored from byte 48 of the header with its
        // lowest byte first.
        header[48] = 2;
        // The first save left 1024 + 76 + 67 = 1167 bytes, so this is where the cut save's header
        // would begin.
        const uint32_t at = static_cast<uint32_t>(jhr.size());
        board.Write("msg/LOCAL.JDT", board.Read("msg/LOCAL.JDT") + "text of the cut save\r");
        if (c.header) jhr += header;
        else jhr += header.substr(0, c.tornBytes);
        if (c.counters) jhr[8] = jhr[12] = 2;  // modification counter, active count
        board.Write("msg/LOCAL.JHR", jhr);
        if (c.mark) {
            // A marked record has this counter where a finished one has the recipient's CRC. It is
            // 1 because one save was completed before. The braces give a string of four
            // characters, zeros included.
            std::string record = {1, 0, 0, 0};  // the modification counter before the cut save
            // The offset follows with its lowest byte first: 1167 is 0x048F and becomes 8F 04 00
            // 00.
            for (int i = 0; i < 4; ++i) record += static_cast<char>((at >> (8 * i)) & 0xFF);
            board.Write("msg/LOCAL.JDX", board.Read("msg/LOCAL.JDX") + record);
        }

        Open();
        WriteUsualMessage("after the cut");
        ASSERT_EQ(DraftOf(*area).SaveMessage(), 0) << c.cut;
        EXPECT_EQ(DraftOf(*area).GetMessageNumber(), c.newNumber) << c.cut;
        CloseMessageArea(area);
        std::vector<std::string> problems = CheckJamBase(base);
        // The message after the check is built only when the check fails, so problems[0] is read
        // only when there is an entry.
        EXPECT_TRUE(problems.empty()) << c.cut << ": " << problems[0];
        JamBase saved = ReadJamBase(base);
        ASSERT_EQ(saved.messages.size(), c.newNumber) << c.cut;
        // With base number 1 and one change counted per message, the new number, the number of
        // messages and both counters are all equal.
        EXPECT_EQ(saved.activeMessages, c.newNumber) << c.cut;
        EXPECT_EQ(saved.modCounter, c.newNumber) << c.cut;
        EXPECT_EQ(saved.messages.back().text.substr(25), "after the cut\r") << c.cut;
        if (c.mark) {
            // The mark has been replaced by the CRC of the recipient, taken from the header that
            // the cut save left.
            EXPECT_EQ(saved.messages[1].indexCrc, TextCrc32("john doe")) << c.cut;
        }
    }
}

TEST_F(JamAreaTest, ScratchFileFailureStopsTheSaveBeforeTheTextFile) {
    std::string gone = board.work + "/gone";
    fs::create_directories(gone);
    CurrentDirectoryScope inGone(gone);
    // The process now stands in a directory that no longer exists, so making a file by a relative
    // name fails even for a privileged user, whom plain permissions would not stop.
    fs::remove(gone);  // no file can be made in the current directory now
    Open();
    DraftOf(*area).BeginMessage();
    // 9000 characters are more than the text buffer keeps in memory, so this message cannot do
    // without a scratch file.
    DraftOf(*area).WriteText(std::string(9000, 'x'));
    // The failure of the scratch file's making, in the current directory.
    const platform::Status status = DraftOf(*area).SaveMessage();
    EXPECT_EQ(status, platform::kDosFileNotFound);
    // The base files are only opened, so the operation tells this failure from a missing base file
    // that would give the same code.
    EXPECT_STREQ(status.operation, "creating");
    EXPECT_FALSE(LockHeldByOthers());
    JamBase saved = ReadJamBase(base);
    EXPECT_EQ(saved.textFileSize, 0u);
    EXPECT_EQ(saved.activeMessages, 0u);
    EXPECT_TRUE(saved.messages.empty());
}

TEST_F(JamAreaTest, OpenFailsOnAMissingOrShortFileAndCreatesNothing) {
    struct Case { const char* damage; uint16_t status; };
    const Case cases[] = {{".JHR", 2}, {".JDT", 2}, {".JDX", 2}, {"short .JHR", 100}};
    for (const Case& c : cases) {
        // Written anew for each case, which brings back the file that the case before removed or
        // shortened.
        WriteEmptyJamBase(base, 1);
        std::string name = c.damage;
        if (name == "short .JHR") board.Write("msg/LOCAL.JHR", "JAM");
        else fs::remove(base + name);
        // Uses the class directly because OpenMessageArea tells only whether it worked, while
        // OpenArea returns the status.
        JamArea jam(base);
        EXPECT_EQ(jam.OpenArea(), c.status) << c.damage;
        // Only the cases named by an extension removed a file; the short .JHR is still there and
        // has nothing to prove here.
        if (name[0] == '.') {
            EXPECT_FALSE(fs::exists(base + name)) << c.damage;
        }
    }
    EXPECT_FALSE(OpenMessageArea(area, "J" + board.root + "/msg/NOBASE"));
}

TEST_F(JamAreaTest, CreateAreaMakesAnEmptyBaseWithItsDirectories) {
    std::string fresh = board.root + "/new/deeper/BASE";
    JamArea jam(fresh);
    EXPECT_FALSE(jam.AreaExists());
    uint32_t before = UnixNow();
    ASSERT_EQ(jam.CreateArea(), 0);
    EXPECT_TRUE(jam.AreaExists());
    for (const char* extension : {".JDT", ".JDX", ".JLR"}) EXPECT_EQ(fs::file_size(fresh + extension), 0u);
    JamBase made = ReadJamBase(fresh);
    EXPECT_EQ(made.headerFileSize, 1024u);
    EXPECT_EQ(made.signature, std::string("JAM\0", 4));
    EXPECT_GE(made.created + 2, before);
    EXPECT_LE(made.created, UnixNow());
    EXPECT_EQ(made.baseNumber, 1u);
    EXPECT_EQ(made.passwordCrc, 0xFFFFFFFFu);
    EXPECT_EQ(made.modCounter + made.activeMessages, 0u);
    // The fields in use take the first 24 bytes, and the other 1024 - 24 = 1000 are zero.
    EXPECT_EQ(board.Read("new/deeper/BASE.JHR").substr(24), std::string(1000, '\0'));

    ASSERT_TRUE(OpenMessageArea(area, "J" + fresh));
    WriteUsualMessage("into a new base");
    ASSERT_EQ(DraftOf(*area).SaveMessage(), 0);
    EXPECT_EQ(DraftOf(*area).GetMessageNumber(), 1u);
    CloseMessageArea(area);

    // Made again over a base that is there (another node made it a moment
    // ago): nothing of it is cut.
    const std::string header = board.Read("new/deeper/BASE.JHR"), text = board.Read("new/deeper/BASE.JDT");
    // The base now holds one message, so a second creation that emptied any of the files would
    // show in the three comparisons that follow.
    ASSERT_EQ(jam.CreateArea(), 0);
    EXPECT_TRUE(board.Read("new/deeper/BASE.JHR") == header);
    EXPECT_TRUE(board.Read("new/deeper/BASE.JDT") == text);
    // One index record of 8 bytes, the one for the message saved above.
    EXPECT_EQ(fs::file_size(fresh + ".JDX"), 8u);
}

}  // namespace
