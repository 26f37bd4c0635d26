/*
 * Feeds argument lists to ParseSwitches and checks what it leaves behind. The outcome is returned,
 * while the flags and the configuration name arrive in the globals runSwitches and settings, so
 * each case calls ResetRunState first to keep the previous one out of its result. One table holds
 * lists that are read to their end, the other mostly lists that a deciding argument cuts short.
 */
#include <gtest/gtest.h>

#include "run/switches.h"
#include "runtime/run_state.h"

namespace {

struct SwitchCase {
    std::vector<std::string> arguments;
    RunSwitches expected;
    // Rows that leave this out check that the default name stays in place.
    std::string configFileName = "ZEMOT.CFG";
};

// Takes pointers to members, so a row names just the flags it expects; the others keep their
// defaults and are compared too.
RunSwitches Flags(std::initializer_list<bool RunSwitches::*> set) {
    RunSwitches flags;
    for (auto flag : set) flags.*flag = true;
    return flags;
}

// Turns the flags into words so that a mismatch prints names. A flag that is not added here is not
// compared, so a new one needs its line.
std::string Describe(const RunSwitches& s) {
    std::string text;
    auto add = [&](bool on, const char* name) {
        if (on) text += std::string(name) + " ";
    };
    add(s.pauseAtExit, "pause");
    add(s.noScreenUpdate, "noscreen");
    add(s.noActivityLog, "nolog");
    add(s.scan, "scan");
    add(s.purge, "purge");
    add(s.view, "view");
    add(s.zap, "zap");
    add(s.helpMenu, "helpmenu");
    add(s.helpFile, "helpfile");
    return text;
}

}  // namespace

TEST(Switches, ArgumentListsAndTheFlagsTheyGive) {
    using R = RunSwitches;
    // The letter after /P or /S can change the meaning: /PAUSE still pauses but /PU purges, /SX is
    // still /S but /SC scans. /HLPTEXT has to match in full, as /HLPTEXTX falls back to the help
    // menu. Unknown letters and a bare / are ignored, not refused. After /C, surrounding blanks go
    // and a drive path is put in upper case.
    const SwitchCase cases[] = {
        {{}, Flags({})},
        {{"/P"}, Flags({&R::pauseAtExit})},
        {{"/PAUSE"}, Flags({&R::pauseAtExit})},
        {{"-p"}, Flags({&R::pauseAtExit})},
        {{"/PU"}, Flags({&R::purge})},
        {{"/purge"}, Flags({&R::purge})},
        {{"/S"}, Flags({&R::noScreenUpdate})},
        {{"/SX"}, Flags({&R::noScreenUpdate})},
        {{"/SC"}, Flags({&R::scan})},
        {{"/SCAN", "/PURGE"}, Flags({&R::scan, &R::purge})},
        {{"/L"}, Flags({&R::noActivityLog})},
        {{"/V"}, Flags({&R::view})},
        {{"/view"}, Flags({&R::view})},
        {{"/Z"}, Flags({&R::zap})},
        {{"/?"}, Flags({&R::helpMenu})},
        {{"/HELP"}, Flags({&R::helpMenu})},
        {{"/HLPTEXT"}, Flags({&R::helpFile})},
        {{"/hlptext"}, Flags({&R::helpFile})},
        {{"/HLPTEXTX"}, Flags({&R::helpMenu})},
        {{"/X"}, Flags({})},
        {{"/"}, Flags({})},
        {{"/P", "/L", "-s"}, Flags({&R::pauseAtExit, &R::noActivityLog, &R::noScreenUpdate})},
        {{"/Cd:\\cfg\\other.cfg", "/SCAN"}, Flags({&R::scan}), "D:\\CFG\\OTHER.CFG"},
        {{"/SCAN", "/C  D:\\CFG\\OTHER.CFG  "}, Flags({&R::scan}), "D:\\CFG\\OTHER.CFG"},
        {{"/CZEMOT.CFG"}, Flags({}), "ZEMOT.CFG"},
        {{"/Czemot.cfg"}, Flags({}), "ZEMOT.CFG"},
        {{"/C/srv/Bbs/zemot.cfg"}, Flags({}), "/srv/Bbs/zemot.cfg"},  // a host path keeps its case
        {{"/Cnode2/Other.cfg"}, Flags({}), "node2/Other.cfg"},
    };
    for (const SwitchCase& c : cases) {
        std::string joined;
        for (const auto& a : c.arguments) joined += a + " ";
        SCOPED_TRACE(joined);
        ResetRunState();
        EXPECT_EQ(ParseSwitches(c.arguments), SwitchOutcome::RunMode);
        EXPECT_EQ(Describe(runSwitches), Describe(c.expected));
        EXPECT_EQ(settings.configFileName, c.configFileName);
    }
}

// Reading stops at the argument that decides the run; what came before it is
// read, what follows it is not.
TEST(Switches, ABadArgumentOrNewScreensEndTheReading) {
    // The two flags show how far the reading got: in /P SCAN /L the pause is set but the log
    // switch is not, because SCAN without a slash ended it.
    struct OutcomeCase {
        std::vector<std::string> arguments;
        SwitchOutcome outcome;
        bool pauseAtExit;
        bool noActivityLog;
    };
    const OutcomeCase cases[] = {
        {{"/P", "SCAN", "/L"}, SwitchOutcome::BadArgument, true, false},
        {{""}, SwitchOutcome::BadArgument, false, false},
        {{"/L", "/N", "/P"}, SwitchOutcome::NewScreenFiles, false, true},
        {{"/n", "junk"}, SwitchOutcome::NewScreenFiles, false, false},
        {{"/P", "/L"}, SwitchOutcome::RunMode, true, true},
    };
    for (const OutcomeCase& c : cases) {
        ResetRunState();
        EXPECT_EQ(ParseSwitches(c.arguments), c.outcome);
        EXPECT_EQ(runSwitches.pauseAtExit, c.pauseAtExit);
        EXPECT_EQ(runSwitches.noActivityLog, c.noActivityLog);
    }
}
