// The crontab lines of the README and the man page, taken from those files
// and run as cron runs them: /bin/sh -c in cron's own environment, with no
// terminal, on a copy of the sample board. A run without its home says so
// and leaves the program's directory alone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "support/board_logs.h"
#include "support/scratch_directory.h"

namespace fs = std::filesystem;

namespace {

std::string SourceFile(const std::string& relative) {
    std::ifstream in(std::string(ZEMOT_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The README's crontab: the indented block under "Maintenance from cron".
std::vector<std::string> ReadmeCrontab() {
    std::vector<std::string> block;
    bool inSection = false;
    for (const std::string& line : Lines(SourceFile("README.md"))) {
        if (line.rfind("### ", 0) == 0) inSection = line == "### Maintenance from cron";
        if (!inSection) continue;
        if (line.rfind("    ", 0) == 0) block.push_back(line.substr(4));
        else if (!block.empty()) break;
    }
    return block;
}

// The man page's crontab: the example of its CRON section, unescaped.
std::vector<std::string> ManPageCrontab() {
    std::vector<std::string> block;
    bool inSection = false, inExample = false;
    for (std::string line : Lines(SourceFile("zemot.1"))) {
        if (line.rfind(".SH ", 0) == 0) inSection = line == ".SH CRON";
        if (!inSection) continue;
        if (line == ".EX") inExample = true;
        else if (line == ".EE") break;
        else if (inExample) {
            for (const auto& [escape, text] : std::vector<std::pair<std::string, std::string>>{
                     {"\\(aq", "'"}, {"\\(dq", "\""}, {"\\e", "\\"}, {"\\-", "-"}, {"\\&", ""}})
                for (size_t at; (at = line.find(escape)) != std::string::npos;) line.replace(at, escape.size(), text);
            block.push_back(line);
        }
    }
    return block;
}

struct Crontab {
    std::vector<std::pair<std::string, std::string>> environment;  // NAME=value lines
    std::vector<std::string> commands;                              // what follows the five time fields
};

Crontab ParseCrontab(const std::vector<std::string>& lines) {
    static const std::regex assignment(R"(^\s*([A-Za-z_][A-Za-z0-9_]*)\s*=\s*(.*)$)");
    static const std::regex job(R"(^\s*(\S+\s+){5}(.*)$)");
    Crontab crontab;
    for (const std::string& line : lines) {
        std::smatch match;
        if (line.empty() || line[0] == '#') continue;
        if (std::regex_match(line, match, assignment)) {
            std::string value = match[2];
            if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
                value = value.substr(1, value.size() - 2);
            crontab.environment.emplace_back(match[1], value);
        } else if (std::regex_match(line, match, job)) {
            crontab.commands.push_back(match[2]);
        }
    }
    return crontab;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
    return text;
}

// Runs the command as cron does: /bin/sh -c in a new session (no terminal),
// in the user's home, with only HOME, SHELL, PATH and LOGNAME and then the
// crontab's own variables; its output goes where cron would mail it from.
int RunAsCron(const std::string& command, const std::vector<std::pair<std::string, std::string>>& crontabEnvironment,
              const std::string& homeDirectory, const std::string& outputPath) {
    const passwd* user = getpwuid(getuid());
    std::vector<std::pair<std::string, std::string>> variables{
        {"HOME", homeDirectory}, {"SHELL", "/bin/sh"}, {"PATH", "/usr/bin:/bin"},
        {"LOGNAME", user ? user->pw_name : "root"}};
    for (const auto& [name, value] : crontabEnvironment) {
        bool replaced = false;
        for (auto& variable : variables)
            if (variable.first == name) variable.second = value, replaced = true;
        if (!replaced) variables.emplace_back(name, value);
    }
    std::vector<std::string> entries;
    for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        setsid();
        const int input = open("/dev/null", O_RDONLY);
        const int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (input < 0 || output < 0 || chdir(homeDirectory.c_str()) != 0) _exit(127);
        dup2(input, 0);
        dup2(output, 1);
        dup2(output, 2);
        execle("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr), envp.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A copy of the sample board (C: is its root) on which node 1 has just
// noticed John Doe's drop, with a drop limit that the one drop passes; and a
// directory in place of /usr/local/bin that holds only the program.
struct CronBoard {
    Board board;
    std::string bin, cronHome;

    CronBoard() {
        fs::copy(std::string(ZEMOT_SOURCE_DIR) + "/examples/board", board.root,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        board.Write("zemot/ZEMOT.CFG", board.Read("zemot/ZEMOT.CFG") + "MAXDROPS=0\r\n");
        board.environment["RA"] = "C:\\RA";
        board.environment["TASK"] = "1";
        bin = board.root + "/usr-local-bin";
        cronHome = board.root + "/cron-home";
        fs::create_directories(bin);
        fs::create_directories(cronHome);
        fs::create_symlink(ZEMOT_BINARY, bin + "/zemot");
    }
    // A text of the documentation on this board.
    std::string Here(const std::string& text) const {
        return Replaced(Replaced(text, "/usr/local/bin", bin), "/srv/bbs/c", board.root);
    }
};

void ExpectCrontabRunsTheMaintenance(const char* source, const std::vector<std::string>& lines) {
    SCOPED_TRACE(source);
    const Crontab crontab = ParseCrontab(lines);
    ASSERT_FALSE(crontab.commands.empty()) << "no crontab line found";
    CronBoard cron;
    Board& board = cron.board;
    ASSERT_EQ(board.Run({}).exitCode, 0);
    ASSERT_EQ(ReadDropData(board).size(), 1u);

    std::vector<std::pair<std::string, std::string>> environment;
    for (const auto& [name, value] : crontab.environment) environment.emplace_back(name, cron.Here(value));
    for (const std::string& documented : crontab.commands) {
        SCOPED_TRACE(documented);
        const std::string output = board.root + "/cron-output";
        EXPECT_EQ(RunAsCron(cron.Here(documented), environment, cron.cronHome, output), 0);
        const std::string maintenance = board.Read("zemot/maint.txt");
        EXPECT_NE(maintenance.find("Reading ZEMOT Config: " + board.home + "/ZEMOT.CFG\n"), std::string::npos)
            << maintenance << board.Read("cron-output");
        EXPECT_EQ(maintenance.find("not found, or corrupt"), std::string::npos) << maintenance;
        EXPECT_EQ(EntriesOf(cron.bin), std::set<std::string>{"zemot"});
        if (documented.find(" /SCAN") != std::string::npos) {
            const std::vector<UserDropRecord> users = ReadUserDrops(board);
            ASSERT_EQ(users.size(), 1u);
            EXPECT_EQ(users[0].drops, 0) << "the scan did not treat the caller\n" << maintenance;
        }
        if (documented.find(" /Z") != std::string::npos) {
            EXPECT_TRUE(ReadDropData(board).empty()) << "the zap did not run\n" << maintenance;
        }
    }
}

}  // namespace

TEST(Cron, TheReadmesCrontabRunsTheMaintenance) { ExpectCrontabRunsTheMaintenance("README.md", ReadmeCrontab()); }

TEST(Cron, TheManPagesCrontabRunsTheMaintenance) { ExpectCrontabRunsTheMaintenance("zemot.1", ManPageCrontab()); }

// The documented line without ZEMOT_HOME: the program's directory is then
// the home; it holds no ZEMOT.CFG, so the run says which variable is missing
// and writes nothing there (not even its activity log).
TEST(Cron, WithoutItsHomeTheRunSaysSoAndWritesNothingThere) {
    const Crontab crontab = ParseCrontab(ReadmeCrontab());
    ASSERT_FALSE(crontab.commands.empty());
    CronBoard cron;
    std::vector<std::pair<std::string, std::string>> environment;
    for (const auto& [name, value] : crontab.environment) environment.emplace_back(name, cron.Here(value));
    const std::string withoutHome = std::regex_replace(crontab.commands[0], std::regex(R"(ZEMOT_HOME=\S+ )"), "");
    ASSERT_NE(withoutHome, crontab.commands[0]);
    struct Case {
        std::string command;
        std::string message;  // what ends the run, before the cause line
    };
    const Case cases[] = {
        {withoutHome, "!  " + cron.bin + "/ZEMOT.CFG not found, or corrupt...\n"},
        {Replaced(withoutHome, "RA='C:\\RA' ", ""), "\a!  RA Enviornment variable not set\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        fs::remove(cron.board.Path("zemot/maint.txt"));
        EXPECT_EQ(RunAsCron(cron.Here(c.command), environment, cron.cronHome, cron.board.root + "/cron-output"), 0);
        const std::string maintenance = cron.board.Read("zemot/maint.txt");
        const std::string cause = "?  ZEMOT_HOME is not set, and the program's directory holds no ZEMOT.CFG: " +
                                  cron.bin + "/ZEMOT.CFG\n";
        EXPECT_NE(maintenance.find(c.message + cause), std::string::npos) << maintenance;
        EXPECT_EQ(EntriesOf(cron.bin), std::set<std::string>{"zemot"});
    }
    // The sysop's check says the same.
    const std::string output = cron.board.root + "/cron-output";
    EXPECT_EQ(RunAsCron("zemot --check", environment, cron.cronHome, output), 1);
    EXPECT_NE(cron.board.Read("cron-output").find("!  ZEMOT_HOME is not set, and the program's directory holds no "
                                                  "ZEMOT.CFG: " + cron.bin + "/ZEMOT.CFG\n"),
              std::string::npos)
        << cron.board.Read("cron-output");
}
