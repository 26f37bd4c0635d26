// Names and handles that callers choose, through the program: the notice,
// the zap and scan reports into each kind of destination, the activity log
// and the console keep them as text, and crashmail sends the netmail report
// where the configuration says and nowhere else.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/board_logs.h"
#include "support/crashmail_reader.h"
#include "support/hudson_reader.h"
#include "support/jam_base_reader.h"

namespace fs = std::filesystem;

namespace {

struct Hostile {
    const char* what;
    std::string text;  // a name or handle as the caller typed it
};

// ^A lines carry an address of their own (net 666), so that a message
// routed by one of them shows.
const Hostile kHostile[] = {
    {"CR forging a console line", "Eve\r\xFE  No dropped carrier..."},
    {"LF", "Eve\nSecond line"},
    {"^A INTL", "Eve\r\x01INTL 1:666/13 1:100/2"},
    {"^A TOPT", "Eve\r\x01TOPT 13"},
    {"^A FMPT", "Eve\r\x01" "FMPT 13"},
    {"^A MSGID", "Eve\r\x01MSGID: 1:666/13 deadbeef"},
    {"%T", "%TAll"},
    {"%S", "%SOwned by Eve"},
    {"%T after CR", "Eve\r%TAll"},
    {"ESC [2J", "Eve\x1b[2J"},
    {"NUL", std::string("Eve\0Eve", 7)},
    {"^Z", "Eve\x1aZed"},
    {"tear line", "--- Eve"},
    {"origin line", " * Origin: Eve (1:666/13)"},
    {"command", "Zed $(id) Q"},
    {"BS and BEL", "Eve\b\b\b\aBob"},
};

enum class Kind { Hudson, Jam, Netmail };

struct Destination {
    const char* what;
    Kind kind;
    std::vector<std::string> config;
};

// Every destination has a node with a point, so that every message carries
// the program's FMPT and TOPT lines, and netmail its INTL line.
const Destination kDestinations[] = {
    {"Hudson", Kind::Hudson,
     {"USERBASETYPE=H", "USERBOARD=1", "USERMSGBASE=C:\\Hudson", "SYSOPBASETYPE=H", "SYSOPMSGBOARD=2",
      "SYSOPMSGBASE=C:\\Hudson"}},
    {"JAM", Kind::Jam,
     {"USERBASETYPE=J", "USERMSGBASE=C:\\Jam\\Users", "SYSOPBASETYPE=J", "SYSOPMSGBASE=C:\\Jam\\Sysop"}},
    {"netmail", Kind::Netmail,
     {"NET", "MAILPATH=C:\\Mail", "USERBASETYPE=H", "USERBOARD=1", "USERMSGBASE=C:\\Hudson"}},
};

const char* const kNode = "1:100/2.3";
const std::string kSysop = "Sysop Person";

using Posted = PostedMessage;

std::vector<Posted> HudsonMessages(const Board& board) {
    std::vector<Posted> posted;
    if (!fs::exists(board.Path("Hudson"))) return posted;
    for (const HudsonMessage& m : ReadHudsonMessages(board.Path("Hudson")))
        posted.push_back({m.from, m.to, m.subject, m.text});
    return posted;
}

// The messages of a JAM base with their control subfields as ^A lines in
// front of the text, as a reader shows them.
std::vector<Posted> JamMessages(const std::string& basePath) {
    std::vector<Posted> posted;
    for (const JamMessage& m : ReadJamBase(basePath).messages) {
        auto field = [&](uint16_t id) { return m.Find(id) ? *m.Find(id) : std::string(); };
        std::string kludges;
        for (const JamSubfield& subfield : m.subfields) {
            if (subfield.id == 4) kludges += "\x01MSGID: " + subfield.data + "\r";
            if (subfield.id == 7) kludges += "\x01PID: " + subfield.data + "\r";
            if (subfield.id == 2000) kludges += "\x01" + subfield.data + "\r";
        }
        posted.push_back({field(2), field(3), field(6), kludges + m.text});
    }
    return posted;
}

// The netmail of MAILPATH.
std::vector<Posted> NetmailMessages(const Board& board) { return StoredNetmail(board, "Mail"); }

std::string FileForm(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32) c = ' ';
    return text;
}

