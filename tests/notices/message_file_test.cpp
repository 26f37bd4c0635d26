/*
 * Checks how a sysop's text file becomes a posted message, from splitting its bytes into lines to
 * the report on the console and in the log. Most tests hand an open file to WriteMessageFile with
 * a recording area in place of a real base, then look at the header fields and lines that area
 * received. Others call the line splitter, the MSGID builder and the address reader directly, or
 * go through PostMessageFile, which finds the files by name or pattern and opens the base.
 * Settings, the activity log and the replaceable host services are shared state, so tests set them
 * before posting, and those that swap in faults or services remove them afterwards.
 */
#include "notices/message_file.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>


#include "base/text.h"
#include "platform/fault_plan.h"
#include "platform/host_services.h"
#include "support/captured_stdout.h"
#include "support/notice_test_support.h"

namespace {

const std::string kLogo = std::string(7, ' ') + "\xC4" + std::string(56, '\xCD') + "\xC4";
// In the recorded lines, K marks a control line and L ordinary text. The MSGID line is recorded as
// L although it starts with \x01.
const std::string kPid = "K \x01PID: ZEMOT 1.05";

// Every decimal digit of the text shown as 9.
std::string DigitShape(std::string text) {
    // Lets dates and times be compared by form: 22:01:00 becomes 99:99:99.
    for (char& c : text)
        if (c >= '0' && c <= '9') c = '9';
    return text;
}

// The text is `prefix` followed by eight lower-case hexadecimal digits.
bool EndsInSerial(const std::string& text, const std::string& prefix) {
    // The length is settled first, so the search below starts at a valid position and covers
    // exactly the eight digits.
    if (text.size() != prefix.size() + 8 || text.compare(0, prefix.size(), prefix) != 0) return false;
    return text.find_first_not_of("0123456789abcdef", prefix.size()) == std::string::npos;
}

// Post runs one file through WriteMessageFile, and FileText then strips the lines that the program
// adds around the file's own.
class MessageFileTest : public NoticeTest {
protected:
    RecordingArea area;

    std::string shown;  // the console of the last Post

