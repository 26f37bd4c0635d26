// The sysop's reports through the program: the carrier drop report of /Z
// with ZAPMSG and the security drop report of /SCAN, into each kind of
// destination, read back from the bytes and by Debian's mail programs.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/board_logs.h"
#include "support/crashmail_reader.h"
#include "support/hudson_reader.h"
#include "support/jam_base_reader.h"

namespace fs = std::filesystem;

namespace {

const std::string kStep = "\xFE  ";

// The report file's lines as the message text holds them.
const std::string kReportText = " User Name/Handle                           Times Dropped\r" + std::string(64, '=') +
                                "\r\rJohn Doe" + std::string(42, ' ') + "2\rMary Smith" + std::string(40, ' ') +
                                "1\r";

enum class Kind { Hudson, Jam, Netmail };

struct Destination {
    const char* what;
    Kind kind;
    std::vector<std::string> config;
    std::string sending;  // the console line of the carrier drop report
    std::vector<std::string> logged;
};

const Destination kDestinations[] = {
    {"Hudson board 2",
     Kind::Hudson,
     {"SYSOPBASETYPE=H", "SYSOPMSGBOARD=2", "SYSOPMSGBASE=C:\\Hudson"},
     "Sending report to Sysop: Sysop Person (#2 -> C:\\HUDSON)",
     {"Carrier Drop Report to Sysop", "Report Destination: Message Base"}},
    {"JAM base",
     Kind::Jam,
     {"SYSOPBASETYPE=J", "SYSOPMSGBASE=C:\\Jam\\Sysop"},
     "Sending report to Sysop: Sysop Person (# -> C:\\JAM\\SYSOP)",
     {"Carrier Drop Report to Sysop", "Report Destination: Message Base"}},
    {"netmail",
     Kind::Netmail,
     {"NET", "NODE=1:100/2.3", "MAILPATH=C:\\Mail", "SYSOPBASETYPE=H", "SYSOPMSGBOARD=2",
      "SYSOPMSGBASE=C:\\Hudson"},
     "Sending Daily Drop Report to: Sysop Person (C:\\Mail)",
     {"Report Destination: Net Mail"}},
};

using Posted = PostedMessage;

// The messages the destination holds, oldest first.
std::vector<Posted> PostedMessages(const Board& board, Kind kind) {
    std::vector<Posted> posted;
    if (kind == Kind::Hudson) {
        for (const HudsonMessage& m : ReadHudsonMessages(board.Path("Hudson")))
            posted.push_back({m.from, m.to, m.subject, m.text});
    } else if (kind == Kind::Jam) {
        for (const JamMessage& m : ReadJamBase(board.Path("Jam/Sysop")).messages) {
            auto field = [&](uint16_t id) { return m.Find(id) ? *m.Find(id) : std::string(); };
            posted.push_back({field(2), field(3), field(6), m.text});
        }
    } else {
        // The first message of a directory is 2.msg: 1.msg is the tossers' own.
        EXPECT_FALSE(board.Exists("Mail/1.msg"));
        posted = StoredNetmail(board, "Mail");
    }
    return posted;
}

// A board with two callers in ZEMOT.DAT and the sysop's destination.
void LayOutZapBoard(Board& board, const Destination& destination) {
    std::vector<std::string> config{"ZAPMSG", "SYSOPNAME=Sysop Person"};
    config.insert(config.end(), destination.config.begin(), destination.config.end());
    LayOutNormalBoard(board, {}, {}, config);
    board.Write("zemot/ZEMOT.DAT", DropDataBytes({{"John Doe", "", 2}, {"Mary Smith", "MS", 1}}));
    if (destination.kind == Kind::Netmail) fs::create_directories(board.Path("Mail"));
    if (destination.kind == Kind::Jam) {
        fs::create_directories(board.Path("Jam"));
        WriteEmptyJamBase(board.Path("Jam/Sysop"), 1);
    }
}

TEST(SysopReports, CarrierDropReportIntoEachDestination) {
    for (const Destination& destination : kDestinations) {
        SCOPED_TRACE(destination.what);
        Board board;
        LayOutZapBoard(board, destination);
        RunResult run = board.Run({"/Z"});
        EXPECT_EQ(run.exitCode, 0);
        const std::string report = board.home + "/ZMTATA.$$$";
        ExpectShownInOrder(run.output, {kStep + "Creating Sysop's Report....", kStep + "Writing temp file: " + report,
                                   kStep + destination.sending,
                                   kStep + (destination.kind == Kind::Netmail ? "Message #2 Saved..."
                                                                              : "Message #1 Saved..."),
                                   kStep + "Deleting temporary report file (" + report + ")",
                                   "*  " + board.home + "/ZEMOT.DAT DELETED!"});
        const std::string log = board.Read("zemot/ZEMOT.LOG");
        std::vector<std::string> logged{"Created Sysop's Report"};
        logged.insert(logged.end(), destination.logged.begin(), destination.logged.end());
        for (const std::string& entry : {std::string("Message Saved OK!"), report + " deleted!",
                                         "Deleted " + board.home + "/ZEMOT.DAT"})
            logged.push_back(entry);
        size_t at = 0;
        for (const std::string& entry : logged) {
            at = log.find(" : " + entry + "\r\n", at);
            ASSERT_NE(at, std::string::npos) << entry << "\n" << log;
        }
        EXPECT_FALSE(board.Exists("zemot/ZEMOT.DAT"));
        EXPECT_FALSE(board.Exists("zemot/ZMTATA.$$$"));

        const std::vector<Posted> posted = PostedMessages(board, destination.kind);
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].from, "ZEMOT 1.05");
        EXPECT_EQ(posted[0].to, "Sysop Person");
        EXPECT_EQ(posted[0].subject, "Carrier Drop Report!");
        EXPECT_NE(posted[0].text.find("\r" + kReportText + "\r       \xC4"), std::string::npos) << posted[0].text;
    }
}

