// Symbolic links that a second account plants in board directories that
// everyone may write, at every name the program writes or reads into a
// message, through the program: nothing is written, made, cut or read
// through them, and each refused open is reported as access denied (5).
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "support/board_logs.h"
#include "support/jam_base_reader.h"
#include "support/scratch_directory.h"

namespace fs = std::filesystem;

namespace {

const std::string kSecret = "ROOT-ONLY-SECRET-6c1f";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs a shell command line as the account nobody; true when it succeeded.
bool RunAsNobody(const std::string& commandLine) {
    const pid_t child = fork();
    if (child == 0) {
        execl("/usr/bin/setpriv", "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "/bin/sh",
              "-c", commandLine.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// What nobody does to a name in a directory it may write: moves the file or
// directory there away (root's or not, the directory allows it) and puts a
// link of its own in its place.
void PlantLink(const std::string& target, const std::string& at) {
    ASSERT_TRUE(RunAsNobody("{ ! [ -e " + Quoted(at) + " ] || mv " + Quoted(at) + " " + Quoted(at + ".moved") +
                            "; } && ln -s " + Quoted(target) + " " + Quoted(at)))
        << at;
    struct stat st;
    ASSERT_EQ(lstat(at.c_str(), &st), 0);
    ASSERT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(st.st_uid, getpwnam("nobody")->pw_uid);
}

// A directory of root's that no one else may read, with a file of root's in
// it, and what it holds, to tell that nothing in it changed.
class Victim {
public:
    Victim() {
        char pattern[] = "/tmp/zemot-victim-XXXXXX";
        directory = mkdtemp(pattern);
        file = directory + "/secret";
        std::ofstream(file, std::ios::binary) << kSecret << "\r\n";
        chmod(file.c_str(), 0600);
        absent = directory + "/absent";
        copy = directory + "/copy";
    }
    ~Victim() { fs::remove_all(directory); }
    Victim(const Victim&) = delete;
    Victim& operator=(const Victim&) = delete;

    // A root-only copy of a board directory, for a link to point at.
    void CopyOf(const std::string& boardDirectory) {
        fs::copy(boardDirectory, copy, fs::copy_options::recursive);
        chmod(copy.c_str(), 0700);
    }
    void TakeSnapshot() { before_ = Snapshot(); }
    // Every file has its bytes and mode, and nothing new is there.
    bool Untouched() const {
        const std::map<std::string, std::string> now = Snapshot();
        EXPECT_EQ(now, before_);
        return now == before_;
    }

    std::string directory, file, absent, copy;

private:
    std::map<std::string, std::string> Snapshot() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(directory)) {
            struct stat st;
            lstat(entry.path().c_str(), &st);
            files[entry.path().string()] = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + " " +
                                           (entry.is_regular_file() ? FileText(entry.path()) : std::string());
        }
        return files;
    }
    std::map<std::string, std::string> before_;
};

// Every directory of the board may be written by everyone (not sticky).
void OpenEveryDirectory(const Board& board) {
    chmod(board.root.c_str(), 0777);
    for (const auto& entry : fs::recursive_directory_iterator(board.root))
        if (entry.is_directory() && !entry.is_symlink()) chmod(entry.path().c_str(), 0777);
}

// No file of the board holds the victim's text.
bool SecretInNoBoardFile(const Board& board) {
    bool none = true;
    for (const auto& entry : fs::recursive_directory_iterator(board.root)) {
        if (entry.is_symlink() || !entry.is_regular_file()) continue;
        if (!Contains(FileText(entry.path()), kSecret)) continue;
        ADD_FAILURE() << "the victim's text is in " << entry.path();
        none = false;
    }
    return none;
}

void LayOutCaller(Board& board, const std::vector<std::string>& extraConfig) {
    std::vector<std::string> config{"SYSOPNAME=Sysop Person", "SYSTEM=The Sample Board", "DOSCREEN",
                                    "SCREENFILE=C:\\SCREENS\\DROPS"};
    config.insert(config.end(), extraConfig.begin(), extraConfig.end());
    LayOutNormalBoard(board, {{"John Doe", ""}}, {{"John Doe", ""}}, config);
    WriteNodeLog(board, 1, NormalCall("John Doe", {"Lost carrier"}));
    board.Write("zemot/ZMTMSG.0", "Hello @F,\r\nyou dropped carrier.\r\n");
    fs::create_directories(board.Path("SCREENS"));
}

void LayOutHudsonNotice(Board& board) {
    LayOutCaller(board, {"USERBASETYPE=H", "USERBOARD=1", "USERMSGBASE=C:\\HUDSON"});
    // A base that has a message already, so that each of its files is there.
    ASSERT_EQ(board.Run({}).exitCode, 0);
    fs::remove(board.Path("zemot/ZEMOT.DAT"));
    fs::remove(board.Path("zemot/ZEMOT.USR"));
    fs::remove(board.Path("zemot/ZEMOT.LOG"));
    fs::remove(board.Path("zemot/ZMTCALL.DAT"));
}

void LayOutNewHudsonNotice(Board& board) {
    LayOutCaller(board, {"USERBASETYPE=H", "USERBOARD=1", "USERMSGBASE=C:\\HUDSON"});
    fs::create_directories(board.Path("HUDSON"));
}

void LayOutJamNotice(Board& board) {
    LayOutCaller(board, {"USERBASETYPE=J", "USERBOARD=1", "USERMSGBASE=C:\\JAM\\NOTICES"});
    fs::create_directories(board.Path("JAM"));
    WriteEmptyJamBase(board.Path("JAM/NOTICES"), 1);
}

void LayOutZapReport(Board& board) {
    LayOutNormalBoard(board, {}, {},
                      {"ZAPMSG", "SYSOPNAME=Sysop Person", "NET", "NODE=1:100/2.3", "MAILPATH=C:\\Mail",
                       "SYSOPBASETYPE=H", "SYSOPMSGBOARD=2", "SYSOPMSGBASE=C:\\Hudson"});
    board.Write("zemot/ZEMOT.DAT", DropDataBytes({{"John Doe", "", 2}, {"Mary Smith", "MS", 1}}));
    fs::create_directories(board.Path("Mail"));
}

void LayOutScan(Board& board) {
    LayOutNormalBoard(board, {{"John Doe", ""}}, {},
                      {"SYSOPNAME=Sysop Person", "MAXDROPS=3", "DROPSEC=5", "USERBASETYPE=H", "USERBOARD=1",
                       "USERMSGBASE=C:\\MSGBASE", "SYSOPBASETYPE=H", "SYSOPMSGBOARD=2",
                       "SYSOPMSGBASE=C:\\MSGBASE"});
    board.Write("zemot/ZEMOT.USR", UsrHeader() + UsrRecord("John Doe", 4));
    board.Write("zemot/SECDOWN.0", "Access lowered.\r\n");
    board.Write("zemot/DROP.RPT", "@U had @C drops.\r\n");
}

void LayOutPurge(Board& board) {
    board.WriteConfig({"USERFILE=C:\\MSGBASE\\USERS.BBS"});
    board.Write("zemot/ZEMOT.USR", UsrHeader() + UsrRecord("A", 0) + UsrRecord("B", 2));
}

void LayOutScreens(Board& board) { LayOutCaller(board, {"USERBASETYPE=H", "USERBOARD=1", "USERMSGBASE=C:\\HUDSON"}); }

void LayOutHelp(Board& board) { board.WriteConfig({"SYSOPNAME=Sysop Person"}); }

struct PlantedName {
    std::string path;  // relative to the board's root; ending in "/" for a directory
    // The program opens the name, so that the refusal shows as error 5; where
    // it does not (a message number already taken is skipped, a netmail
    // directory that takes no work file fails the save), nothing shows it.
    bool opened = true;
};

struct PlantedRun {
    const char* what;
    std::function<void(Board&)> layOut;
    std::vector<std::string> arguments;
    std::vector<PlantedName> names;
};

const PlantedRun kRuns[] = {
    {"notice into Hudson",
     LayOutHudsonNotice,
     {},
     {{"zemot/ZEMOT.LOG"}, {"zemot/ZEMOT.DAT"}, {"zemot/ZEMOT.USR"}, {"zemot/ZMTCALL.DAT"}, {"zemot/ZMTMSG.0"}, {"HUDSON/MSGINFO.BBS"},
      {"HUDSON/MSGIDX.BBS"}, {"HUDSON/MSGTOIDX.BBS"}, {"HUDSON/MSGHDR.BBS"}, {"HUDSON/MSGTXT.BBS"}, {"HUDSON/"},
      {"SCREENS/DROPS.ANS"}, {"SCREENS/DROPS.ASC"}, {"SCREENS/"}, {"zemot/"}}},
    // A link to a file makes the base look partly there, and the program
    // leaves it alone without opening anything; a link to no file is
    // refused when the base is made, and the base's failure is reported
    // with what the check of the base then finds.
    {"notice into a new Hudson base",
     LayOutNewHudsonNotice,
     {},
     {{"HUDSON/MSGINFO.BBS", false}, {"HUDSON/MSGIDX.BBS", false}, {"HUDSON/MSGTOIDX.BBS", false},
      {"HUDSON/MSGHDR.BBS", false}, {"HUDSON/MSGTXT.BBS", false}}},
    {"notice into JAM", LayOutJamNotice, {}, {{"JAM/NOTICES.JHR"}, {"JAM/NOTICES.JDT"}, {"JAM/NOTICES.JDX"}, {"JAM/"}}},
    {"/Z with ZAPMSG as netmail",
     LayOutZapReport,
     {"/Z"},
     {{"zemot/ZMTATA.$$$"}, {"Mail/1.msg", false}, {"Mail/", false}}},
    {"/SCAN", LayOutScan, {"/SCAN"}, {{"zemot/SECDOWN.0"}, {"zemot/DROP.RPT"}}},
    {"/HLPTEXT", LayOutHelp, {"/HLPTEXT"}, {{"work/ZEMOT.HLP"}}},
    {"/N", LayOutScreens, {"/N"}, {{"SCREENS/DROPS.ANS"}, {"SCREENS/DROPS.ASC"}, {"SCREENS/"}}},
    {"/PURGE", LayOutPurge, {"/PURGE"}, {{"zemot/ZMTUSR.$$$"}, {"zemot/ZEMOT.USR"}}},
};

bool CanPlantAsNobody() { return geteuid() == 0 && getpwnam("nobody") && getgrnam("nogroup"); }

}  // namespace

TEST(PlantedLinksRun, NoRunWritesOrReadsThroughAnotherAccountsLink) {
    if (!CanPlantAsNobody()) GTEST_SKIP() << "needs root and the account nobody";
    int tried = 0, held = 0;
    for (const PlantedRun& run : kRuns) {
        for (const PlantedName& planted : run.names) {
            const std::string& name = planted.path;
            for (bool toExisting : {true, false}) {
                SCOPED_TRACE(std::string(run.what) + ": " + name + (toExisting ? " to root's file" : " to no file"));
                Victim victim;
                Board board;
                run.layOut(board);
                const bool directory = name.back() == '/';
                const std::string at = board.Path(directory ? name.substr(0, name.size() - 1) : name);
                fs::create_directories(fs::path(at).parent_path());
                if (directory) fs::create_directories(at);
                OpenEveryDirectory(board);
                // A directory link leads to a root-only copy of what the
                // directory held, where the program would find its files.
                if (directory && toExisting) victim.CopyOf(at);
                const std::string target =
                    !toExisting ? victim.absent : directory ? victim.copy : victim.file;
                victim.TakeSnapshot();
                PlantLink(target, at);
                const RunResult result = board.Run(run.arguments);
                ++tried;
                const bool untouched = victim.Untouched();
                const bool nothingMade = !fs::exists(victim.absent);
                EXPECT_TRUE(nothingMade);
                const bool unread = SecretInNoBoardFile(board);
                // A name that the program opens reports the refusal as it
                // reports any access denied.
                const std::string log = FileText(board.Path("zemot/ZEMOT.LOG"));
                const bool refused = Contains(result.output, "I/O error 5 ") ||
                                     Contains(result.output, "DOS error 5 (access denied)") ||
                                     Contains(result.output, "Error: 5 at ") ||
                                     Contains(log, "DOS error 5 (access denied)");
                if (toExisting && planted.opened) {
                    EXPECT_TRUE(refused) << result.output;
                }
                if (untouched && nothingMade && unread) ++held;
            }
        }
    }
    std::printf("planted links: %d links x names tried, %d held\n", tried, held);
}

// The chain of a planted log: ZEMOT.LOG linked by nobody to a script that
// root runs, and a caller whose name is a command. The script keeps its
// bytes and runs what it ran before.
TEST(PlantedLinksRun, ALogLinkedToRootsScriptLeavesTheScriptAsItWas) {
    if (!CanPlantAsNobody()) GTEST_SKIP() << "needs root and the account nobody";
    Victim victim;
    const std::string script = victim.directory + "/nightly.sh";
    std::ofstream(script, std::ios::binary) << "#!/bin/sh\necho nightly run\n";
    chmod(script.c_str(), 0700);
    victim.TakeSnapshot();
    Board board;
    const std::string caller = "Zed $(id) Q";
    LayOutNormalBoard(board, {{caller, ""}}, {{caller, ""}},
                      {"SYSOPNAME=Sysop Person", "USERBASETYPE=H", "USERBOARD=1", "USERMSGBASE=C:\\HUDSON"});
    WriteNodeLog(board, 1, NormalCall(caller, {"Lost carrier"}));
    board.Write("zemot/ZMTMSG.0", "Hello @F\r\n");
    OpenEveryDirectory(board);
    PlantLink(script, board.Path("zemot/ZEMOT.LOG"));
    const RunResult run = board.Run({});
    EXPECT_EQ(run.exitCode, 5) << run.output;
    EXPECT_TRUE(Contains(run.output, "I/O error 5 opening " + board.home + "/ZEMOT.LOG")) << run.output;
    EXPECT_TRUE(victim.Untouched());
    FILE* ran = popen(script.c_str(), "r");
    ASSERT_NE(ran, nullptr);
    char output[256] = {};
    const size_t got = fread(output, 1, sizeof output - 1, ran);
    EXPECT_EQ(pclose(ran), 0);
    EXPECT_EQ(std::string(output, got), "nightly run\n");
}

// The sysop's own links: ZEMOT.LOG linked by root to a log elsewhere, and
// the base directory linked by root to where the bases are.
TEST(PlantedLinksRun, TheSysopsOwnLinksKeepWorking) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to own the links as the board's owner";
    Board board;
    LayOutNormalBoard(board, {{"John Doe", ""}}, {{"John Doe", ""}},
                      {"SYSOPNAME=Sysop Person", "USERBASETYPE=H", "USERBOARD=1", "USERMSGBASE=C:\\HUDSON"});
    WriteNodeLog(board, 1, NormalCall("John Doe", {"Lost carrier"}));
    board.Write("zemot/ZMTMSG.0", "Hello @F\r\n");
    board.Write("var/log/zemot.log", "earlier entries\r\n");
    fs::create_directories(board.Path("bases/HUDSON"));
    fs::create_symlink(board.Path("var/log/zemot.log"), board.Path("zemot/ZEMOT.LOG"));
    fs::create_symlink("bases/HUDSON", board.Path("HUDSON"));
    OpenEveryDirectory(board);
    const RunResult run = board.Run({});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(fs::is_symlink(board.Path("zemot/ZEMOT.LOG")));
    const std::string log = board.Read("var/log/zemot.log");
    EXPECT_EQ(log.rfind("earlier entries\r\n", 0), 0u);
    EXPECT_TRUE(Contains(log, " : Message Saved OK!\r\n")) << log;
    EXPECT_TRUE(fs::exists(board.Path("bases/HUDSON/MSGTXT.BBS")));
}
