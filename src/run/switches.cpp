/*
 * Turns the arguments into flags in runSwitches and, for /C, into the configuration's file name.
 * Letters count in either case, and unknown ones are passed over.
 */
#include "run/switches.h"

#include "base/dos_path.h"
#include "base/text.h"
#include "runtime/run_state.h"

namespace {
constexpr size_t kMaxArgumentLength = 255;

// The file named by /C: upper-cased when it is the default name or a DOS
// path; a host path keeps its case, which is part of its names.
std::string ConfigurationName(const std::string& argument) {
    // The caller has made sure of two characters, so substr(2) is valid; a bare /C gives an empty
    // name.
    const std::string name = TrimBlanks(Cut(argument, kMaxArgumentLength).substr(2));
    const std::string upper = DosUpperCase(name);
    // ConfigurationPath compares with this exact spelling, so /Czemot.cfg must come out in
    // capitals.
    return upper == "ZEMOT.CFG" ? upper : PathInCapitals(name);
}
}

SwitchOutcome ParseSwitches(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        const std::string word = Cut(DosUpperCase(argument), kMaxArgumentLength);
        if (word.empty() || (word[0] != '/' && word[0] != '-')) return SwitchOutcome::BadArgument;
        if (word.size() < 2) continue;
        // The zero stands for no third character: /PU purges, while /P and /PX pause.
        const char third = word.size() > 2 ? word[2] : '\0';
        switch (word[1]) {
            case 'P':
                if (third == 'U') runSwitches.purge = true;
                else runSwitches.pauseAtExit = true;
                break;
            case 'S':
                if (third == 'C') runSwitches.scan = true;
                else runSwitches.noScreenUpdate = true;
                break;
            case 'L': runSwitches.noActivityLog = true; break;
            case 'V': runSwitches.view = true; break;
            case 'Z': runSwitches.zap = true; break;
            case '?': runSwitches.helpMenu = true; break;
            case 'H':
                if (word.substr(1) == "HLPTEXT") runSwitches.helpFile = true;
                else runSwitches.helpMenu = true;
                break;
            case 'C': settings.configFileName = ConfigurationName(argument); break;
            // Later arguments are not read, so a /C counts only before /N.
            case 'N': return SwitchOutcome::NewScreenFiles;
            default: break;
        }
    }
    return SwitchOutcome::RunMode;
}