TEST(SysopReports, SecurityDropReportIntoEachDestination) {
    const std::string longName = "Bartholomew Maximilian Oppenheimer";  // 34 characters
    for (const Destination& destination : kDestinations) {
        SCOPED_TRACE(destination.what);
        Board board;
        LayOutZapBoard(board, destination);
        // The notice goes to the users' own Hudson board 1.
        std::vector<std::string> config{"SYSOPNAME=Sysop Person", "MAXDROPS=3", "DROPSEC=5", "USERBASETYPE=H",
                                        "USERBOARD=1", "USERMSGBASE=C:\\MSGBASE"};
        config.insert(config.end(), destination.config.begin(), destination.config.end());
        LayOutNormalBoard(board, {{longName, ""}}, {}, config);
        std::string usr(39, '\0');
        std::string record(39, '\0');
        record[0] = static_cast<char>(longName.size());
        record.replace(1, longName.size(), longName);
        record[36] = 4;
        board.Write("zemot/ZEMOT.USR", usr + record);
        board.Write("zemot/SECDOWN.0", "Access lowered.\r\n");
        board.Write("zemot/DROP.RPT", "@U had @C drops.\r\n");
        RunResult run = board.Run({"/SCAN"});
        EXPECT_EQ(run.exitCode, 0);
        const std::string sending = destination.kind == Kind::Netmail
                                        ? "Sending report to Sysop: Sysop Person (C:\\Mail)"
                                        : destination.kind == Kind::Jam
                                              ? "Sending Security Report to: Sysop Person (# -> C:\\JAM\\SYSOP)"
                                              : "Sending Security Report to: Sysop Person (#2 -> C:\\HUDSON)";
        ExpectShownInOrder(run.output, {kStep + "Posting Security Drop message to " + longName, kStep + sending,
                                   "*  Resetting Drops to Zero..."});
        const std::vector<Posted> posted = PostedMessages(board, destination.kind);
        // Into a Hudson base shared with the users' board, the notice is first.
        ASSERT_FALSE(posted.empty());
        const Posted& report = posted.back();
        EXPECT_EQ(report.from, "ZEMOT 1.05");
        EXPECT_EQ(report.to, "Sysop Person");
        EXPECT_EQ(report.subject,
                  destination.kind == Kind::Netmail ? longName.substr(0, 30) : "User Security Modification");
        EXPECT_NE(report.text.find("\r" + longName + " had 4 drops.\r"), std::string::npos) << report.text;
    }
}