std::string Trimmed(const std::string& text) {
    size_t start = 0, end = text.size();
    while (start < end && static_cast<unsigned char>(text[start]) <= 32) ++start;
    while (end > start && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
    return text.substr(start, end - start);
}

std::string TrimmedRight(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\r', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// What a reader or tosser takes for something other than a line of text, or
// the posting grammar for a directive.
bool OpensControl(const std::string& line) {
    for (const char* opening : {"---", " * Origin:", "SEEN-BY:", "AREA:"})
        if (line.rfind(opening, 0) == 0) return true;
    return line.size() >= 2 && line[0] == '%' && std::string("FfTtSsOoDdPpEe").find(line[1]) != std::string::npos;
}

// The message's text lines without the program's own control lines. Fails
// on any control byte (but the CR that ends a line), any control line that
// the program does not write, and any text line read as a control line.
std::vector<std::string> TextLines(const Posted& message) {
    const std::vector<std::string> ours{"\x01" "FMPT 3", "\x01TOPT 3", "\x01INTL 1:100/2 1:100/2",
                                        "\x01PID: ZEMOT 1.05"};
    std::vector<std::string> text;
    for (const std::string& line : Lines(message.text)) {
        if (!line.empty() && line[0] == '\x01') {
            const bool msgId = line.rfind("\x01MSGID: 1:100/2 ", 0) == 0 && line.size() == 24;
            EXPECT_TRUE(msgId || std::find(ours.begin(), ours.end(), line) != ours.end()) << line;
            continue;
        }
        EXPECT_EQ(FileForm(line), line) << "a control byte in the text line " << line;
        EXPECT_FALSE(OpensControl(line)) << line;
        text.push_back(line);
    }
    for (const std::string& field : {message.from, message.to, message.subject})
        EXPECT_EQ(FileForm(field), field) << "a control byte in the header field " << field;
    return text;
}

// A line that begins with caller text: as the caller gave it, or set off by
// one blank where it would have opened a control line.
void ExpectStartsWith(const std::string& line, const std::string& callerText, const std::string& rest) {
    EXPECT_TRUE(line == callerText + rest || (OpensControl(callerText + rest) && line == " " + callerText + rest))
        << "[" << line << "]";
}

// The name that reaches the board's log, where a line ends at LF and a
// name begins with a letter.
std::string LoggedName(std::string text) {
    for (char& c : text)
        if (c == '\n') c = '\r';
    const char first = text[0];
    return (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z') ? text : "Eve " + text;
}

const char* const kTemplate = "@N\r\n@U\r\n@L\r\nDear @F @L,\r\n";
constexpr size_t kLogoLines = 5;

// The activity log is one entry a line: nothing but CR LF ends a line, no
// other control byte, and every line an entry, an empty line or the header.
void ExpectWholeLogLines(const std::string& log) {
    size_t at = 0, number = 0;
    while (at < log.size()) {
        const size_t end = log.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << log;
        const std::string line = log.substr(at, end - at);
        EXPECT_EQ(FileForm(line), line) << line;
        EXPECT_TRUE(number < 2 || line.empty() || line.rfind(">  ", 0) == 0) << line;
        at = end + 2;
        ++number;
    }
}

// One hostile text through a board: the notice of a normal run, a zap
// report and a scan, each checked where it landed.
void TryHostileText(const Destination& destination, const Hostile& hostile) {
    const std::string name = LoggedName(hostile.text);
    Board board;
    std::vector<std::string> config{"SYSOPNAME=" + kSysop, std::string("NODE=") + kNode, "USEHANDLE",
                                    "ZAPMSG", "MAXDROPS=3", "DROPSEC=5"};
    config.insert(config.end(), destination.config.begin(), destination.config.end());
    LayOutNormalBoard(board, {{name, ""}}, {{name, hostile.text}}, config);
    WriteNodeLog(board, 1, NormalCall(name, {"Lost carrier"}));
    board.Write("zemot/ZMTMSG.0", kTemplate);
    board.Write("zemot/SECDOWN.0", kTemplate);
    board.Write("zemot/DROP.RPT", "@U had @C drops.\r\n");
    if (destination.kind == Kind::Jam) {
        fs::create_directories(board.Path("Jam"));
        WriteEmptyJamBase(board.Path("Jam/Users"), 1);
        WriteEmptyJamBase(board.Path("Jam/Sysop"), 1);
    }
    if (destination.kind == Kind::Netmail) {
        fs::create_directories(board.Path("Mail"));
        board.Write("Mail/1.msg", std::string(190, '\0'));
    }

    // The caller's drop and notice; then the zap report, listing the
    // text as a name and as a handle; then the scan of the text as a
    // name in ZEMOT.USR.
    std::vector<RunResult> runs;
    runs.push_back(board.Run({}));
    DropRecord asName, asHandle;
    asName.name = hostile.text;
    asName.count = 2;
    asHandle.name = "Mary Smith";
    asHandle.handle = hostile.text;
    asHandle.count = 1;
    board.Write("zemot/ZEMOT.DAT", DropDataBytes({asName, asHandle}));
    runs.push_back(board.Run({"/Z"}));
    board.Write("zemot/ZEMOT.USR", UsrHeader() + UsrRecord(hostile.text, 5));
    runs.push_back(board.Run({"/SCAN"}));
    for (const RunResult& run : runs) {
        EXPECT_EQ(run.exitCode, 0) << run.output;
        // Without a terminal the only control byte is the program's LF.
        std::string controls;
        for (char c : run.output)
            if (static_cast<unsigned char>(c) < 32 && c != '\n') controls += c;
        EXPECT_EQ(controls, "") << run.output;
    }
    ExpectShownInOrder(runs[0].output, {"\xFE  Message #1 Saved..."});

    // crashmail sends both reports to the configured node, as the
    // program addressed them.
    if (destination.kind == Kind::Netmail && CrashmailInstalled()) {
        CrashmailSite site(board.root + "/crashmail",
                           {"NETMAIL \"NETMAIL\" 2:200/108.7 MSG \"" + board.Path("Mail") + "\""});
        const std::string output = site.Run("crashmail", "SCAN");
        const std::vector<PackedMessage> packets = site.Packets();
        ASSERT_EQ(packets.size(), 2u) << output;
        for (const PackedMessage& m : packets) {
            EXPECT_EQ(m.toName, kSysop);
            EXPECT_EQ(m.destNet, 100);
            EXPECT_EQ(m.destNode, 2);
            TextLines({m.fromName, m.toName, m.subject, WithoutViaLines(m.text)});
        }
    }

    std::vector<Posted> notices, reports;
    if (destination.kind == Kind::Jam) {
        notices = JamMessages(board.Path("Jam/Users"));
        reports = JamMessages(board.Path("Jam/Sysop"));
    } else {
        for (const Posted& m : HudsonMessages(board)) (m.to == kSysop ? reports : notices).push_back(m);
        if (destination.kind == Kind::Netmail) reports = NetmailMessages(board);
    }
    ASSERT_EQ(notices.size(), 2u);
    ASSERT_EQ(reports.size(), 2u);

    // The notices: to the caller by name, the template's four lines
    // and the logo, no more.
    const std::string scanned = Trimmed(FileForm(hostile.text));
    const std::string logged = Trimmed(FileForm(name));
    for (const auto& [notice, recipient] : {std::pair{notices[0], logged}, std::pair{notices[1], scanned}}) {
        EXPECT_EQ(notice.to, recipient);
        const std::vector<std::string> text = TextLines(notice);
        ASSERT_EQ(text.size(), 4 + kLogoLines);
        ExpectStartsWith(text[0], recipient, "");
        ExpectStartsWith(text[1], recipient, "");
    }
    EXPECT_EQ(notices[0].subject, "Dropped Carrier!");
    EXPECT_EQ(notices[1].subject, "Your System Access");

    // The zap report: its header lines, then the name and the handle
    // with their counts in column 51.
    const Posted& zap = reports[0];
    EXPECT_EQ(zap.subject, "Carrier Drop Report!");
    EXPECT_EQ(zap.to, kSysop);
    const std::vector<std::string> zapText = TextLines(zap);
    ASSERT_EQ(zapText.size(), 5 + kLogoLines);
    const std::string listed = FileForm(hostile.text);
    for (size_t line = 3; line < 5; ++line) {
        ASSERT_EQ(zapText[line].size(), 51u) << zapText[line];
        EXPECT_EQ(zapText[line][50], line == 3 ? '2' : '1');
        ExpectStartsWith(TrimmedRight(zapText[line].substr(0, 50)), listed, "");
    }

    // The scan report: the user by @U, and as netmail the subject.
    const Posted& scan = reports[1];
    EXPECT_EQ(scan.to, kSysop);
    EXPECT_EQ(scan.subject,
              destination.kind == Kind::Netmail ? scanned.substr(0, 30) : "User Security Modification");
    const std::vector<std::string> scanText = TextLines(scan);
    ASSERT_EQ(scanText.size(), 1 + kLogoLines);
    ExpectStartsWith(scanText[0], scanned, " had 5 drops.");

    ExpectWholeLogLines(board.Read("zemot/ZEMOT.LOG"));
}

}  // namespace

TEST(CallerText, HostileNamesAndHandlesStayTextInMessagesReportsLogAndConsole) {
    for (const Destination& destination : kDestinations) {
        for (const Hostile& hostile : kHostile) {
            SCOPED_TRACE(std::string(destination.what) + ", " + hostile.what);
            TryHostileText(destination, hostile);
        }
    }
}
