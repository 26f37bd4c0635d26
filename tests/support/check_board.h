// The board of the tests of zemot --check, and a picture of its files to
// show that the check writes nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/board_fixture.h"

// A board on which a run finds everything: notices to board 1 of the Hudson
// base in C:\HUDSON, reports to the JAM base C:\JAM\SYSOP; ZEMOT.CFG holds
// USERFILE, those five lines and the extra ones, in that order.
void LayOutGoodBoard(Board& board, const std::vector<std::string>& extraConfig = {});

// Every file of the board with its size and modification time.
std::map<std::string, std::pair<uintmax_t, std::filesystem::file_time_type>> Snapshot(const Board& board);
