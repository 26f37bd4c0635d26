#include "notices/user_notices.h"

// The notices come with the message bases.
void PostCarrierDropNotice() {}
void PostSecurityDropNotice(std::optional<uint32_t> /*userRecordPosition*/) {}
