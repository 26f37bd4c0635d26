/*
 * Converts between the raw bytes of a user record and the fields the program uses; opening,
 * seeking and writing are left to the callers.
 */
#include "host/users_bbs.h"

#include "base/bytes.h"

namespace users_bbs {

UserRecord DecodeUserRecord(const unsigned char* in) {
    UserRecord record;
    record.security = GetU16(in + kSecurityOffset);
    record.language = in[kLanguageOffset];
    return record;
}

void EncodeSecurityWord(uint16_t security, unsigned char* out) { PutU16(out, security); }

}  // namespace users_bbs
