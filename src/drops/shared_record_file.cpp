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
    if (uint16_t error = ::UnlockRange(file, lockOffset, kRecordFileLockLength))
        FailOnFile(error, "unlocking", path);
    if (uint16_t error = platform::CloseFile(file)) FailOnFile(error, "closing", path);
}

}  // namespace

namespace {

uint16_t LockOpenedAt(platform::File& file, const std::string& path, uint32_t lockOffset) {
    for (int attempt = 0;; ++attempt) {
        if (attempt > 0)
            if (uint16_t error = platform::OpenFile(file, path, platform::OpenMode::ReadWrite)) return error;
        if (uint16_t error = ::LockRange(file, lockOffset, kRecordFileLockLength))
            FailOnFile(error, "locking", path);
        // A purge may have put a new file in its place while this one waited
        // for the lock: a change made in the old one would be lost.
        if (attempt >= kRetryCount || platform::NameStillOpensFile(file, path)) return 0;
        CloseFileLockedAt(file, lockOffset);
    }
}

}  // namespace

uint16_t OpenFileLockedAt(platform::File& file, const std::string& path, uint32_t lockOffset) {
    if (uint16_t error = platform::OpenFile(file, path, platform::OpenMode::ReadWrite)) return error;
    return LockOpenedAt(file, path, lockOffset);
}

uint16_t LockOpenedRecordFile(platform::File& file, const std::string& path) {
    return LockOpenedAt(file, path, kRecordFileLockOffset);
}

uint16_t OpenRecordFileLocked(platform::File& file, const std::string& path) {
    return OpenFileLockedAt(file, path, kRecordFileLockOffset);
}

uint16_t OpenOrCreateRecordFileLocked(platform::File& file, const std::string& path) {
    // A file erased by another node just as this one failed to make it is
    // made again; a file that cannot be made at all is an error.
    constexpr int kCreateAttempts = 50;
    for (int failures = 0;;) {
        const uint16_t error = OpenRecordFileLocked(file, path);
        if (error != platform::kDosFileNotFound) return error;
        bool created = false;
        if (uint16_t createError = platform::CreateFileOnce(path, std::string(), created))
            if (++failures >= kCreateAttempts) return createError;
    }
}

void CloseRecordFileLocked(platform::File& file) { CloseFileLockedAt(file, kRecordFileLockOffset); }

uint64_t CountWholeRecords(platform::File& file, size_t recordSize) {
    uint64_t size = 0;
    if (uint16_t error = platform::FileSize(file, size)) FailOnFile(error, "reading", file.name);
    return size / recordSize;
}

bool FindRecord(platform::File& file, size_t recordSize, uint64_t firstIndex,
                const std::function<bool(uint64_t, const unsigned char*)>& visit) {
    if (uint16_t error = platform::SeekFile(file, firstIndex * recordSize)) FailOnFile(error, "seeking", file.name);
    std::vector<unsigned char> block(recordSize * kRecordsPerRead);
    uint64_t index = firstIndex;
    for (;;) {
        size_t got = 0;
        if (uint16_t error = platform::ReadFile(file, block.data(), block.size(), got))
            FailOnFile(error, "reading", file.name);
        const size_t records = got / recordSize;
        for (size_t i = 0; i < records; ++i, ++index)
            if (visit(index, block.data() + i * recordSize)) return true;
        if (got < block.size()) return false;
    }
}

void WriteRecordAt(platform::File& file, size_t recordSize, uint64_t index, const unsigned char* bytes) {
    uint16_t error = platform::SeekFile(file, index * recordSize);
    if (!error) error = platform::WriteFile(file, bytes, recordSize);
    if (error) FailOnFile(error, "writing", file.name);
}
