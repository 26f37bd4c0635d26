/*
 * Turns a failed Status into one line of text. FailureCause gives a refusal its own words and
 * passes any other failure to DosFailureCause, which asks first whether the drive lacks its
 * variable and only then words the error number. The host path is worked out when the text is
 * made, so it follows the environment and directories of that moment.
 */
#include "platform/failure_cause.h"

#include "base/dos_case.h"
#include "base/dos_path.h"
#include "platform/dos_files.h"
#include "platform/host_process.h"

namespace platform {

std::string DosErrorName(uint16_t error) {
    switch (error) {
        case kDosInvalidFunction: return "invalid function";
        case kDosFileNotFound: return "file not found";
        case kDosPathNotFound: return "path not found";
        case kDosTooManyOpenFiles: return "too many open files";
        case kDosAccessDenied: return "access denied";
        case kDosInvalidHandle: return "invalid handle";
        case kDosLockViolation: return "lock violation";
        case kDosDiskReadError: return "disk read error";
        case kDosDiskWriteError: return "disk write error";
        case kDosFileNotOpen: return "file not open";
        // A number without a name here still reaches the reader, since DosFailureCause prints it
        // beside this word.
        default: return "error";
    }
}

std::string MissingDriveVariable(const std::string& dosPath) {
    if (!HasDriveLetter(dosPath)) return std::string();
    const std::string name = std::string("ZEMOT_DRIVE_") + static_cast<char>(DosUpperChar(static_cast<unsigned char>(dosPath[0])));
    bool isSet = false;
    const std::string root = GetEnvironment(name, &isSet);
    // An empty value counts as missing, as it does in HostPath; the two tests must stay alike.
    return isSet && !root.empty() ? std::string() : name;
}

std::string ShownHostPath(const std::string& dosPath) {
    uint16_t error = 0;
    const std::string host = HostPath(dosPath, error);
    return error ? dosPath : host;
}

namespace {

std::string DosFailureCause(const std::string& dosPath, uint16_t error) {
    // Asked before the error is worded, because an unmapped drive would otherwise show as a mere
    // "path not found".
    const std::string variable = MissingDriveVariable(dosPath);
    if (!variable.empty())
        return "drive " + DosUpperCase(dosPath.substr(0, 2)) + " has no " + variable + ": " + dosPath;
    return "DOS error " + std::to_string(error) + " (" + DosErrorName(error) + "): " + ShownHostPath(dosPath);
}

std::string RefusalText(Refusal refusal) {
    switch (refusal) {
        case Refusal::kBaseFull: return "the base is full (pack it)";
        case Refusal::kNumbersUsedUp: return "the base has no message number left (pack or renumber it)";
        case Refusal::kFilesDisagree: return "the files of the base disagree in size";
        case Refusal::kBoardOutOfRange: return "the board is outside 1 to 200";
        case Refusal::kNoMemory: return "not enough memory";
        case Refusal::kNoDirectory: return "the directory does not exist";
        // Spelled out instead of a default, so that a compiler can warn when a new refusal has no
        // text.
        case Refusal::kNone: break;
    }
    return std::string();
}

}  // namespace

std::string FailureCause(const Status& status) {
    if (status.refusal == Refusal::kNone) return DosFailureCause(status.path, status.error);
    return RefusalText(status.refusal) + ": " + ShownHostPath(status.path);
}

}  // namespace platform
