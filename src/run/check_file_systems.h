// zemot --check: the file system of each file that the nodes share, what a
// board with nodes on several hosts needs of it, and whether it takes the
// byte-range locks a run takes.
#pragma once

#include <string>
#include <vector>

#include "platform/file_system.h"

struct FileSystemFinding {
    enum Level { kFine, kWarning, kProblem };
    Level level = kFine;
    std::string text;
};

// The shared files of this board's configuration, each named with its file
// system, then one line per network or FUSE file system on what the board
// needs there. `haveRa` tells that RA is set (LASTCALL.BBS can be found).
std::vector<FileSystemFinding> CheckFileSystems(bool haveRa);

// What a board with nodes on several hosts needs of the file system, for
// one mounted there.
FileSystemFinding FileSystemAdvice(const platform::FileSystemInfo& info);
