// Paths as DOS writes them and as the host writes them.
#pragma once

#include <string>

// True for a path that begins with a drive letter and a colon ("C:\RA").
bool HasDriveLetter(const std::string& path);

// A path the way it is shown or logged in capitals: a DOS path (one with a
// drive letter) upper-cased; a host path as written, since on the host the
// case is part of a name.
std::string PathInCapitals(const std::string& path);
