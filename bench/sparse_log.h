// The board's log for the benchmarks: the calls at the end of a file whose
// first bytes are a hole, so that a log of any size costs no disk.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/board_fixture.h"

// Writes `log` at offset `holeBefore` of the board's C:\RA\RA1.LOG; a failure
// ends the benchmark.
inline void WriteSparseNodeLog(const Board& board, const std::string& log, uint64_t holeBefore) {
    int fd = open(board.Path("ra/RA1.LOG").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || pwrite(fd, log.data(), log.size(), static_cast<off_t>(holeBefore)) != static_cast<ssize_t>(log.size())) {
        std::perror("writing the log");
        std::exit(1);
    }
    close(fd);
}
