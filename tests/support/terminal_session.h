// A run of the real binary in a real terminal emulator (tmux), for screens
// that a sysop sees interactively.
#pragma once

#include <string>
#include <vector>

#include "support/board_fixture.h"

class TerminalSession {
public:
    // Starts build/zemot with the board's environment in an 80x25 terminal.
    TerminalSession(const Board& board, const std::vector<std::string>& arguments);
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    static bool Available();  // tmux is installed

    std::string Screen() const;  // the visible rows, one per line
    std::vector<std::string> Rows() const;
    // The visible rows with their colours as SGR sequences (capture-pane -e).
    std::string StyledScreen() const;
    // Polls the screen until the text shows, at most `limitMs`.
    bool WaitForText(const std::string& text, int limitMs) const;
    void SendKeys(const std::string& literalKeys) const;
    // A key by its tmux name, for example "C-c".
    void SendNamedKey(const std::string& keyName) const;
    // Waits for the program to end, at most `limitMs`; its exit code or -1.
    int WaitForExit(int limitMs) const;
    // After the exit: the terminal's mode (stty) is the one it had before.
    bool ModeKeptAfterExit() const;
    // The scroll region as "upper,lower", rows counted from 0.
    std::string ScrollRegion() const;
    // The title the program's output gave the pane (tmux's pane_title).
    std::string PaneTitle() const;

private:
    std::string socket_;
    std::string exitFile_;
    std::string modeBefore_, modeAfter_;
};
