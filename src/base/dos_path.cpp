/*
 * Tells DOS paths from host paths by the first two characters alone; only DOS paths change case.
 */
#include "base/dos_path.h"

#include "base/dos_case.h"

bool HasDriveLetter(const std::string& path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

std::string PathInCapitals(const std::string& path) {
    return HasDriveLetter(path) ? DosUpperCase(path) : path;
}
