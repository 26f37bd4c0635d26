// The backward scan of the board's log over bytes in memory. The first byte
// picks the layout, the second COPYCOLUMN; the rest is the log. The reader
// must hand out the same lines whatever its block size, and no line longer
// than 254 characters.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/backward_line_reader.h"
#include "base/bytes.h"
#include "host/log_scan.h"
#include "host/user_index.h"
#include "memory_files.h"
#include "runtime/run_state.h"

namespace {

const char* const kLog = "C:\\RA\\RA1.LOG";
std::string userIndex;

std::vector<std::string> LinesBackward(size_t bufferSize, size_t limit) {
    BackwardLineReader reader;
    OpenReader(reader, kLog, bufferSize);
    std::vector<std::string> lines;
    while (!ReaderAtStart(reader) && lines.size() < limit) lines.push_back(ReadLineBackward(reader));
    TakeReaderStatus(reader).Ignore();  // a read that fails ends the lines, which is all this looks at
    CloseReader(reader);
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::SilenceConsole();
    fuzzing::CatchProcessEnds();
    fuzzing::ServeMemoryFiles();
    // The user index knows John Doe, and JD as his handle.
    unsigned char entry[8];
    PutU32(entry, NameCrc("John Doe"));
    PutU32(entry + 4, NameCrc("JD"));
    userIndex.assign(reinterpret_cast<const char*>(entry), sizeof entry);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const std::string log(reinterpret_cast<const char*>(data) + 2, size - 2);
    auto& files = fuzzing::FreshMemoryFiles();
    files[kLog] = log;
    files["C:\\MSGBASE\\usersidx.bbs"] = userIndex;

    ResetRunState();
    runSwitches.noActivityLog = true;
    settings.expandedLog = (data[0] & 1) != 0;
    if (data[0] & 2) settings.noDrop = {"Sysop hung up", "Kicked"};
    if (data[0] & 4) settings.badNameMask += "X";
    settings.copyColumn = data[1] % 40;
    hostConfig.boardLogPath = kLog;
    hostConfig.userIndexDir = "C:\\MSGBASE";
    try {
        ScanLog();
    } catch (const fuzzing::ProcessEnded&) {
        fuzzing::Require(false, "the scan never ends the run");
    }
    fuzzing::Require(callRecord.callerName.size() <= 255, "caller name of 255");
    fuzzing::Require(callRecord.dropTime.size() <= 8, "drop time of 8");
    fuzzing::Require(callRecord.dropDate.size() <= 15, "drop date of 15");

    // End-of-file marks are dropped per block, so only logs without them read
    // the same at every block size.
    if (log.find('\x1A') == std::string::npos) {
        const std::vector<std::string> reference = LinesBackward(1024, 4096);
        for (const std::string& line : reference) fuzzing::Require(line.size() <= 254, "line of 254");
        fuzzing::Require(LinesBackward(128, 4096) == reference, "the same lines with 128-byte blocks");
        fuzzing::Require(LinesBackward(4093, 4096) == reference, "the same lines with 4093-byte blocks");
    }
    return 0;
}
