// Why a file operation failed, in the words of a line for the sysop: the DOS
// error or the missing drive variable, and the host path it came to.
#pragma once

#include <cstdint>
#include <string>

#include "platform/status.h"

namespace platform {

// "file not found", "access denied", ... for a DOS error number.
std::string DosErrorName(uint16_t error);

// The environment variable that the drive letter of a DOS path needs and
// that is not set ("ZEMOT_DRIVE_C"); empty when the path needs none or has it.
std::string MissingDriveVariable(const std::string& dosPath);

// "<cause>: <host path>" of a failure: "drive C: has no ZEMOT_DRIVE_C:
// C:\RA\CONFIG.RA" (no host path exists then), else "DOS error 2 (file not
// found): /srv/...", or a base's refusal in its own words ("the base is full
// (pack it): /srv/...").
std::string FailureCause(const Status& status);

// The host path of a DOS path for display, or the DOS path itself when its
// drive has no host directory.
std::string ShownHostPath(const std::string& dosPath);

}  // namespace platform