    // Posts `bytes` as a message file into the recording area.
    void Post(const std::string& bytes) {
        // The sender and receiver are padded with spaces on purpose; the tests expect them trimmed
        // in the saved message.
        PostingState state = MakePostingState(" ZEMOT 1.05 ", "Dropped Carrier!", "John Doe  ", "X", "");
        WriteHome("MESSAGE.TXT", bytes);
        platform::File file;
        ASSERT_EQ(platform::OpenFile(file, programDir + "MESSAGE.TXT", platform::OpenMode::Read), 0);
        // Only the call itself is captured, so `shown` holds nothing from the setup.
        StartCapturingStdout();
        WriteMessageFile(area, state, file);
        shown = CapturedStdout();
        platform::CloseFile(file).Ignore();
    }
    // The text between the MSGID line and the PID line.
    std::vector<std::string> FileText() const {
        // Works on the last message saved. The credit box counts as file text here, so tests that
        // compare the result turn on clipLogo first.
        std::vector<std::string> lines = area.TextLines();
        EXPECT_GE(lines.size(), 2u);
        EXPECT_EQ(lines.front().rfind("L \x01MSGID: ", 0), 0u);
        EXPECT_EQ(lines.back(), kPid);
        return std::vector<std::string>(lines.begin() + 1, lines.end() - 1);
    }
};

// Covers the line commands and the @ codes. %T, %F and %S set receiver, sender and subject in
// either case of the letter, and %O, %D, %P and %E lines vanish. Anything else after a % stays in
// the text.
TEST_F(MessageFileTest, GrammarOfTheLines) {
    struct Case {
        std::string file;
        std::vector<std::string> text;
        // The defaults are the header as Post sets it up, so a case names only the fields that its
        // commands change.
        std::string from = "ZEMOT 1.05", to = "John Doe", subject = "Dropped Carrier!";
    };
    // The length keeps the NUL in the string; a NUL in a file is ordinary text and must come
    // through.
    const std::string nul("a\0b", 3);
    // In the second case the ends are CR, CR LF, CR LF, CR, which gives "one", two empty lines and
    // "two". Codes use the receiver in force at their line: @F gives John before %TBob Jones and
    // Bob after it. In header values underscores become spaces and @ codes stay as they are.
    // Subjects are cut at 100 characters and names at 50.
    const Case cases[] = {
        {"Hello @N\r\nBye", {"L Hello John Doe", "L Bye"}},
        {"one\r\r\n\r\ntwo\r", {"L one", "L ", "L ", "L two"}},
        {"\r", {"L "}},
        {"a\x1A\rb\x1A", {"L a", "L b"}},
        {nul + "\r", {"L " + nul}},
        {"\x01" "FLAGS @ABC\r", {"K \x01" "FLAGS @ABC"}},
        {"%Xyz @@\r%\r%x\r", {"L %Xyz @", "L %", "L %x"}},
        {"%O origin\r%D\r%p x\r%E@N\r", {}},
        {"%t John_Smith\r", {}, "ZEMOT 1.05", "John Smith"},
        {"%T\rHi @N.\r", {"L Hi ."}, "ZEMOT 1.05", ""},
        {"@F\r%TBob Jones\r@F\r", {"L John", "L Bob"}, "ZEMOT 1.05", "Bob Jones"},
        {"%FFirst\r%fThe_Sysop\r%S@B_news\r", {}, "The Sysop", "John Doe", "@B news"},
        {"%S" + std::string(120, 's'), {}, "ZEMOT 1.05", "John Doe", std::string(100, 's')},
        {"%F" + std::string(60, 'f'), {}, std::string(50, 'f')},
    };
    settings.clipLogo = true;
    for (const Case& c : cases) {
        // Cleared so that a case that saves nothing cannot pass on the message of the one before.
        area.saved.clear();
        Post(c.file);
        EXPECT_EQ(FileText(), c.text) << c.file;
        EXPECT_EQ(area.Last().fromName, c.from) << c.file;
        EXPECT_EQ(area.Last().toName, c.to) << c.file;
        EXPECT_EQ(area.Last().subject, c.subject) << c.file;
    }
}

// What a sysop's editor saves, and the lines posting reads from it.
TEST(MessageFileLinesTest, LineEndsAndUtf8OfHostEditors) {
    // A line holds at most 255 characters, so 300 come out as one line of 255 and one of 45.
    const std::string long300 = std::string(300, 'x');
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    // The encoding is decided for the whole input, so one invalid byte leaves even a valid UTF-8
    // pair as it stands. The smiley and the note have CP437 glyphs at control codes, but become
    // question marks: a byte 0x01 made from the smiley would start a control line.
    const Case cases[] = {
        {"one\ntwo\n", {"one", "two"}},                          // LF alone ends a line
        {"one\r\ntwo\r\n", {"one", "two"}},                      // CR LF is one line end
        {"one\rtwo", {"one", "two"}},                             // CR alone still ends one
        {"one\n\ntwo", {"one", "", "two"}},
        {"one\r\n\r\ntwo\r\n", {"one", "", "two"}},
        {"one\n\rtwo", {"one", "", "two"}},                       // LF, then a lone CR
        {"a\x1A\nb\x1A", {"a", "b"}},                            // ^Z dropped wherever it stands
        {long300 + "\n", {long300.substr(0, 255), long300.substr(255)}},
        {"J\xC3\xBCrgen \xE2\x95\x90\xE2\x94\x80\n", {"J\x81rgen \xCD\xC4"}},  // UTF-8: ü ═ ─
        {"\xEF\xBB\xBFHi \xE2\x82\xAC \xCE\xB2\n", {"Hi ? ?"}},  // BOM dropped; € and β lacking
        {"\xE2\x98\xBA \xE2\x99\xAA\n", {"? ?"}},             // glyphs of control bytes are no controls
        {"J\x81rgen \xCD\n", {"J\x81rgen \xCD"}},               // not UTF-8: CP437 as it stands
        {"caf\xC3\xA9 \x82\n", {"caf\xC3\xA9 \x82"}},          // one invalid byte: all CP437
        {"\xC0\x80 overlong\n", {"\xC0\x80 overlong"}},
        {"plain ASCII\n", {"plain ASCII"}},
    };
    for (const Case& c : cases) EXPECT_EQ(MessageFileLines(c.bytes), c.lines) << c.bytes;
}

TEST_F(MessageFileTest, LongLinesGoOnAcrossReadBuffers) {
    settings.clipLogo = true;
    // Exactly 255 characters and a CR are one line; 2048-byte reads in between.
    area.saved.clear();
    const std::string full(255, 'a');
    std::string big;
    // Twenty lines of 257 bytes and the 256 that follow make 5396 bytes, so the file takes three
    // reads, and the read boundaries fall inside lines.
    for (int i = 0; i < 20; ++i) big += full + "\r\n";
    // The last stretch is 256 characters without a line end. It breaks after 255, which makes the
    // 21st full line and leaves "b" alone on the next.
    Post(big + full + "b");
    std::vector<std::string> expected(21, "L " + full);
    expected.push_back("L b");
    EXPECT_EQ(FileText(), expected);
}

// Even an empty file gives a complete message: the MSGID line, the five lines of the credit box
// and the PID line, seven in all.
TEST_F(MessageFileTest, HeaderTextAndReport) {
    Post("");

    ASSERT_EQ(area.saved.size(), 1u);
    const OutgoingMessage& message = area.Last();
    EXPECT_EQ(message.kind, kLocalMessage);
    // A local message leaves both addresses unset, and its MSGID line shows 0:0/0 instead.
    EXPECT_FALSE(message.origin.IsSet());
    EXPECT_FALSE(message.destination.IsSet());
    const std::vector<std::string> lines = area.TextLines();
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_TRUE(EndsInSerial(lines[0], "L \x01MSGID: 0:0/0 ")) << lines[0];
    const std::vector<std::string> logo = {"L ", "L " + kLogo, "L         Created By: Zemotica 1.05", "L " + kLogo,
                                           "L ", "K \x01PID: ZEMOT 1.05"};
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), logo);
    EXPECT_EQ(message.fromName, "ZEMOT 1.05");
    EXPECT_EQ(message.toName, "John Doe");
    EXPECT_EQ(message.subject, "Dropped Carrier!");
    EXPECT_EQ(message.attributes, kMessagePrivate | kMessageLocal);
    EXPECT_EQ(DigitShape(message.dateText), "99-99-99");
    EXPECT_EQ(DigitShape(message.timeText), "99:99:99");

    EXPECT_EQ(shown, kShownStepMark + "Message #42 Saved...\n");
    EXPECT_EQ(LogTexts(), std::vector<std::string>{"Message Saved OK!"});
}

