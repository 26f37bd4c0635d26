// The program with failures on purpose, for the sweeps: ZEMOT_FAULTS holds a
// fault plan ("write@3=101", "rename@1=cut", "count"), put in place before the
// run; ZEMOT_FAULT_COUNTS names a file that receives, at the end of the run,
// one line "kind count" per kind of file operation and a line "given 0|1".
// Sleeps take no time, so lock retries cost nothing.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/fault_plan.h"
#include "run/dispatch.h"

namespace {

std::string countsPath;

void WriteCounts() {
    if (countsPath.empty()) return;
    std::FILE* out = std::fopen(countsPath.c_str(), "w");
    if (!out) return;
    for (int kind = 0; kind < platform::kFileOperationKinds; ++kind) {
        const auto k = static_cast<platform::FileOperationKind>(kind);
        std::fprintf(out, "%s %llu\n", platform::FileOperationName(k),
                     static_cast<unsigned long long>(platform::OperationsMade(k)));
    }
    std::fprintf(out, "given %d\n", platform::FaultGiven() ? 1 : 0);
    std::fclose(out);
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
    std::atexit(WriteCounts);
    platform::UseInstantClock();
    platform::InstallFaultPlan(plan);
    Main(argc, argv);
}
