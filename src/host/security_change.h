// The security change of the excessive-drop scan: a caller's security level
// in USERS.BBS becomes DROPSEC. Of USERS.BBS only the two bytes of that
// caller's security word are written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The user index of the USERMSGBASE directory: USERMSGBASE + "\usersidx.bbs".
std::string SecurityIndexPath();

// The 0-based number of the first record of that index whose name CRC or
// handle CRC is the NameCrc of the name; nothing when there is none or the
// index cannot be opened (which is reported). `opened`, when given, tells
// whether it could be.
std::optional<uint32_t> FindUserIndexRecord(const std::string& name, bool* opened = nullptr);

// What a security change did.
struct SecurityChangeOutcome {
    // The record position found in the index (also when USERS.BBS could not
    // be opened); nothing when the user is not found.
    std::optional<uint32_t> position;
    // The level is set, or there is nothing to set: the index holds no such
    // user. False when the index or USERS.BBS could not be opened.
    bool done = false;
};

// Sets the user's security level to DROPSEC; the failures are reported.
SecurityChangeOutcome ChangeUserSecurity(const std::string& name);
