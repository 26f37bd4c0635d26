// The program with failures on purpose, for the sweeps: ZEMOT_FAULTS holds a
// fault plan ("write@3=101", "rename@1=cut", "count"), put in place before the
// run; ZEMOT_FAULT_COUNTS names a file that receives, at the end of the run,
// one line "kind count" per kind of file operation, a line "given 0|1", a
// line "exit CODE" and one line "left-open PATH" for each file the run
// opened and did not close (without the file, these go to stderr). A run
// cut as by a power cut writes nothing. Sleeps take no time, so lock retries
// cost nothing.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/fault_plan.h"
#include "platform/host_services.h"
#include "run/dispatch.h"

namespace {

std::string countsPath;
platform::ProcessServices services;
void (*hostExit)(int) = nullptr;

void WriteCounts(int exitCode) {
    std::FILE* out = countsPath.empty() ? nullptr : std::fopen(countsPath.c_str(), "w");
    if (out) {
        for (int kind = 0; kind < platform::kFileOperationKinds; ++kind) {
            const auto k = static_cast<platform::FileOperationKind>(kind);
            std::fprintf(out, "%s %llu\n", platform::FileOperationName(k),
                         static_cast<unsigned long long>(platform::OperationsMade(k)));
        }
        std::fprintf(out, "given %d\n", platform::FaultGiven() ? 1 : 0);
        std::fprintf(out, "exit %d\n", exitCode);
    }
    for (const std::string& name : platform::FilesLeftOpen()) {
        if (out) std::fprintf(out, "left-open %s\n", name.c_str());
        else std::fprintf(stderr, "zemot_faults: left open: %s\n", name.c_str());
    }
    if (out) std::fclose(out);
}

// The end of the run: what it did and left, then the end of the process.
void ExitWithCounts(int exitCode) {
    WriteCounts(exitCode);
    hostExit(exitCode);
}

}  // namespace

int main(int argc, char** argv) {
    const char* planText = std::getenv("ZEMOT_FAULTS");
    platform::FaultPlan plan;
    if (!platform::ParseFaultPlan(planText ? planText : "count", plan)) {
        std::fprintf(stderr, "zemot_faults: bad plan in ZEMOT_FAULTS\n");
        return 2;
    }
    if (const char* path = std::getenv("ZEMOT_FAULT_COUNTS")) countsPath = path;
    platform::UseInstantClock();
    services = platform::CurrentProcessServices();
    hostExit = services.exit;
    services.exit = ExitWithCounts;
    platform::InstallProcessServices(&services);
    platform::InstallFaultPlan(plan);
    Main(argc, argv);
}