// crashmail exports the netmail of MAILPATH as the program stored it: no
// link and no renaming, the lower-case extension is the one it looks for.
// It keeps the lowest number, 1.msg, as its own high-water mark and never
// exports it, so the first report into an empty MAILPATH is 2.msg.
TEST(SysopReports, CrashmailExportsTheNetmailReportStraightFromMailPath) {
    if (!CrashmailInstalled()) GTEST_SKIP() << "crashmail is not installed";
    Board board;
    LayOutZapBoard(board, kDestinations[2]);
    board.Write("zemot/ZEMOT.DAT", DropDataBytes({{"John Doe", "", 2}, {"Mary Smith", "MS", 1}}));
    ASSERT_EQ(board.Run({"/Z"}).exitCode, 0);
    ASSERT_TRUE(board.Exists("Mail/2.msg"));
    ASSERT_FALSE(board.Exists("Mail/1.msg"));
    CrashmailSite site(board.root + "/crashmail",
                       {"NETMAIL \"NETMAIL\" 2:200/108.7 MSG \"" + board.Path("Mail") + "\""});
    const std::string output = site.Run("crashmail", "SCAN");
    EXPECT_NE(output.find("1 message exported"), std::string::npos) << output;
    const std::vector<PackedMessage> packets = site.Packets();
    ASSERT_EQ(packets.size(), 1u) << output;
    EXPECT_EQ(packets[0].fromName, "ZEMOT 1.05");
    EXPECT_EQ(packets[0].toName, "Sysop Person");
    EXPECT_EQ(packets[0].subject, "Carrier Drop Report!");
    EXPECT_EQ(packets[0].origNet, 100);
    EXPECT_EQ(packets[0].origNode, 2);
    EXPECT_NE(packets[0].text.find(kReportText), std::string::npos) << packets[0].text;
}

