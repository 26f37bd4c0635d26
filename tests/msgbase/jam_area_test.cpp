#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "msgbase/jam_area.h"
#include "platform/dos_files.h"
#include "platform/fault_plan.h"
#include "platform/host_process.h"
#include "support/board_fixture.h"
#include "support/jam_base_reader.h"
#include "support/notice_steps.h"
#include "support/scratch_directory.h"

namespace fs = std::filesystem;

namespace {

using Subfields = std::vector<JamSubfield>;

class JamAreaTest : public ::testing::Test {
protected:
    Board board;
    std::string base = board.root + "/msg/LOCAL";
    CurrentDirectoryScope inWork{board.work};  // scratch files land here
    MessageAreaRef area;

    void SetUp() override {
        fs::create_directories(board.root + "/msg");
        WriteEmptyJamBase(base, 1);
    }

    void Open() { ASSERT_TRUE(OpenMessageArea(area, "J" + base)); }

    // The steps of the posting code for one notice, text lines first.
    void WriteUsualMessage(const std::string& body) {
        StartNotice(*area, NoticeSteps{});
        area->WriteLine(body);
        FinishNotice(*area, NoticeSteps{});
    }

    // A local message with no header values, so that only what `fill` does
    // shows (the kind outlives a message, so it is set each time).
    JamMessage SaveBare(const std::function<void(MessageArea&)>& fill) {
        area->BeginMessage();
        area->SetMessageKind(kLocalMessage);
        fill(*area);
        EXPECT_EQ(area->SaveMessage(), 0);
        JamBase saved = ReadJamBase(base);
        EXPECT_EQ(saved.error, "");
        return saved.messages.empty() ? JamMessage{} : saved.messages.back();
    }

    // Another node's hold on the lock byte of .JHR.
    void HoldLock(platform::File& holder) {
        ASSERT_EQ(platform::OpenFile(holder, base + ".JHR", platform::OpenMode::ReadWrite), 0);
        ASSERT_EQ(platform::TryLockRange(holder, 0, 1), 0);
    }

    bool LockHeldByOthers() {
        platform::File probe;
        EXPECT_EQ(platform::OpenFile(probe, base + ".JHR", platform::OpenMode::ReadWrite), 0);
        uint16_t status = platform::TryLockRange(probe, 0, 1);
        if (status == 0) platform::ReleaseLockRange(probe, 0, 1);
        platform::CloseFile(probe);
        return status == platform::kDosLockViolation;
    }
};

uint32_t UnixNow() { return UnixSeconds(UnpackDateTime(PackedNow())); }

// A disk that fills up at the given file size, for the writes of one scope:
// a write that would grow a file beyond it stops there and fails.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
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
    ASSERT_EQ(area->SaveMessage(), 0);
    uint32_t after = UnixNow();
    EXPECT_EQ(area->GetMessageNumber(), 1u);
    EXPECT_TRUE(CloseMessageArea(area));

    JamBase saved = ReadJamBase(base);
    ASSERT_EQ(saved.error, "");
    EXPECT_EQ(saved.activeMessages, 1u);
    EXPECT_EQ(saved.modCounter, 1u);
    ASSERT_EQ(saved.messages.size(), 1u);
    const JamMessage& m = saved.messages[0];
    EXPECT_EQ(m.indexCrc, TextCrc32("john doe"));
    EXPECT_EQ(m.headerOffset, 1024u);
    EXPECT_EQ(m.signature, std::string("JAM\0", 4));
    EXPECT_EQ(m.revision, 1);
    EXPECT_EQ(m.number, 1u);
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
    EXPECT_EQ(m.subfieldLength, 4 * 8u + 10 + 8 + 5 + 12);
    EXPECT_EQ(m.textOffset, 0u);
    EXPECT_EQ(m.text, "\x01MSGID: 2:250/3 1a2b3c4d\rHello John\r");
    EXPECT_EQ(saved.headerFileSize, 1024u + 76 + m.subfieldLength);
    EXPECT_TRUE(EntriesOf(board.work).empty());
}

