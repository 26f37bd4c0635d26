/*
 * Keeps one drop count per caller in fixed-size records, with a header in record 0 so that callers
 * are searched from index 1 on. AddUserDrop drives the rest: it opens or creates the file, takes
 * the lock, looks for the name, then rewrites that record or appends a new one. Counting,
 * searching and writing all happen under that one lock, so an index found stays valid until it is
 * written. The header goes through the same encoder as a caller's record and so has the same size
 * and layout.
 */
#include "drops/user_drop_file.h"

#include <algorithm>

#include "base/bytes.h"
#include "base/text.h"
#include "console/console.h"
#include "drops/shared_record_file.h"
#include "platform/dos_files.h"
#include "runtime/activity_log.h"
#include "runtime/run_halt.h"
#include "runtime/run_state.h"

namespace {

const char* const kHeaderText = "ZEMOT User File - Version 1.05";
constexpr uint16_t kHeaderNumber = 995;

// The length is passed explicitly, so zero bytes inside the record do not cut the string short.
std::string HeaderBytes() {
    unsigned char bytes[kUserDropRecordSize];
    EncodeUserDropHeader(bytes);
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

}  // namespace

// The caller provides all 39 bytes: the length byte is 0, the characters 1 to 35, the count 36 and
// 37, the mark 38.
void EncodeUserDropRecord(const UserDropRecord& record, unsigned char* bytes) {
    PutLengthText(bytes + kUserDropNameOffset, kUserDropNameCapacity, record.name);
    PutU16(bytes + kUserDropDropsOffset, record.drops);
    bytes[kUserDropDeletedOffset] = record.deleted ? 1 : 0;
}

UserDropRecord DecodeUserDropRecord(const unsigned char* bytes) {
    UserDropRecord record;
    record.name = GetLengthText(bytes + kUserDropNameOffset, kUserDropNameCapacity);
    record.drops = GetU16(bytes + kUserDropDropsOffset);
    // Any nonzero byte reads as deleted, while the encoder writes only 0 or 1, so decoding and
    // encoding again may change this byte.
    record.deleted = bytes[kUserDropDeletedOffset] != 0;
    return record;
}

void EncodeUserDropHeader(unsigned char* bytes) {
    UserDropRecord header;
    header.name = kHeaderText;
    header.drops = kHeaderNumber;
    EncodeUserDropRecord(header, bytes);
}

std::string UserDropFilePath() { return programDir + "ZEMOT.USR"; }

void CreateUserDropFile() {
    console::SetColor(console::kYellow);
    console::WriteLine(kStepMark + "Creating New ZEMOT User File....");
    console::SetColor(console::kCyan);
    const std::string path = UserDropFilePath();
    bool created = false;
    // Success and `created` are separate answers: a file that another node made meanwhile is no
    // error, but it is not logged as new here.
    if (platform::Status status = platform::CreateFileOnce(path, HeaderBytes(), created)) {
        console::SetColor(console::kLightRed);
        console::WriteLine("!  Error creating new ZEMOT.USR file!");
        console::SetColor(console::kWhite);
        console::WriteLine("?  Error: " + Decimal(status.error) + " at DU48");
        LogActivity("Error: " + Decimal(status.error) + " at DU48");
        HaltRun();
    }
    if (created) LogActivity("Created new user file " + path);
}

void AddUserDrop(const std::string& name, const std::function<void()>& whenCounted) {
    const std::string path = UserDropFilePath();
    // Opened without a look at the name first: a missing file (or a
    // directory in its place, which no file stands for) is made, then opened.
    platform::File file;
    platform::Status status = platform::OpenFile(file, path, platform::OpenMode::ReadWrite);
    // Access denied leads to creation only when a directory has the name. A file that exists but
    // is refused keeps its status and is reported below.
    if (status.IsMissing() || (status.Is(platform::kDosAccessDenied) && platform::DirectoryExists(path))) {
        CreateUserDropFile();
        status = platform::OpenFile(file, path, platform::OpenMode::ReadWrite);
    }
    console::WriteLineWithName(kStepMark + "Updating User File with ", name);
    // Locking is tried only after a good open, so the one test below covers both failures.
    if (!status) status = LockOpenedRecordFile(file, path);
    if (status) {
        ReportUserFileOpenFailure(status, "DU173", "UPDATE");
        return;
    }
    // This is also the index for an append: a header and four callers make 5 records, at 0 to 4,
    // and a new caller goes to 5.
    uint64_t records = CountWholeRecords(file, kUserDropRecordSize);
    if (records == 0) {
        // A file without its header gets one, so the caller never lands in
        // the place every reader takes for the header.
        const std::string header = HeaderBytes();
        WriteRecordAt(file, kUserDropRecordSize, 0, reinterpret_cast<const unsigned char*>(header.data()));
        // The header now counts as a record, so the append below lands at index 1.
        records = 1;
    }
    // Trailing blanks are dropped on both sides of the comparison, which is otherwise exact.
    const std::string wanted = TrimRightBlanks(name);
    unsigned char bytes[kUserDropRecordSize];
    uint64_t matchIndex = 0;
    const bool found = FindRecord(file, kUserDropRecordSize, kFirstUserDropIndex,
                                  [&](uint64_t index, const unsigned char* record) {
        if (TrimRightBlanks(GetLengthText(record + kUserDropNameOffset, kUserDropNameCapacity)) != wanted)
            return false;
        matchIndex = index;
        std::copy(record, record + kUserDropRecordSize, bytes);
        // Returning true ends the search, so of two records with the same name only the first is
        // counted up.
        return true;
    });
    if (found) {
        // Only the count changes; the other bytes stay as they were.
        PutU16(bytes + kUserDropDropsOffset, static_cast<uint16_t>(GetU16(bytes + kUserDropDropsOffset) + 1));
        WriteRecordAt(file, kUserDropRecordSize, matchIndex, bytes);
    } else {
        UserDropRecord record;
        record.name = wanted;
        record.drops = 1;
        EncodeUserDropRecord(record, bytes);
        // After the last whole record: a torn trailing part is written over.
        WriteRecordAt(file, kUserDropRecordSize, records, bytes);
    }
    // Called before the close because the close releases the lock. An empty function must be
    // skipped, since calling one throws.
    if (whenCounted) whenCounted();
    CloseRecordFileLocked(file);
}

void ReportUserFileOpenFailure(const platform::Status& status, const std::string& placeMark, const std::string& verb) {
    console::SetColor(console::kLightRed);
    console::WriteLine("!  Error opening ZEMOT.USR file!");
    LogActivity("Error opening ZEMOT.USR file!");
    console::SetColor(console::kWhite);
    // No line end here: the "CANNOT" text follows on the same screen line in another colour, and
    // is not logged.
    console::Write("?  Error: " + Decimal(status.error) + " at " + placeMark);
    LogActivity("Error: " + Decimal(status.error) + " at " + placeMark);
    console::SetColor(console::kYellow);
    console::WriteLine("   CANNOT " + verb + " USER FILE!");
    console::RestoreNormalColor();
}