// The JAM base of the sysop holds the report as Debian's readers see it:
// crashmail's maintenance counts it, jamnntpd serves it as an article
// (through lower-case links, the only names it opens).
TEST(SysopReports, CrashmailAndJamnntpdReadTheReportInTheJamBase) {
    Board board;
    LayOutZapBoard(board, kDestinations[1]);
    // One caller: the text is then 367 bytes long, a length with no byte of
    // 0x80 or more, which Debian's amd64 crashmail misreads
    // (CrashmailReadsJamLength). Two zaps, two reports: Debian's amd64
    // jamnntpd 1.3 takes 16 bytes of .JDX for one index record where JAM's
    // records are 8 (two 8-byte longs), so of a base of n messages it lists
    // n/2 articles, messages 1, 3, 5..., and of a base of one message none;
    // of these two it shows the first as article 1.
    for (int zap = 0; zap < 2; ++zap) {
        board.Write("zemot/ZEMOT.DAT", DropDataBytes({{"Mary Smith", "MS", 1}}));
        ASSERT_EQ(board.Run({"/Z"}).exitCode, 0);
    }
    const JamBase written = ReadJamBase(board.Path("Jam/Sysop"));
    ASSERT_EQ(written.error, "");
    ASSERT_EQ(written.messages.size(), 2u);
    for (const JamMessage& report : written.messages)
        ASSERT_TRUE(CrashmailReadsJamLength(report.textLength)) << report.textLength;
    const std::string view = board.root + "/view";
    fs::create_directories(view);
    for (const char* extension : {".jhr", ".jdt", ".jdx", ".jlr"}) {
        std::string upper = extension;
        std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
        if (board.Exists("Jam/Sysop" + upper))
            fs::create_symlink(board.Path("Jam/Sysop" + upper), view + "/sysop" + extension);
    }

    // crashmail exports no message of the local type (the report is one),
    // but its maintenance reads every header of the area: the report's date
    // keeps it, and crashmail counts it.
    if (CrashmailInstalled() && access("/usr/bin/crashmaint", X_OK) == 0) {
        CrashmailSite site(board.root + "/crashmail",
                           {"AREA \"SYSOP\" 2:200/108.7 JAM \"" + view + "/sysop\"", "KEEPNUM 5"});
        const std::string output = site.Run("crashmaint", "SETTINGS " + site.root + "/crashmail.prefs MAINT VERBOSE");
        EXPECT_NE(output.find("Processing SYSOP...\n 0 messages deleted by number, 2 messages left"), std::string::npos)
            << output;
        EXPECT_EQ(ReadJamBase(board.Path("Jam/Sysop")).messages.size(), 2u);
    }

    if (access("/usr/sbin/jamnntpd", X_OK) != 0) GTEST_SKIP() << "jamnntpd is not installed";
    const std::string site = board.root + "/nntp";
    fs::create_directories(site);
    std::ofstream(site + "/groups") << "$SYSOP A 2:200/108.7 " << view << "/sysop\n";
    std::ofstream(site + "/allow") << "127.0.0.1 * -\n";
    std::ofstream(site + "/users") << "";
    const int port = 20000 + static_cast<int>(getpid() % 20000);
    const std::string portText = std::to_string(port);
    std::vector<std::string> argText{"/usr/sbin/jamnntpd", "-p", portText, "-g", site + "/groups", "-a",
                                     site + "/allow", "-u", site + "/users", "-x", "/etc/jamnntpd.xlat", "-l",
                                     site + "/log", "-noecholog"};
    std::vector<char*> argv;
    for (auto& entry : argText) argv.push_back(entry.data());
    argv.push_back(nullptr);
    pid_t server = 0;
    ASSERT_EQ(posix_spawn(&server, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    int connection = -1;
    for (int attempt = 0; attempt < 200 && connection < 0; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) connection = s;
        else close(s);
    }
    std::string answer;
    if (connection >= 0) {
        timeval timeout{5, 0};
        setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        const std::string commands = "GROUP SYSOP\r\nARTICLE 1\r\nQUIT\r\n";
        if (write(connection, commands.data(), commands.size()) == static_cast<ssize_t>(commands.size())) {
            char block[4096];
            ssize_t got;
            while ((got = read(connection, block, sizeof block)) > 0) answer.append(block, static_cast<size_t>(got));
        }
        close(connection);
    }
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    ASSERT_GE(connection, 0) << "jamnntpd did not listen";
    EXPECT_NE(answer.find("\r\n211 "), std::string::npos) << answer;
    EXPECT_NE(answer.find("\r\n220 1 "), std::string::npos) << answer;
    EXPECT_NE(answer.find("\r\nSubject: Carrier Drop Report!\r\n"), std::string::npos) << answer;
    EXPECT_NE(answer.find("\r\nX-JAM-From: ZEMOT 1.05\r\n"), std::string::npos) << answer;
    EXPECT_NE(answer.find("\r\nX-JAM-To: Sysop Person\r\n"), std::string::npos) << answer;
    EXPECT_NE(answer.find(" User Name/Handle                           Times Dropped"), std::string::npos) << answer;
    EXPECT_NE(answer.find("Mary Smith" + std::string(40, ' ') + "1"), std::string::npos) << answer;
}

}  // namespace
