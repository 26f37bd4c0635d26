// The outcome of a file operation or of a step made of several: success, or
// what failed, on which file and why. Every layer returns it as it came from
// below, or with the words of its own step; it must be looked at, and a
// clean-up that may fail and whose failure changes nothing says so with
// Ignore().
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// DOS error numbers used by the program.
enum DosError : uint16_t {
    kDosOk = 0,
    kDosInvalidFunction = 1,  // also: byte-range locks not supported
    kDosFileNotFound = 2,
    kDosPathNotFound = 3,
    kDosTooManyOpenFiles = 4,
    kDosAccessDenied = 5,
    kDosInvalidHandle = 6,
    kDosLockViolation = 33,
    kDosDiskReadError = 100,  // also a record read past the end of a file
    kDosDiskWriteError = 101, // also a full disk
    kDosFileNotOpen = 103,
};

// The program's own reasons to refuse a step where no file operation failed,
// most of them a message base's.
enum class Refusal : uint8_t {
    kNone,
    kBaseFull,          // an offset or a block number would pass its limit
    kNumbersUsedUp,     // a message number or a counter is at its top
    kFilesDisagree,     // the files of the base do not agree in size
    kBoardOutOfRange,   // no board of 1 to 200
    kNoMemory,          // the memory for the step could not be had
    kNoDirectory,       // the directory of the base is not there
};

struct [[nodiscard]] Status {
    uint16_t error = 0;           // the DOS error number; 0 when none
    Refusal refusal = Refusal::kNone;
    const char* operation = "";   // "opening", "reading", ... as a failure line names it
    std::string path;             // the DOS path of the file or the base

    bool ok() const { return error == 0 && refusal == Refusal::kNone; }
    // True when it failed, so that `if (Status status = Step()) ...` handles the failure.
    explicit operator bool() const { return !ok(); }
    bool Is(uint16_t dosError) const { return error == dosError; }
    // No such file, or no such directory on the way to it.
    bool IsMissing() const { return error == kDosFileNotFound || error == kDosPathNotFound; }

    // The same failure in the words of the step that saw it.
    Status During(const char* stepOperation, const std::string& stepPath) const {
        return Status{error, refusal, stepOperation, stepPath};
    }
    // Marks a failure that changes nothing where it happens (a clean-up
    // after an earlier failure, a file that is closed after reading).
    void Ignore() const {}
};

inline Status Succeeded() { return Status{}; }
inline Status Failed(uint16_t error, const char* operation, const std::string& path) {
    return Status{error, Refusal::kNone, operation, path};
}
inline Status Refused(Refusal refusal, const char* operation, const std::string& path) {
    return Status{0, refusal, operation, path};
}
// A DOS error number from the host's table, made a status when it is one.
inline Status Checked(uint16_t error, const char* operation, const std::string& path) {
    return error == 0 ? Status{} : Failed(error, operation, path);
}

// The first failure of two steps that both ran.
inline Status FirstFailure(Status first, Status second) { return first ? first : second; }

}  // namespace platform