TEST_F(JamAreaTest, AttributeBitsAndMessageKinds) {
    struct Case {
        const char* name;
        std::function<void(MessageArea&)> fill;
        uint32_t attributes;
        Subfields subfields;
    };
    const FidoAddress orig{2, 250, 1, 0}, dest{2, 250, 3, 7};
    const Case cases[] = {
        {"posting code's notice", [](MessageArea& a) {
             a.SetMessageKind(kLocalMessage);
             a.SetPrivateAttr(true);
             a.SetLocalAttr(true);
             a.SetFileAttachAttr(false);
         }, 0x00800005, {}},
        {"netmail with addresses", [&](MessageArea& a) {
             a.SetMessageKind(kNetmailMessage);
             a.SetOrigAddress(orig);
             a.SetDestAddress(dest);
             a.WriteKludge("\x01INTL 2:250/3 2:250/1");
             a.WriteKludge("\x01TOPT 7");
         }, 0x02000000, {{1, "2:250/3.7"}, {0, "2:250/1"}}},
        {"echo", [](MessageArea& a) { a.SetMessageKind(kEchoMessage); }, 0x01000000, {}},
        {"kind out of range", [](MessageArea& a) { a.SetMessageKind(7); }, 0, {}},
        {"received", [](MessageArea& a) { a.SetReceivedAttr(true); }, 0x00800008, {}},
        {"sent", [](MessageArea& a) { a.SetSentAttr(true); }, 0x00800010, {}},
        {"kill sent", [](MessageArea& a) { a.SetKillSentAttr(true); }, 0x00800020, {}},
        {"crash", [](MessageArea& a) { a.SetCrashAttr(true); }, 0x00800100, {}},
        {"file attach", [](MessageArea& a) { a.SetFileAttachAttr(true); }, 0x00802000, {}},
        {"receipt request", [](MessageArea& a) { a.SetReceiptRequestAttr(true); }, 0x00810000, {}},
        {"audit request", [](MessageArea& a) { a.SetAuditRequestAttr(true); }, 0x00820000, {}},
        {"is receipt has no bit", [](MessageArea& a) { a.SetIsReceiptAttr(true); }, 0x00800000, {}},
        {"set then cleared", [](MessageArea& a) {
             a.SetPrivateAttr(true);
             a.SetCrashAttr(true);
             a.SetPrivateAttr(false);
         }, 0x00800100, {}},
        {"file request turns the subject into subfield 11", [](MessageArea& a) {
             a.SetFileRequestAttr(true);
             a.SetSubject("FILES.ZIP");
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
    WriteEmptyJamBase(base, 100, 5);
    Open();
    EXPECT_EQ(area->GetHighNumber(), 104u);
    WriteUsualMessage("text");
    ASSERT_EQ(area->SaveMessage(), 0);
    EXPECT_EQ(area->GetMessageNumber(), 105u);
    EXPECT_EQ(area->GetHighNumber(), 105u);
    JamBase saved = ReadJamBase(base);
    ASSERT_EQ(saved.messages.size(), 6u);
    EXPECT_EQ(saved.messages[5].number, 105u);
    EXPECT_EQ(saved.messages[5].headerOffset, 1024u);
}

TEST_F(JamAreaTest, TextsAcrossTheBufferEdgeAreStoredWhole) {
    const size_t lengths[] = {1, 3999, 4000, 4001, 7999, 8000, 8001, 12345};
    Open();
    for (size_t length : lengths) {
        std::string text;
        for (size_t i = 0; i < length; ++i) text += (i % 80 == 79) ? '\r' : static_cast<char>('a' + i % 26);
        text.back() = '\r';  // ends its line, so nothing is added at save
        area->BeginMessage();
        area->WriteText(text);
        EXPECT_EQ(EntriesOf(board.work).size(), length > 4000 ? 1u : 0u) << length;
        ASSERT_EQ(area->SaveMessage(), 0) << length;
        EXPECT_TRUE(EntriesOf(board.work).empty()) << length;
        JamBase saved = ReadJamBase(base);
        ASSERT_EQ(saved.error, "");
        EXPECT_EQ(saved.messages.back().textLength, length);
        EXPECT_TRUE(saved.messages.back().text == text) << length;
    }
    JamBase saved = ReadJamBase(base);
    EXPECT_EQ(saved.textFileSize, saved.messages.back().textOffset + 12345u);
}

TEST_F(JamAreaTest, OpenLastLineGetsCrLfAtSave) {
    struct Case { const char* written; const char* stored; };
    const Case cases[] = {
        {"abc", "abc\r\n"}, {"abc\r", "abc\r"}, {"abc\r\n", "abc\r\n"}, {"abc\n", "abc\n\r\n"}, {"", ""},
    };
    Open();
    for (const Case& c : cases) {
        JamMessage m = SaveBare([&](MessageArea& a) { a.WriteText(c.written); });
        EXPECT_EQ(m.text, c.stored) << c.written;
    }
}

TEST_F(JamAreaTest, ControlLinesBecomeSubfields) {
    struct Case {
        std::string line;
        Subfields subfields;
        uint32_t msgIdCrc, replyCrc;
    };
    const uint32_t none = 0xFFFFFFFF;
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
        JamMessage m = SaveBare([&](MessageArea& a) { a.WriteKludge(c.line); });
        EXPECT_EQ(m.subfields, c.subfields) << c.line;
        EXPECT_EQ(m.msgIdCrc, c.msgIdCrc) << c.line;
        EXPECT_EQ(m.replyCrc, c.replyCrc) << c.line;
        EXPECT_EQ(m.textLength, 0u) << c.line;
    }
}

TEST_F(JamAreaTest, SubfieldThatDoesNotFitIsDroppedAndTheMessageSaved) {
    struct Case { size_t dataLength; Subfields expected; };
    const Case cases[] = {
        {3991, {{2000, std::string(3991, 'x')}}},  // 3999 bytes used: the recipient no longer fits
        {3992, {{3, "John"}}},                     // 4000 would fill the room: the line is dropped
    };
    Open();
    for (const Case& c : cases) {
        JamMessage m = SaveBare([&](MessageArea& a) {
            a.WriteKludge("\x01" + std::string(c.dataLength, 'x'));
            a.SetToName("John");
        });
        EXPECT_EQ(m.subfields, c.expected) << c.dataLength;
        EXPECT_EQ(m.indexCrc, TextCrc32("john")) << c.dataLength;
    }
}

TEST_F(JamAreaTest, CountersWrittenByAnotherWriterAreRereadUnderTheLock) {
    MessageAreaRef other;
    Open();
    ASSERT_TRUE(OpenMessageArea(other, "J" + base));
    WriteUsualMessage("first opened, saved second");
    other->BeginMessage();
    other->WriteLine("second opened, saved first");
    ASSERT_EQ(other->SaveMessage(), 0);
    ASSERT_EQ(area->SaveMessage(), 0);
    EXPECT_EQ(other->GetMessageNumber(), 1u);
    EXPECT_EQ(area->GetMessageNumber(), 2u);
    CloseMessageArea(other);
    CloseMessageArea(area);
    JamBase saved = ReadJamBase(base);
    ASSERT_EQ(saved.error, "");
    EXPECT_EQ(saved.activeMessages, 2u);
    EXPECT_EQ(saved.modCounter, 2u);
    ASSERT_EQ(saved.messages.size(), 2u);
    EXPECT_EQ(saved.messages[0].text, "second opened, saved first\r");
    EXPECT_EQ(saved.messages[1].text.substr(25), "first opened, saved second\r");
    EXPECT_EQ(saved.messages[1].headerOffset, saved.messages[0].headerOffset + 76 + saved.messages[0].subfieldLength);
}

TEST_F(JamAreaTest, LockNestsAndOnlyTheOutermostUnlockReleases) {
    Open();
    EXPECT_FALSE(area->UnlockArea());  // nothing to release
    ASSERT_TRUE(area->LockArea());
    ASSERT_TRUE(area->LockArea());
    EXPECT_TRUE(LockHeldByOthers());
    EXPECT_TRUE(area->UnlockArea());
    EXPECT_TRUE(LockHeldByOthers());
    EXPECT_TRUE(area->UnlockArea());
    EXPECT_FALSE(LockHeldByOthers());
}

TEST_F(JamAreaTest, SaveWaitsForAnotherNodesLock) {
    Open();
    WriteUsualMessage("waited");
    platform::File holder;
    HoldLock(holder);
    std::thread release([&] {
        platform::SleepMilliseconds(400);
        platform::ReleaseLockRange(holder, 0, 1);
    });
    EXPECT_EQ(area->SaveMessage(), 0);
    release.join();
    platform::CloseFile(holder);
    EXPECT_EQ(ReadJamBase(base).activeMessages, 1u);
}

// The retries' full 15 seconds pass on a clock that does not wait.
TEST_F(JamAreaTest, LockHeldThroughAllRetriesFailsWithoutWriting) {
    platform::UseInstantClock();
    Open();
    WriteUsualMessage("never stored");
    platform::File holder;
    HoldLock(holder);
    EXPECT_EQ(area->SaveMessage(), 5);
    EXPECT_EQ(platform::InstantClockSlept(), 149 * 100);
    platform::UseHostClock();
    platform::ReleaseLockRange(holder, 0, 1);
    platform::CloseFile(holder);
    EXPECT_FALSE(LockHeldByOthers());
    JamBase saved = ReadJamBase(base);
    EXPECT_EQ(saved.activeMessages, 0u);
    EXPECT_EQ(saved.headerFileSize, 1024u);
    EXPECT_EQ(saved.textFileSize, 0u);
    EXPECT_TRUE(saved.messages.empty());
}

TEST_F(JamAreaTest, WriteFailureStopsTheSaveLeavesCountersAndReleasesTheLock) {
    fs::remove(base + ".JDX");
    fs::create_symlink("/dev/full", base + ".JDX");
    Open();
    WriteUsualMessage("index cannot be written");
    EXPECT_EQ(area->SaveMessage(), platform::kDosDiskWriteError);
    EXPECT_FALSE(LockHeldByOthers());
    CloseMessageArea(area);
    fs::remove(base + ".JDX");  // a reader would never reach the end of /dev/full
    board.Write("msg/LOCAL.JDX", "");
    JamBase saved = ReadJamBase(base);
    EXPECT_EQ(saved.activeMessages, 0u);
    EXPECT_EQ(saved.modCounter, 0u);
    EXPECT_EQ(saved.headerFileSize, 1024u);
    EXPECT_GT(saved.textFileSize, 0u);  // text appended before the failing step stays
}

// An index record or a header cut short would leave the index pointing at
// bytes that are not this message's header, and the next message would be
// read under two numbers or the index would lose its 8-byte steps.
TEST_F(JamAreaTest, IndexRecordOrHeaderCutShortIsTakenBackAndTheNextSaveIsSound) {
    struct Case { const char* cut; uint32_t indexRecords; rlim_t diskFullAt; };
    const Case cases[] = {
        {"index record", 200, 200 * 8 + 4},  // 4 of its 8 bytes fit
        {"header", 0, 1024 + 40},            // 40 bytes of the header fit
    };
    for (const Case& c : cases) {
        WriteEmptyJamBase(base, 1, c.indexRecords);
        Open();
        WriteUsualMessage("lost to the full disk");
        uint16_t status = 0;
        {
            FileSizeLimit full(c.diskFullAt);
            status = area->SaveMessage();
        }
        EXPECT_EQ(status, platform::kDosDiskWriteError) << c.cut;
        EXPECT_EQ(fs::file_size(base + ".JDX"), c.indexRecords * 8u) << c.cut;
        EXPECT_EQ(fs::file_size(base + ".JHR"), 1024u) << c.cut;
        EXPECT_FALSE(LockHeldByOthers()) << c.cut;

        WriteUsualMessage("kept");
        ASSERT_EQ(area->SaveMessage(), 0) << c.cut;
        EXPECT_EQ(area->GetMessageNumber(), c.indexRecords + 1) << c.cut;
        CloseMessageArea(area);
        JamBase saved = ReadJamBase(base);
        EXPECT_EQ(saved.activeMessages, 1u) << c.cut;
        ASSERT_EQ(saved.messages.size(), c.indexRecords + 1u) << c.cut;
        const JamMessage& kept = saved.messages.back();
        EXPECT_EQ(kept.number, c.indexRecords + 1) << c.cut;
        EXPECT_EQ(kept.headerOffset, 1024u) << c.cut;
        EXPECT_EQ(kept.text.substr(kept.text.find('\r') + 1), "kept\r") << c.cut;
        EXPECT_EQ(saved.headerFileSize, 1024u + 76 + kept.subfieldLength) << c.cut;
    }
}

TEST_F(JamAreaTest, ScratchFileFailureStopsTheSaveBeforeTheTextFile) {
    std::string gone = board.work + "/gone";
    fs::create_directories(gone);
    CurrentDirectoryScope inGone(gone);
    fs::remove(gone);  // no file can be made in the current directory now
    Open();
    area->BeginMessage();
    area->WriteText(std::string(9000, 'x'));
    EXPECT_EQ(area->SaveMessage(), platform::kDosDiskWriteError);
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
        WriteEmptyJamBase(base, 1);
        std::string name = c.damage;
        if (name == "short .JHR") board.Write("msg/LOCAL.JHR", "JAM");
        else fs::remove(base + name);
        JamArea jam;
        jam.AssignArea(base);
        EXPECT_EQ(jam.OpenArea(), c.status) << c.damage;
        if (name[0] == '.') {
            EXPECT_FALSE(fs::exists(base + name)) << c.damage;
        }
    }
    EXPECT_FALSE(OpenMessageArea(area, "J" + board.root + "/msg/NOBASE"));
}

TEST_F(JamAreaTest, CreateAreaMakesAnEmptyBaseWithItsDirectories) {
    std::string fresh = board.root + "/new/deeper/BASE";
    JamArea jam;
    jam.AssignArea(fresh);
    EXPECT_FALSE(jam.AreaExists());
    uint32_t before = UnixNow();
    ASSERT_EQ(jam.CreateArea(0, 0), 0);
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
    EXPECT_EQ(board.Read("new/deeper/BASE.JHR").substr(24), std::string(1000, '\0'));

    ASSERT_TRUE(OpenMessageArea(area, "J" + fresh));
    WriteUsualMessage("into a new base");
    ASSERT_EQ(area->SaveMessage(), 0);
    EXPECT_EQ(area->GetMessageNumber(), 1u);
}

}  // namespace
