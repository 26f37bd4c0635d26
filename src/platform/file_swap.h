// Giving a file that other processes use a new content under its name: a
// second name for a file, a rename that takes the place of an existing file
// in one step, and a test of which file a name stands for now.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos_files.h"

namespace platform {

// Gives an existing file a second name; never replaces (error 5 when the
// new name exists).
Status LinkFile(const std::string& existingDosPath, const std::string& newDosPath);

// Puts `fromDosPath` in the place of `toDosPath` in one step: whoever opens
// the name finds either the old file or the new one, never nothing.
Status ReplaceFile(const std::string& fromDosPath, const std::string& toDosPath);

// Starts writing the file's changed data to the disk without waiting for
// it, so that a flush later has less to wait for. Nothing to report.
void StartWritingToDisk(File& file);

// Whether the name still stands for the open file: false when it now names
// another file or none (the file was erased); a failed test is true.
bool NameStillOpensFile(File& file, const std::string& dosPath);

}  // namespace platform
