// The program's own record files, ZEMOT.DAT and ZEMOT.USR, which the nodes of
// a board change at the same time. Every change (open, read, change, write,
// close) is made under one exclusive lock, so that two nodes never append at
// the same index or count the same record at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/dos_files.h"

// Opens an existing file for reading and writing and takes the lock, waiting
// for it as LockRange does. Returns the error of the open; a lock that cannot
// be had ends the run. When, once the lock is held, the name stands for
// another file (a purge put its new file in place meanwhile) or for none (a
// zap erased it), that one is opened and locked instead, or the open fails.
platform::Status OpenRecordFileLocked(platform::File& file, const std::string& path);
// The same for a file that may not be there yet: a missing one is made
// empty first (also when a zap erases it meanwhile).
platform::Status OpenOrCreateRecordFileLocked(platform::File& file, const std::string& path);
// As OpenRecordFileLocked, with the one-byte lock at `lockOffset` in place
// of the records' lock: another lock of the same file, taken the same way.
platform::Status OpenFileLockedAt(platform::File& file, const std::string& path, uint32_t lockOffset);
// As OpenRecordFileLocked, for a file opened (read and write) by `path`
// already: the lock is taken on it, or on the file the name stands for now.
platform::Status LockOpenedRecordFile(platform::File& file, const std::string& path);
// Releases the lock and closes the file; a failure ends the run.
void CloseRecordFileLocked(platform::File& file);

// Whole records of the open file; a trailing part of a record does not count.
uint64_t CountWholeRecords(platform::File& file, size_t recordSize);

// Hands the whole records from `firstIndex` on to `visit` (index, bytes),
// until it returns true; returns whether it did. A failure ends the run.
bool FindRecord(platform::File& file, size_t recordSize, uint64_t firstIndex,
                const std::function<bool(uint64_t, const unsigned char*)>& visit);

// Writes one record at its index; a failure ends the run.
void WriteRecordAt(platform::File& file, size_t recordSize, uint64_t index, const unsigned char* bytes);
