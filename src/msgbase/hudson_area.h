#pragma once

#include "msgbase/message_area.h"

// Placeholder until the kind is written.
class HudsonArea : public MessageArea {
public:
    void AssignArea(const std::string&) override {}
    uint16_t OpenArea() override { return 1; }
    uint16_t CloseArea() override { return 0; }
};
