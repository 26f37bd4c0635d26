// Notices to users: the carrier drop notice and the security drop notice.
#pragma once

#include <optional>
#include <cstdint>

void PostCarrierDropNotice();
void PostSecurityDropNotice(std::optional<uint32_t> userRecordPosition);
