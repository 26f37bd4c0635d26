/*
 * Looks up a caller's handle among the last few records of LASTCALL.BBS, from the end of the file
 * backwards, and stores it in callRecord. A file that cannot be opened halts the run, but a caller
 * who is not found is no error and leaves the handle unchanged.
 */
#include "host/last_call.h"

#include "base/bytes.h"
#include "base/text.h"
#include "console/console.h"
#include "platform/dos_files.h"
#include "runtime/file_failure.h"
#include "runtime/run_halt.h"
#include "runtime/run_state.h"

namespace {

constexpr uint64_t kLastCallsLookedAt = 4;

[[noreturn]] void HaltWithoutLastCall() {
    console::SetColor(console::kLightRed);
    console::WriteLine("Cannot find LASTCALL.BBS (required for handle verification)");
    console::SetColor(console::kYellow);
    console::WriteLine("Please check your RA environment setting...");
    console::WriteLine("It should be pointing to the RA \"SYSTEM\" directory!");
    HaltRun();
}

}  // namespace

std::string LastCallPath() { return hostConfig.systemDir + "LASTCALL.BBS"; }

namespace lastcall {

// `in` must hold a whole record, though only the two texts are taken from it.
Record DecodeRecord(const unsigned char* in) {
    Record record;
    record.name = GetLengthText(in + kName, kTextChars);
    record.handle = GetLengthText(in + kHandle, kTextChars);
    return record;
}

}  // namespace lastcall

void FindHandle(const std::string& callerName) {
    const std::string path = LastCallPath();
    platform::File file;
    if (!platform::OpenFile(file, path, platform::OpenMode::ReadWrite).ok()) HaltWithoutLastCall();
    uint64_t size = 0;
    if (platform::Status status = platform::FileSize(file, size)) FailOnFile(status);
    // The division drops an incomplete record at the end.
    const uint64_t records = size / lastcall::kRecordSize;
    const std::string wanted = TrimBlanks(callerName);
    // `index` is one more than the record read, so the unsigned count can stop at 0. With 10
    // records it runs through 10, 9, 8 and 7, reading records 9 to 6; a shorter file ends sooner.
    for (uint64_t index = records; index > 0 && records - index < kLastCallsLookedAt; --index) {
        unsigned char bytes[lastcall::kRecordSize];
        platform::Status status = platform::SeekFile(file, (index - 1) * lastcall::kRecordSize);
        if (!status) status = platform::ReadExact(file, bytes, sizeof bytes);
        if (status) FailOnFile(status.During("reading", path));
        const lastcall::Record record = lastcall::DecodeRecord(bytes);
        if (TrimBlanks(record.name) == wanted) {
            callRecord.handle = record.handle;
            // The match nearest the end of the file wins.
            break;
        }
    }
    if (platform::Status status = platform::CloseFile(file)) FailOnFile(status);
}
