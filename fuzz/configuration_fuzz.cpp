// The configuration reader over any text: ZEMOT.CFG as a sysop's editor or
// a damaged disk may leave it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "memory_files.h"
#include "runtime/configuration.h"
#include "runtime/run_state.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::SilenceConsole();
    fuzzing::CatchProcessEnds();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ResetRunState();
    runSwitches.noActivityLog = true;
    try {
        ApplyConfigurationText(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const fuzzing::ProcessEnded&) {
    }
    fuzzing::Require(settings.noDrop.size() <= 10, "at most 10 NODROP texts");
    for (const std::string& text : settings.noDrop) fuzzing::Require(text.size() <= 25, "NODROP text of 25");
    return 0;
}
