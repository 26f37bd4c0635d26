// What state the message base named by an area id is in, without opening it
// for a message or changing a byte: for the sysop's check of a board and for
// the cause shown when a base cannot be opened.
#pragma once

#include <string>

struct AreaState {
    bool usable = false;   // a message can be posted into it
    std::string note;      // what is wrong with it, or what it is
    std::string hostPath;  // where it is on the host
};

AreaState CheckMessageArea(const std::string& areaId);
