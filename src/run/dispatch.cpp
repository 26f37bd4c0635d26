/*
 * Takes a run from the command line to the one mode it carries out. Main answers the options that
 * begin with "--" first, then sets up the run state and the console, finds the program's
 * directory, reads the environment and parses the switches. The flags left in runSwitches choose
 * the mode, and a run without a mode flag goes to RunNormal. Each mode reads the configuration
 * itself, after the switches, because /C may have named another file.
 */
#include "run/dispatch.h"

#include <string>
#include <vector>

#include "console/console.h"
#include "drops/drop_data.h"
#include "drops/excessive_drop_scan.h"
#include "drops/purge.h"
#include "drops/record_viewer.h"
#include "help/help.h"
#include "notices/sysop_reports.h"
#include "platform/dos_files.h"
#include "platform/host_process.h"
#include "run/check.h"
#include "platform/terminal.h"
#include "run/normal_run.h"
#include "run/switches.h"
#include "run/usage.h"
#include "runtime/activity_log.h"
#include "runtime/configuration.h"
#include "runtime/environment.h"
#include "runtime/run_end.h"
#include "runtime/run_halt.h"
#include "runtime/run_state.h"
#include "screens/screen_files.h"

namespace {

// Shown by the banner and by --version. The header of a new activity log spells the number out
// itself, so a change here has to be made there too.
const char* const kVersion = "1.05";
const char* const kBuildStamp = "27-Jan-1996 at 09:38:14 am";
constexpr int kExitUnknownOption = 2;
// The banner fills rows 1 to 4, so the window for the run's own output starts just below it.
constexpr int kWindowTop = 5;
constexpr int kWindowBottom = 25;

void ShowBanner() {
    using namespace console;
    ClearScreen();
    SetColor(kLightCyan);
    Write("ZEMOT - ");
    SetColor(kCyan);
    Write("Zemotica");
    SetColor(kLightCyan);
    Write(" - Version ");
    SetColor(kWhite);
    WriteLine(kVersion);
    SetColor(kCyan);
    WriteLine("Carrier drop watch for RemoteAccess boards - written by the ZEMOT team");
    SetColor(kLightCyan);
    Write("Compiled: ");
    SetColor(kWhite);
    WriteLine(kBuildStamp);
    SetColor(kLightRed);
    // The rule is 3 + 73 + 3 = 79 characters, one short of the 80 columns, so it does not wrap
    // into another row.
    WriteLine("\xAE\xC4\xC4" + std::string(73, '\xCD') + "\xC4\xC4\xAF");
}

// The options that begin with "--", as a Linux user types them, before
// anything else (no banner, no RA, no file): --help and --version print
// their text and exit 0; one the program does not know is named on standard
// error and ends the run with status 2, having done nothing.
void AnswerHostOptions(int argc, char** argv) {
    // All arguments are looked through for an unknown option before any is answered: --help
    // followed by an unknown option ends with status 2, not with the help text.
    for (int at = 1; at < argc; ++at) {
        const std::string argument = argv[at];
        if (argument.rfind("--", 0) == 0 && !IsKnownLongOption(argument)) {
            platform::WriteErrorOutput("zemot: unknown option " + argument + " (zemot --help lists the options)\n");
            platform::EndProcess(kExitUnknownOption);
        }
    }
    // If both --help and --version are given, the one that stands first is answered.
    for (int at = 1; at < argc; ++at) {
        const std::string argument = argv[at];
        if (argument == "--help") {
            platform::WriteOutput(UsageText());
            platform::EndProcess(0);
        }
        if (argument == "--version") {
            platform::WriteOutput(std::string("ZEMOT ") + kVersion + "\n");
            platform::EndProcess(0);
        }
    }
}

// The arguments of --check, wherever it stands: the others (a /C among them).
bool CheckAsked(int argc, char** argv, std::vector<std::string>& others) {
    bool asked = false;
    for (int at = 1; at < argc; ++at) {
        if (std::string(argv[at]) == "--check") asked = true;
        else others.push_back(argv[at]);
    }
    return asked;
}

[[noreturn]] void RunZapMode() {
    ReadConfigurationAndLog();
    // The report is deleted whether or not it could be posted. Only a failed posting stops the
    // zap; with ZAPMSG off, or when WriteZapReport returns false, the data is zapped without a
    // message.
    if (settings.zapMsg && WriteZapReport()) {
        const bool reported = PostCarrierDropReport();
        DeleteZapReport();
        // The failure is reported above; the drops stay for the next zap.
        if (!reported) HaltRun(kExitReportNotSaved);
    }
    ZapDropData();
}

}  // namespace

void Main(int argc, char** argv) {
    AnswerHostOptions(argc, argv);
    ResetRunState();
    platform::KeepDirectoriesForRun();
    console::Initialize();
    console::SetEndOfInputHandler([] { ExitRun(); });
    // Has to come before the banner and the test for RA, since the check must also work where RA
    // is not set.
    if (std::vector<std::string> others; CheckAsked(argc, argv, others)) RunCheck(others, argv[0]);
    ShowBanner();
    console::SetWindow(1, kWindowTop, 80, kWindowBottom);
    console::SetColor(console::kCyan);
    // Needed before ReadEnvironment fails or succeeds, as the default paths of the log and the
    // configuration are built from it.
    programDir = platform::ProgramDirectory(argc > 0 ? argv[0] : nullptr);

    if (!ReadEnvironment()) {
        console::SetColor(console::kLightRed);
        console::WriteLine("\a!  RA Enviornment variable not set");
        // Without its home the run logs nothing into the program's directory.
        if (ProgramDirIsNoHome()) ShowCause(NoHomeCause());
        else LogActivity("RA Enviornment not set!");
        console::RestoreNormalColor();
        ExitRun();
    }

    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    // A question mark anywhere in the first argument asks for help, even without the leading - or
    // / that ParseSwitches insists on. The switches are not parsed yet, so a /C further on has no
    // effect here.
    if (!arguments.empty() && arguments[0].find('?') != std::string::npos) {
        ReadConfigurationAndLog();
        ShowHelpMenu();
    }
    // The first two cases have no break and rely on HaltRun and ExitRun not returning; otherwise a
    // bad argument would go on to rewrite the screen files.
    switch (ParseSwitches(arguments)) {
        case SwitchOutcome::BadArgument:
            console::SetColor(console::kLightRed);
            console::WriteLine("You must proceed commands with a - or /");
            HaltRun();
        case SwitchOutcome::NewScreenFiles:
            ReadConfiguration();
            RefreshScreenFiles(kScreensNew);
            ExitRun();
        case SwitchOutcome::RunMode: break;
    }

    // The order of these tests is the precedence when several modes are asked for: /PU with /SC
    // scans and does not purge.
    if (runSwitches.helpMenu) {
        ReadConfigurationAndLog();
        ShowHelpMenu();
    }
    if (runSwitches.helpFile) {
        ReadConfigurationAndLog();
        WriteHelpFile();
    }
    if (runSwitches.scan) {
        ReadConfigurationAndLog();
        // Tests a setting that the configuration fills in, so it must follow the read.
        CheckUserFilePath();
        ScanExcessiveDrops();
        ExitRun();
    }
    if (runSwitches.purge) {
        ReadConfigurationAndLog();
        CheckUserFilePath();
        PurgeUserDropFile();
        ExitRun();
    }
    if (runSwitches.view) {
        ReadConfigurationAndLog();
        ViewUserDropFile();
        ExitRun();
    }
    if (runSwitches.zap) RunZapMode();
    RunNormal();
}