// The cause line names the file and the DOS error, or the base's refusal,
// with the host path; the log keeps its one entry.
TEST_F(MessageFileTest, FailedSaveIsReportedWithItsCauseAndWithoutANumber) {
    const std::string header = programDir + "MSGHDR.BBS", text = programDir + "MSGTXT.BBS";
    struct Case { platform::Status status; std::string cause; };
    // A failed operation is shown with its DOS error number, a refusal by the base in words alone.
    const Case cases[] = {
        {platform::Failed(platform::kDosDiskWriteError, "writing", header),
         "?  DOS error 101 (disk write error): " + platform::ShownHostPath(header) + "\n"},
        {platform::Refused(platform::Refusal::kBaseFull, "saving", text),
         "?  the base is full (pack it): " + platform::ShownHostPath(text) + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause);
        area.saved.clear();
        area.saveStatus = c.status;
        // The log is closed before its file is removed. A log still open would go on writing to
        // the removed file, and the check for a single entry would find none.
        CloseActivityLog();
        std::remove((board.home + "/ZEMOT.LOG").c_str());
        Post("text\r");
        EXPECT_EQ(shown, "!  Error saving message\n" + c.cause);
        // The recording area keeps the message even when it returns a failure, so this counts
        // attempts to save.
        EXPECT_EQ(area.saved.size(), 1u);
        EXPECT_EQ(LogTexts(), std::vector<std::string>{"Error saving message"});
    }
}

