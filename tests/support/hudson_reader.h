// Reads the messages of a Hudson base byte by byte, as another program of the
// board would, so that tests can check what was posted without the kind's code.
#pragma once

#include <string>
#include <vector>

struct HudsonMessage {
    unsigned number = 0, board = 0, attributes = 0;
    std::string to, from, subject, text;
};

// The messages of MSGHDR.BBS in `directory` (a host path), in file order,
// each with the text of its blocks in MSGTXT.BBS.
std::vector<HudsonMessage> ReadHudsonMessages(const std::string& directory);

// A base of no messages: MSGINFO.BBS of zeros and the other four files empty.
void WriteEmptyHudsonBase(const std::string& directory);
