// /VIEW: the full-screen viewer of ZEMOT.USR, in which a record can be marked
// deleted (or the mark taken off) and given a new drop count.
#pragma once

#include <cstdint>
#include <functional>

void ViewUserDropFile();

// The viewer's loop: the labels, then the list from its start item (the
// record just edited, else the first) until Esc. `showList(start)` shows the
// list and gives its result: 0 for Esc, the chosen item for Enter, negative
// when the list cannot be shown, which ends the loop too.
void RunViewerLoop(const std::function<int64_t(uint32_t start)>& showList);