// A read that fails part way through the file would leave the message
// without the rest of its text: it is not saved, and nothing is told saved.
TEST_F(MessageFileTest, FileThatCannotBeReadToItsEndIsNotSaved) {
    struct Case {
        const char* what;
        uint64_t failedRead;  // 0: none
        platform::Status saveStatus;
        bool saved;
    };
    // Read faults and save faults are kept apart: the first stop the message before it reaches the
    // area, the last fails in the area itself.
    const Case cases[] = {
        {"whole file, saved", 0, platform::Succeeded(), true},
        {"second read fails", 2, platform::Succeeded(), false},
        {"first read fails", 1, platform::Succeeded(), false},
        {"save fails", 0, platform::Failed(platform::kDosAccessDenied, "writing", "MSGHDR.BBS"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        area.saved.clear();
        area.saveStatus = c.saveStatus;
        CloseActivityLog();  // each case logs as a run of its own
        std::remove((board.home + "/ZEMOT.LOG").c_str());
        // The 5011 bytes do not fit into one 2048-byte read, so a failing second read leaves a
        // file that is partly read.
        WriteHome("LONG.TXT", std::string(5000, 'x') + "\r\nthe end\r\n");
        PostingState state = MakePostingState("ZEMOT 1.05", "Dropped Carrier!", "John Doe", "X", "");
        platform::File file;
        ASSERT_EQ(platform::OpenFile(file, programDir + "LONG.TXT", platform::OpenMode::Read), 0);
        // Installed after the file is open and removed before it is closed, so the numbered read
        // is one made by WriteMessageFile.
        platform::InstallFaultPlan({platform::FileOperationKind::Read, c.failedRead, 1, 30, false});
        int savedCalls = 0;
        StartCapturingStdout();
        // The callback runs once after a successful save and not at all otherwise, in step with
        // the returned value.
        const bool saved = WriteMessageFile(area, state, file, [&] { ++savedCalls; });
        shown = CapturedStdout();
        platform::RemoveFaultPlan();
        platform::CloseFile(file).Ignore();
        EXPECT_EQ(saved, c.saved);
        EXPECT_EQ(savedCalls, c.saved ? 1 : 0);
        EXPECT_EQ(shown.find("Saved...") != std::string::npos, c.saved) << shown;
        // A failed read means that no save is tried; a failed save is still one attempt.
        EXPECT_EQ(area.saved.size(), c.failedRead ? 0u : 1u);
        if (!c.saved) {
            EXPECT_EQ(shown.rfind("!  Error saving message\n", 0), 0u) << shown;
            EXPECT_EQ(LogTexts(), std::vector<std::string>{"Error saving message"});
        }
    }
}

// The one configured node serves as both origin and destination. The addresses keep the point,
// while the MSGID line stops at the node.
TEST_F(MessageFileTest, NetmailSetsBothAddressesBeforeAnyText) {
    settings.net = true;
    settings.node = "2:250/3.7";
    settings.clipLogo = true;
    Post("Hi\r");
    ASSERT_EQ(area.saved.size(), 1u);
    EXPECT_EQ(area.Last().kind, kNetmailMessage);
    EXPECT_EQ(AddressToTextWithPoint(area.Last().origin), "2:250/3.7");
    EXPECT_EQ(AddressToTextWithPoint(area.Last().destination), "2:250/3.7");
    EXPECT_TRUE(EndsInSerial(area.TextLines().at(0), "L \x01MSGID: 2:250/3 ")) << area.TextLines().at(0);
}

TEST_F(MessageFileTest, MessageIdSerialCoversNamesSubjectAndTimeDigits) {
    settings.sysopName = "Jane Sysop";
    PostingState state = MakePostingState("ZEMOT 1.05", "Dropped Carrier!", "John Doe", "X", "");
    platform::LocalTime begun;
    begun.hour = 9;
    begun.minute = 5;
    begun.second = 7;
    begun.hundredths = 3;
    char serial[9];
    // The serial is the CRC of sysop, receiver, sender, subject and time run together. The time
    // parts are written without leading zeros, so 9, 5, 7 and 3 add "9573".
    std::snprintf(serial, sizeof serial, "%08x",
                  static_cast<unsigned>(TextCrc32("Jane SysopJohn DoeZEMOT 1.05Dropped Carrier!9573")));
    EXPECT_EQ(MessageIdLine(state, begun), std::string("\x01MSGID: 0:0/0 ") + serial);

    // The serial text is cut to 255 characters.
    state.subject = std::string(300, 's');
    // The three names take 28 characters, so 227 of the subject's 300 remain and the time digits
    // are cut off entirely.
    std::string cut = ("Jane SysopJohn DoeZEMOT 1.05" + state.subject).substr(0, 255);
    std::snprintf(serial, sizeof serial, "%08x", static_cast<unsigned>(TextCrc32(cut)));
    EXPECT_EQ(MessageIdLine(state, begun), std::string("\x01MSGID: 0:0/0 ") + serial);
}

// A clock that stands still but for the sleeps, as if the messages were
// begun within one hundredth of a second.
platform::LocalTime StillClock() {
    platform::LocalTime now;
    now.hour = 4;
    now.minute = 30;
    now.second = 1;
    // Milliseconds slept become hundredths: 10 ms gives 1, 20 ms gives 2, and the value wraps
    // after a full second.
    now.hundredths = static_cast<int>(platform::CurrentProcessServices().monotonic() / 10 % 100);
    return now;
}

// Milliseconds slept so far, shared by the replaced sleep and monotonic services: sleeping is the
// only thing that moves this clock.
int64_t stillSlept = 0;

// Three equal messages begun at the same instant would get equal serials, as the time is all that
// could tell them apart. Posting therefore waits for the clock to move: not for the first message,
// then 10 ms for each of the other two.
TEST_F(MessageFileTest, EveryMessageOfTheRunHasASerialOfItsOwn) {
    // Starts from a copy of the current services, so everything but the three replaced below works
    // as before.
    platform::ProcessServices still = platform::CurrentProcessServices();
    still.sleep = [](int milliseconds) { stillSlept += milliseconds; };
    still.monotonic = [] { return stillSlept; };
    still.now = StillClock;
    stillSlept = 0;
    platform::InstallProcessServices(&still);
    for (int message = 0; message < 3; ++message) Post("Hi\r");
    // Taken out before `still` goes out of scope, as the installed pointer refers to that local
    // object.
    platform::InstallProcessServices(nullptr);
    std::vector<std::string> serials;
    for (const OutgoingMessage& message : area.saved) serials.push_back(message.lines.at(0).text);
    ASSERT_EQ(serials.size(), 3u);
    EXPECT_NE(serials[0], serials[1]);
    EXPECT_NE(serials[1], serials[2]);
    EXPECT_NE(serials[0], serials[2]);
    // The clock was read again a hundredth of a second later for each.
    EXPECT_EQ(stillSlept, 20);
}

// Each part has a limit on its digits: two for the zone, five for the net and three for the point,
// with the rest dropped. Thus 123:45/6 reads as 12:45/6. Spaces are skipped, a part that is no
// number counts as 0, and so does 70000, which does not fit in 16 bits.
TEST(NodeAddress, ReadAsConfigured) {
    struct Case { std::string text, expected; };
    const Case cases[] = {
        {"", "0:0/0"},           {"2:250/3.7", "2:250/3.7"}, {"2:250/3", "2:250/3"},
        {"2:25 0/3. 4 ", "2:250/3.4"}, {"123:45/6", "12:45/6"}, {"1:1234567/8", "1:12345/8"},
        {"x:1/2", "0:1/2"},      {"1:2/3.1234", "1:2/3.123"}, {"1:70000/3", "1:0/3"},
    };
    for (const Case& c : cases) EXPECT_EQ(AddressToTextWithPoint(ReadNodeAddress(c.text)), c.expected) << c.text;
}

class PostMessageFileTest : public NoticeTest {};

// A name that matches no file is passed over silently, and the log file is not even created.
TEST_F(PostMessageFileTest, NothingMatchedNothingShown) {
    StartCapturingStdout();
    PostMessageFile("A", "B", "C", "X", programDir + "MISSING.0");
    EXPECT_EQ(CapturedStdout(), "");
    EXPECT_FALSE(board.Exists("zemot/ZEMOT.LOG"));
}

TEST_F(PostMessageFileTest, AreaThatCannotBeOpenedIsReportedOncePerFile) {
    // Names that differ in case alone still make one posting of an exact name.
    WriteHome("ZMTMSG.0", "text");
    WriteHome("zmtmsg.0", "text");
    StartCapturingStdout();
    // The first letter of the area name selects the base type, and X is neither H nor J, so
    // opening fails for each file that is tried.
    PostMessageFile("A", "B", "C", "Xnowhere", programDir + "ZMTMSG.0");
    EXPECT_EQ(CapturedStdout(),
              "!  Unable to open msg base: Xnowhere\n?  the base type is not H or J\n");
    // The cause goes to the console alone; the log has just the failure.
    EXPECT_EQ(LogTexts(), std::vector<std::string>{"Unable to open msg base: Xnowhere"});

    // A pattern posts every match.
    StartCapturingStdout();
    // The pattern matches without regard to case, so both files are tried and the pair of lines
    // appears twice.
    PostMessageFile("A", "B", "C", "Xnowhere", programDir + "ZMT*.0");
    EXPECT_EQ(CapturedStdout(),
              "!  Unable to open msg base: Xnowhere\n?  the base type is not H or J\n"
              "!  Unable to open msg base: Xnowhere\n?  the base type is not H or J\n");
}

TEST_F(PostMessageFileTest, FileThatCannotBeOpenedIsReported) {
    // A socket is listed like a file but opens for no one, root included.
    int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = board.home + "/LOCKED.0";
    // The path must fit with its closing NUL, because strcpy below does not check the size of
    // sun_path.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    // Binding is what creates the socket file in the program's directory.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    StartCapturingStdout();
    PostMessageFile("A", "B", "C", "Xnowhere", programDir + "LOCKED.0");
    const std::string path = programDir + "LOCKED.0";
    // The area name is as bad as in the test before, yet only the file is reported: the text file
    // is opened first, and the base is not tried once that fails. The log words the entry slightly
    // differently from the console.
    EXPECT_EQ(CapturedStdout(), "!  Unable to open msg text file: " + path +
                                                          "\n?  DOS error 100 (disk read error): " + path + "\n");
    EXPECT_EQ(LogTexts(), std::vector<std::string>{"Unable to open msg file: " + path});
    close(listener);
}

}  // namespace
