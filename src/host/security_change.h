// The security change of the excessive-drop scan: a caller's security level
// in USERS.BBS is lowered to DROPSEC. Of USERS.BBS only the two bytes of that
// caller's security word are written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The user index of the scan: USERMSGBASE + "\usersidx.bbs"; when that file
// is not there and the users' base is not Hudson (USERMSGBASE is then a JAM
// base's path), the board's own index in the user index directory of
// CONFIG.RA, as the normal run reads it.
std::string SecurityIndexPath();

// The 0-based number of the first record of that index whose name CRC or
// handle CRC is the NameCrc of the name; nothing when there is none or the
// index cannot be opened (which is reported).
std::optional<uint32_t> FindUserIndexRecord(const std::string& name);

// What a security change did.
struct SecurityChangeOutcome {
    // The record position found in the index (also when the level was kept
    // or USERS.BBS could not be opened); nothing when the user is not found.
    std::optional<uint32_t> position;
};

// Lowers the user's security level to DROPSEC. A level already at or below
// DROPSEC, and the level of the sysop (the user SYSOPNAME finds in the
// index), are kept and said so; the failures are reported.
SecurityChangeOutcome ChangeUserSecurity(const std::string& name);
