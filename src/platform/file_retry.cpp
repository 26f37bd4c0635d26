#include "platform/file_retry.h"

#include "platform/host_process.h"

uint16_t lastIoStatus = 0;
bool lockWaitRanOut = false;

namespace {

// Repeats a file operation at once while access is denied, up to the retry
// count, and keeps the status of the last attempt.
template <typename Attempt>
bool RetryWhileDenied(Attempt attempt) {
    for (int tries = 0; tries < kRetryCount; ++tries) {
        lastIoStatus = attempt();
        if (lastIoStatus != platform::kDosAccessDenied) break;
    }
    return lastIoStatus == 0;
}

}  // namespace

bool RetryingReset(platform::File& file, const std::string& path, platform::OpenMode mode) {
    return RetryWhileDenied([&] { return platform::OpenFile(file, path, mode); });
}

bool RetryingRead(platform::File& file, void* buffer, size_t count, size_t& got) {
    return RetryWhileDenied([&] { return platform::ReadFile(file, buffer, count, got); });
}

bool RetryingWrite(platform::File& file, const void* buffer, size_t count) {
    return RetryWhileDenied([&] { return platform::WriteFile(file, buffer, count); });
}

uint16_t LockRange(platform::File& file, uint32_t offset, uint32_t length) {
    uint16_t status = 0;
    for (int attempt = 0; attempt < kRetryCount; ++attempt) {
        if (attempt > 0) platform::SleepMilliseconds(kLockRetryPauseMs);
        status = platform::TryLockRange(file, offset, length);
        if (status != platform::kDosLockViolation) break;
    }
    if (status == platform::kDosLockViolation) lockWaitRanOut = true;
    return status == platform::kDosInvalidFunction ? uint16_t{0} : status;
}

uint16_t UnlockRange(platform::File& file, uint32_t offset, uint32_t length) {
    uint16_t status = platform::ReleaseLockRange(file, offset, length);
    return status == platform::kDosInvalidFunction ? uint16_t{0} : status;
}
