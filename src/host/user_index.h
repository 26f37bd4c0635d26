// The board's user files: USERSIDX.BBS, LASTCALL.BBS and USERS.BBS.
#pragma once

#include <cstdint>
#include <string>

// The key of a name in USERSIDX.BBS: TextCrc32 of the name trimmed and
// upper-cased.
uint32_t NameCrc(const std::string& name);
