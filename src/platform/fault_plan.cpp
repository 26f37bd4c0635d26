/*
 * Puts a table of file services in front of the current one, so that chosen operations fail with a
 * DOS error or end the process. Each entry first calls Step, which counts the operation and
 * decides its fate; work that goes ahead is done by the covered table, kept in `inner`. The
 * entries that open and close files also maintain the list that FilesLeftOpen reports. A second
 * table, independent of the plan, replaces sleeping and monotonic time with counters that advance
 * at once.
 */
#include "platform/fault_plan.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/host_process.h"
#include "platform/host_services.h"

namespace platform {

namespace {

// The index is the numeric value of the kind, so the order must follow FileOperationKind. The same
// words are what ParseFaultPlan accepts.
const char* const kNames[kFileOperationKinds] = {
    "open", "read", "write", "seek", "truncate", "flush", "lock", "rename",
    "erase", "close", "search", "uniquename", "size", "mkdir", "probe",
};

FaultPlan plan;
bool given = false;
uint64_t made[kFileOperationKinds] = {};
// Null until the first InstallFaultPlan. The entries use it untested, so their table must be
// installed through that function only.
const FileServices* inner = nullptr;
// The files opened through the entries and not closed yet: handle and DOS path.
std::vector<std::pair<int, std::string>> openFiles;

void NoteOpened(const File& file, const std::string& dosPath) {
    if (file.IsOpen()) openFiles.emplace_back(file.handle, dosPath);
}

void NoteClosed(const File& file) {
    // The host reuses handle numbers, so a closed one has to leave the list before the same number
    // is opened again.
    const auto found = std::find_if(openFiles.begin(), openFiles.end(),
                                    [&](const auto& open) { return open.first == file.handle; });
    if (found != openFiles.end()) openFiles.erase(found);
}

// Counts one operation of the kind; the error to give back instead of doing
// it, or 0 to go on. Ends the process on a planned power cut.
uint16_t Step(FileOperationKind kind) {
    // Numbers start at 1 for each kind, and operations that are made to fail count too.
    const uint64_t number = ++made[static_cast<int>(kind)];
    // With `at` 0 nothing fails and the plan only counts.
    if (plan.at == 0 || kind != plan.kind || number < plan.at) return kDosOk;
    // With `at` 3 and `times` 2, operations 3 and 4 fail and number 5 goes through again. With
    // `times` 0 there is no end: every one from `at` on fails.
    if (plan.times != 0 && number >= plan.at + plan.times) return kDosOk;
    // The process ends before the operation is passed on, so nothing of it reaches the disk.
    if (plan.powerCut) EndProcessAbruptly(kPowerCutExitCode);
    given = true;
    return plan.error;
}

uint16_t Open(File& file, const std::string& dosPath, OpenMode mode) {
    if (uint16_t error = Step(FileOperationKind::Open)) {
        file = File{};
        return error;
    }
    const uint16_t error = inner->open(file, dosPath, mode);
    if (!error) NoteOpened(file, dosPath);
    return error;
}

// A failed close still gives the handle back, as the host's close does.
uint16_t Close(File& file) {
    const uint16_t error = Step(FileOperationKind::Close);
    // Must come before the inner close, which resets the handle by which the list entry is found.
    if (file.IsOpen()) NoteClosed(file);
    const uint16_t closed = inner->close(file);
    // The inner close has run in either case; a planned error takes precedence over its result.
    return error ? error : closed;
}

uint16_t Read(File& file, void* buffer, size_t count, size_t& got) {
    got = 0;
    if (uint16_t error = Step(FileOperationKind::Read)) return error;
    return inner->read(file, buffer, count, got);
}

uint16_t Write(File& file, const void* buffer, size_t count) {
    // A planned failure writes nothing at all, not even a part of the bytes.
    if (uint16_t error = Step(FileOperationKind::Write)) return error;
    return inner->write(file, buffer, count);
}

uint16_t Seek(File& file, uint64_t offset) {
    if (uint16_t error = Step(FileOperationKind::Seek)) return error;
    return inner->seek(file, offset);
}

uint16_t SeekToEnd(File& file, uint64_t* newOffset) {
    // Counted together with Seek, so in a plan for "seek" both calls share one numbering. Size and
    // SizeByName share theirs in the same way.
    if (uint16_t error = Step(FileOperationKind::Seek)) return error;
    return inner->seekToEnd(file, newOffset);
}

uint16_t Size(File& file, uint64_t& size) {
    if (uint16_t error = Step(FileOperationKind::Size)) return error;
    return inner->size(file, size);
}

uint16_t Truncate(File& file) {
    if (uint16_t error = Step(FileOperationKind::Truncate)) return error;
    return inner->truncate(file);
}

uint16_t Flush(File& file) {
    if (uint16_t error = Step(FileOperationKind::Flush)) return error;
    return inner->flush(file);
}

uint16_t LockRange(File& file, uint64_t offset, uint64_t length, bool lock) {
    if (uint16_t error = Step(FileOperationKind::Lock)) return error;
    return inner->lockRange(file, offset, length, lock);
}

uint16_t Erase(const std::string& dosPath) {
    if (uint16_t error = Step(FileOperationKind::Erase)) return error;
    return inner->erase(dosPath);
}

uint16_t Rename(const std::string& fromDosPath, const std::string& toDosPath) {
    if (uint16_t error = Step(FileOperationKind::Rename)) return error;
    return inner->rename(fromDosPath, toDosPath);
}

// A failed probe finds nothing there, as the host's probe tells a name it
// cannot look at.
PathKind Probe(const std::string& dosPath) {
    if (Step(FileOperationKind::Probe)) return PathKind::Missing;
    return inner->probe(dosPath);
}

uint16_t MakeDirectory(const std::string& dosPath) {
    if (uint16_t error = Step(FileOperationKind::MakeDirectory)) return error;
    return inner->makeDirectory(dosPath);
}

uint16_t SizeByName(const std::string& dosPath, uint64_t& size) {
    if (uint16_t error = Step(FileOperationKind::Size)) return error;
    return inner->sizeByName(dosPath, size);
}

uint16_t CreateUnique(const std::string& dosDirectory, File& file, std::string& dosName) {
    if (uint16_t error = Step(FileOperationKind::UniqueName)) {
        // Leaves the same results as a failed native call: a closed file and an empty name.
        file = File{};
        dosName.clear();
        return error;
    }
    const uint16_t error = inner->createUnique(dosDirectory, file, dosName);
    if (!error) NoteOpened(file, dosName);
    return error;
}

uint16_t Search(const std::string& dosPattern, std::vector<DirectoryEntry>& entries) {
    if (uint16_t error = Step(FileOperationKind::Search)) {
        entries.clear();
        return error;
    }
    return inner->search(dosPattern, entries);
}

const FileServices kFaultingServices = {
    .open = Open,
    .close = Close,
    .read = Read,
    .write = Write,
    .seek = Seek,
    .seekToEnd = SeekToEnd,
    .size = Size,
    .truncate = Truncate,
    .flush = Flush,
    .lockRange = LockRange,
    .erase = Erase,
    .rename = Rename,
    .probe = Probe,
    .makeDirectory = MakeDirectory,
    .sizeByName = SizeByName,
    .createUnique = CreateUnique,
    .search = Search,
};

int64_t instantNow = 0;
int64_t instantSlept = 0;

void InstantSleep(int milliseconds) {
    if (milliseconds <= 0) return;
    instantNow += milliseconds;
    instantSlept += milliseconds;
}

int64_t InstantMonotonic() { return instantNow; }

// Goes through the native table at the moment of the call, so kInstantClock does not depend on
// that table being initialized first.
void HostExit(int exitCode) { kNativeProcessServices.exit(exitCode); }

LocalTime HostNow() { return kNativeProcessServices.now(); }

const ProcessServices kInstantClock = {
    .sleep = InstantSleep,
    .monotonic = InstantMonotonic,
    .now = HostNow,
    .exit = HostExit,
};

bool ParseNumber(const std::string& text, uint64_t& value) {
    // Eighteen digits stay below 10^18, which fits in 64 bits, so the sum below cannot overflow.
    if (text.empty() || text.size() > 18) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
}

}  // namespace

const char* FileOperationName(FileOperationKind kind) {
    const int index = static_cast<int>(kind);
    return index >= 0 && index < kFileOperationKinds ? kNames[index] : "";
}

bool FileOperationByName(const std::string& name, FileOperationKind& kind) {
    for (int index = 0; index < kFileOperationKinds; ++index) {
        if (name == kNames[index]) {
            kind = static_cast<FileOperationKind>(index);
            return true;
        }
    }
    return false;
}

void InstallFaultPlan(const FaultPlan& newPlan) {
    // When a plan is replaced by another, `inner` stays as it is. Pointing it at this very table
    // would make each entry call itself without end.
    if (&CurrentFileServices() != &kFaultingServices) inner = &CurrentFileServices();
    plan = newPlan;
    given = false;
    for (uint64_t& count : made) count = 0;
    // Only files opened from now on are listed; one opened earlier can still be closed, as
    // NoteClosed ignores a handle it does not know.
    openFiles.clear();
    InstallFileServices(&kFaultingServices);
}

void RemoveFaultPlan() {
    // Does nothing when another table has been installed since, so that one is not thrown out.
    if (&CurrentFileServices() == &kFaultingServices) InstallFileServices(inner);
}

uint64_t OperationsMade(FileOperationKind kind) {
    const int index = static_cast<int>(kind);
    return index >= 0 && index < kFileOperationKinds ? made[index] : 0;
}

bool FaultGiven() { return given; }

std::vector<std::string> FilesLeftOpen() {
    std::vector<std::string> names;
    for (const auto& open : openFiles) names.push_back(open.second);
    return names;
}

// Reads "count" or kind@at+times=outcome, where +times may be left out. "write@3+2=101" makes the
// third and fourth writes fail with error 101; "flush@1=cut" ends the process at the first flush.
// After a false return `parsed` may be partly filled.
bool ParseFaultPlan(const std::string& text, FaultPlan& parsed) {
    parsed = FaultPlan{};
    if (text == "count") return true;
    const size_t at = text.find('@');
    // The equals sign is looked for only after the @, so the position between them never gets a
    // negative length.
    const size_t equals = text.find('=', at == std::string::npos ? 0 : at);
    if (at == std::string::npos || equals == std::string::npos) return false;
    if (!FileOperationByName(text.substr(0, at), parsed.kind)) return false;
    std::string position = text.substr(at + 1, equals - at - 1);
    const size_t plus = position.find('+');
    if (plus != std::string::npos) {
        if (!ParseNumber(position.substr(plus + 1), parsed.times)) return false;
        position = position.substr(0, plus);
    }
    // Operations are numbered from 1, and 0 is what Step takes for a plan without a failure, so it
    // is refused here.
    if (!ParseNumber(position, parsed.at) || parsed.at == 0) return false;
    const std::string outcome = text.substr(equals + 1);
    if (outcome == "cut") {
        parsed.powerCut = true;
        return true;
    }
    uint64_t error = 0;
    // 0 would mean success, and the error must fit in 16 bits, so 1 to 65535 is accepted.
    if (!ParseNumber(outcome, error) || error == 0 || error > 0xFFFF) return false;
    parsed.error = static_cast<uint16_t>(error);
    return true;
}

void UseInstantClock() {
    // Both counters restart, so the time slept is that since the latest call.
    instantNow = 0;
    instantSlept = 0;
    InstallProcessServices(&kInstantClock);
}

void UseHostClock() { InstallProcessServices(nullptr); }

int64_t InstantClockSlept() { return instantSlept; }

}  // namespace platform
