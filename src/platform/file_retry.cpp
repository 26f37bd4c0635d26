#include "platform/file_retry.h"

#include "platform/host_process.h"

bool lockWaitRanOut = false;

namespace {

// Repeats a file operation at once while access is denied, up to the retry
// count, and gives the status of the last attempt.
template <typename Attempt>
platform::Status RetryWhileDenied(Attempt attempt) {
    platform::Status status;
    for (int tries = 0; tries < kRetryCount; ++tries) {
        status = attempt();
        if (!status.Is(platform::kDosAccessDenied)) break;
    }
    return status;
}

// A file system without byte-range locks has nothing to lock against.
platform::Status LockSupportAside(platform::Status status) {
    return status.Is(platform::kDosInvalidFunction) ? platform::Succeeded() : status;
}

}  // namespace

platform::Status RetryingReset(platform::File& file, const std::string& path, platform::OpenMode mode) {
    return RetryWhileDenied([&] { return platform::OpenFile(file, path, mode); });
}

platform::Status RetryingRead(platform::File& file, void* buffer, size_t count, size_t& got) {
    return RetryWhileDenied([&] { return platform::ReadFile(file, buffer, count, got); });
}

platform::Status RetryingWrite(platform::File& file, const void* buffer, size_t count) {
    return RetryWhileDenied([&] { return platform::WriteFile(file, buffer, count); });
}

platform::Status LockRange(platform::File& file, uint32_t offset, uint32_t length) {
    platform::Status status;
    for (int attempt = 0; attempt < kRetryCount; ++attempt) {
        if (attempt > 0) platform::SleepMilliseconds(kLockRetryPauseMs);
        status = platform::TryLockRange(file, offset, length);
        if (!status.Is(platform::kDosLockViolation)) break;
    }
    if (status.Is(platform::kDosLockViolation)) lockWaitRanOut = true;
    return LockSupportAside(status);
}

platform::Status UnlockRange(platform::File& file, uint32_t offset, uint32_t length) {
    return LockSupportAside(platform::ReleaseLockRange(file, offset, length));
}
