// File access that tolerates other programs holding the same files: opens,
// reads and writes repeated while access is denied, and byte-range locks
// waited for while another process holds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dos_files.h"

constexpr int kRetryCount = 150;
constexpr int kLockRetryPauseMs = 100;

// Each attempt is repeated at once while access is denied, up to 150 times;
// the status is the last attempt's.
platform::Status RetryingReset(platform::File& file, const std::string& path, platform::OpenMode mode);
// A read that stops at the end of the file is no failure; `got` tells.
platform::Status RetryingRead(platform::File& file, void* buffer, size_t count, size_t& got);
platform::Status RetryingWrite(platform::File& file, const void* buffer, size_t count);

// A byte-range lock with up to 150 attempts 100 ms apart while another holds
// it; "not supported" counts as success. When all of them found it held,
// `lockWaitRanOut` becomes true: the run has waited as long as a node may.
extern bool lockWaitRanOut;
platform::Status LockRange(platform::File& file, uint32_t offset, uint32_t length);
platform::Status UnlockRange(platform::File& file, uint32_t offset, uint32_t length);
