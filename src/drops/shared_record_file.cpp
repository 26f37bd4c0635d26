#include "drops/shared_record_file.h"

#include <vector>

#include "msgbase/message_utils.h"
#include "run/run_end.h"

namespace {

constexpr size_t kRecordsPerRead = 64;

std::string DirectoryOf(const std::string& path) {
    const size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

}  // namespace

uint16_t OpenRecordFileLocked(platform::File& file, const std::string& path) {
    if (uint16_t error = platform::OpenFile(file, path, platform::OpenMode::ReadWrite)) return error;
    if (uint16_t error = ::LockRange(file, kRecordFileLockOffset, kRecordFileLockLength))
        FailOnFile(error, "locking", path);
    return 0;
}

void CloseRecordFileLocked(platform::File& file) {
    const std::string path = file.name;
    if (uint16_t error = ::UnlockRange(file, kRecordFileLockOffset, kRecordFileLockLength))
        FailOnFile(error, "unlocking", path);
    if (uint16_t error = platform::CloseFile(file)) FailOnFile(error, "closing", path);
}

uint16_t CreateRecordFileOnce(const std::string& path, const std::string& contents, bool& created) {
    created = false;
    // Written under a unique name first and then renamed, which never
    // replaces a file: no node can truncate what another has just made.
    platform::File scratch;
    std::string scratchName;
    if (uint16_t error = platform::CreateUniqueFile(DirectoryOf(path), scratch, scratchName)) return error;
    uint16_t error = platform::WriteFile(scratch, contents.data(), contents.size());
    const uint16_t closeError = platform::CloseFile(scratch);
    if (!error) error = closeError;
    if (!error) error = platform::RenameFile(scratchName, path);
    if (!error) {
        created = true;
        return 0;
    }
    platform::EraseFile(scratchName);
    return platform::FileExists(path) ? uint16_t{0} : error;
}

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
