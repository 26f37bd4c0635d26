/*
 * Opens files of fixed-size records under a one-byte lock and reads, searches and writes their
 * records by index. A caller takes the file through one of the locking openers, works on that same
 * handle, and gives it back through CloseRecordFileLocked, so that a read and the write that
 * depends on it fall under one lock. A failure to open or create comes back as a status for the
 * caller to report; failures to lock, unlock, close, size, seek, read or write go to FailOnFile.
 */
#include "drops/shared_record_file.h"

#include <vector>

#include "drops/record_file_locks.h"
#include "platform/file_retry.h"
#include "platform/file_swap.h"
#include "runtime/file_failure.h"

namespace {

constexpr size_t kRecordsPerRead = 64;

void CloseFileLockedAt(platform::File& file, uint32_t lockOffset) {
    const std::string path = file.name;
    if (platform::Status status = ::UnlockRange(file, lockOffset, kRecordFileLockLength))
        FailOnFile(status.During("unlocking", path));
    if (platform::Status status = platform::CloseFile(file)) FailOnFile(status);
}

}  // namespace

namespace {

// The first pass locks the handle as the caller opened it; later passes open the path anew, so the
// caller may end up with another file than it passed in.
platform::Status LockOpenedAt(platform::File& file, const std::string& path, uint32_t lockOffset) {
    for (int attempt = 0;; ++attempt) {
        if (attempt > 0)
            if (platform::Status status = platform::OpenFile(file, path, platform::OpenMode::ReadWrite)) return status;
        if (platform::Status status = ::LockRange(file, lockOffset, kRecordFileLockLength))
            FailOnFile(status.During("locking", path));
        // A purge may have put a new file in its place while this one waited
        // for the lock: a change made in the old one would be lost.
        if (attempt >= kRetryCount || platform::NameStillOpensFile(file, path)) return platform::Succeeded();
        // The old file is unlocked and closed before the next open, so a failure of that open
        // returns with no lock held.
        CloseFileLockedAt(file, lockOffset);
    }
}

}  // namespace

platform::Status OpenFileLockedAt(platform::File& file, const std::string& path, uint32_t lockOffset) {
    if (platform::Status status = platform::OpenFile(file, path, platform::OpenMode::ReadWrite)) return status;
    return LockOpenedAt(file, path, lockOffset);
}

platform::Status LockOpenedRecordFile(platform::File& file, const std::string& path) {
    return LockOpenedAt(file, path, kRecordFileLockOffset);
}

platform::Status OpenRecordFileLocked(platform::File& file, const std::string& path) {
    return OpenFileLockedAt(file, path, kRecordFileLockOffset);
}

platform::Status OpenOrCreateRecordFileLocked(platform::File& file, const std::string& path) {
    // A file erased by another node just as this one failed to make it is
    // made again; a file that cannot be made at all is an error.
    constexpr int kCreateAttempts = 50;
    for (int failures = 0;;) {
        const platform::Status status = OpenRecordFileLocked(file, path);
        // Success leaves here too; only a missing file goes on to be created.
        if (!status.Is(platform::kDosFileNotFound)) return status;
        bool created = false;
        // Whichever node made the file, the next pass opens and locks it. Only failed creations
        // count towards the limit.
        if (platform::Status createStatus = platform::CreateFileOnce(path, std::string(), created))
            if (++failures >= kCreateAttempts) return createStatus;
    }
}

void CloseRecordFileLocked(platform::File& file) { CloseFileLockedAt(file, kRecordFileLockOffset); }

uint64_t CountWholeRecords(platform::File& file, size_t recordSize) {
    uint64_t size = 0;
    if (platform::Status status = platform::FileSize(file, size)) FailOnFile(status);
    // The division drops an unfinished record at the end: 200 bytes in records of 64 give 3.
    return size / recordSize;
}

// Returns true as soon as `visit` does, false at the end of the file. The bytes passed to `visit`
// last only for that call, since the next read reuses the block.
bool FindRecord(platform::File& file, size_t recordSize, uint64_t firstIndex,
                const std::function<bool(uint64_t, const unsigned char*)>& visit) {
    if (platform::Status status = platform::SeekFile(file, firstIndex * recordSize)) FailOnFile(status);
    std::vector<unsigned char> block(recordSize * kRecordsPerRead);
    uint64_t index = firstIndex;
    for (;;) {
        size_t got = 0;
        if (platform::Status status = platform::ReadFile(file, block.data(), block.size(), got))
            FailOnFile(status);
        const size_t records = got / recordSize;
        for (size_t i = 0; i < records; ++i, ++index)
            if (visit(index, block.data() + i * recordSize)) return true;
        // A short read marks the end. A file of exactly 128 records takes two full reads and a
        // third that gets nothing.
        if (got < block.size()) return false;
    }
}

// An index equal to the count of whole records appends, writing over any unfinished record there.
void WriteRecordAt(platform::File& file, size_t recordSize, uint64_t index, const unsigned char* bytes) {
    platform::Status status = platform::SeekFile(file, index * recordSize);
    if (!status) status = platform::WriteFile(file, bytes, recordSize);
    if (status) FailOnFile(status.During("writing", file.name));
}
