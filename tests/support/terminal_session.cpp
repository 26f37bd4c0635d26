/*
 * Drives a program inside a private tmux server and looks at it from outside. The constructor
 * writes a shell script that runs the program and leaves its exit code and the terminal modes in
 * files under the board's root. Screen text, keys and pane details go through separate tmux
 * commands that find the server by its socket name, while the exit and mode checks read the files.
 * The destructor ends the server, and with it the session.
 */
#include "support/terminal_session.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// Makes one shell word of the text. A single quote closes the quoting, is added escaped, and opens
// it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}

// A command that cannot be started gives an empty string, just like one that prints nothing.
std::string Capture(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
    return output;
}

void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

}  // namespace

bool TerminalSession::Available() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

TerminalSession::TerminalSession(const Board& board, const std::vector<std::string>& arguments) {
    // A server of its own for each session: one named after the object's
    // address could be the server an earlier session at the same address was
    // still shutting down ("server exited unexpectedly").
    static std::atomic<unsigned> sessions{0};
    socket_ = "zemot-test-" + std::to_string(getpid()) + "-" + std::to_string(++sessions);
    exitFile_ = board.root + "/.exit-code";
    modeBefore_ = board.root + "/.mode-before";
    modeAfter_ = board.root + "/.mode-after";
    // The shell outlives a signal sent to the program (its children get the
    // default handling back), and notes the terminal's mode around the run.
    std::string command = "trap : INT QUIT TERM HUP; stty -g > " + Quote(modeBefore_) + "; cd " +
                          Quote(board.work) + " && env -i PATH=\"$PATH\" TERM=\"$TERM\"";
    // env -i starts from an empty environment, so besides PATH and TERM the program gets what the
    // board sets.
    for (const auto& [key, value] : board.environment) command += " " + key + "=" + Quote(value);
    command += " " + Quote(ZEMOT_BINARY);
    for (const auto& argument : arguments) command += " " + Quote(argument);
    // The exit code is saved first because stty would overwrite $?. The exit file comes last, so
    // once it holds a code the mode file is complete. The sleep keeps the pane open for a while,
    // so the final screen can still be captured.
    command += "; code=$?; stty -g > " + Quote(modeAfter_) + "; echo $code > " + Quote(exitFile_) + "; sleep 2";
    std::string script = board.root + "/.session.sh";
    // The temporary stream closes at the end of this statement, so the script is complete before
    // tmux starts the shell.
    std::ofstream(script) << command << "\n";
    std::system(("tmux -L " + socket_ + " -f /dev/null new-session -d -x 80 -y 25 'sh " + script + "'").c_str());
}

TerminalSession::~TerminalSession() {
    std::system(("tmux -L " + socket_ + " kill-server >/dev/null 2>&1").c_str());
}

std::string TerminalSession::Screen() const {
    return Capture("tmux -L " + socket_ + " capture-pane -p 2>/dev/null");
}

std::string TerminalSession::StyledScreen() const {
    return Capture("tmux -L " + socket_ + " capture-pane -p -e 2>/dev/null");
}

std::vector<std::string> TerminalSession::Rows() const {
    std::vector<std::string> rows;
    std::istringstream in(Screen());
    for (std::string row; std::getline(in, row);) rows.push_back(row);
    return rows;
}

bool TerminalSession::WaitForText(const std::string& text, int limitMs) const {
    // Looks before it pauses, so a limit of 0 still checks once and 100 checks three times. The
    // time tmux itself takes is not counted.
    for (int waited = 0; waited <= limitMs; waited += 50) {
        if (Screen().find(text) != std::string::npos) return true;
        Pause();
    }
    return false;
}

void TerminalSession::SendKeys(const std::string& literalKeys) const {
    // With -l tmux types the characters as they are; "Enter" arrives as five letters, not as the
    // key.
    std::system(("tmux -L " + socket_ + " send-keys -l " + Quote(literalKeys)).c_str());
}

void TerminalSession::SendNamedKey(const std::string& keyName) const {
    std::system(("tmux -L " + socket_ + " send-keys " + Quote(keyName)).c_str());
}

bool TerminalSession::ModeKeptAfterExit() const {
    std::string before, after;
    std::ifstream(modeBefore_) >> before;
    std::ifstream(modeAfter_) >> after;
    // An empty first mode means nothing was recorded, and two missing files must not pass as
    // equal.
    return !before.empty() && before == after;
}

std::string TerminalSession::ScrollRegion() const {
    // tmux ends its answer with a newline, which is removed so that the result can be compared
    // whole.
    std::string region = Capture("tmux -L " + socket_ + " display -p '#{scroll_region_upper},#{scroll_region_lower}'");
    while (!region.empty() && region.back() == '\n') region.pop_back();
    return region;
}

std::string TerminalSession::PaneTitle() const {
    std::string title = Capture("tmux -L " + socket_ + " display -p '#{pane_title}'");
    while (!title.empty() && title.back() == '\n') title.pop_back();
    return title;
}

int TerminalSession::WaitForExit(int limitMs) const {
    for (int waited = 0; waited <= limitMs; waited += 50) {
        std::ifstream in(exitFile_);
        int code = -1;
        // The shell creates the file before echo fills it; reading a number fails on the empty
        // file, and the loop tries again.
        if (in >> code) return code;
        Pause();
    }
    return -1;
}
