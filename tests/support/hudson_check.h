// Reads a Hudson base back from its bytes and says whether it is one that
// every reader and the next save can use: counters against headers and both
// indexes, text blocks in range and not shared, numbers unique and rising.
#pragma once

#include <string>
#include <vector>

#include "msgbase/hudson_area.h"

struct CheckedHudsonMessage {
    std::string header;  // the 187 bytes of MSGHDR.BBS
    std::string text;    // the counted characters of its blocks, in order
};

struct HudsonCheck {
    enum State {
        kConsistent,  // all five files, and everything agrees
        kNotMade,     // no MSGINFO.BBS and no message: the next open makes the base
        kUnfinished,  // consistent but for the appends of one save that never
                      // reached MSGINFO.BBS (a kill, a power cut): the next
                      // save settles them; `messages` are those counted
        kInconsistent,
    };
    State state = kInconsistent;
    std::vector<std::string> faults;  // what disagrees, one line each
    hudson::InfoRecord info;
    std::vector<CheckedHudsonMessage> messages;  // in MSGHDR.BBS order

    bool Usable() const { return state != kInconsistent; }
    std::string Report() const;  // the faults joined, for a failing test
};

// `hostDirectory` is the host path of the base directory.
HudsonCheck CheckHudsonBase(const std::string& hostDirectory);

// True when `earlier` are the first messages of `later`, byte for byte.
bool KeepsMessages(const std::vector<CheckedHudsonMessage>& earlier,
                   const std::vector<CheckedHudsonMessage>& later);
