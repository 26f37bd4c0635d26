// The board's user files: USERSIDX.BBS, LASTCALL.BBS and USERS.BBS.
#pragma once

#include <cstdint>
#include <string>

// The key of a name in USERSIDX.BBS: TextCrc32 of the name trimmed and
// upper-cased.
uint32_t NameCrc(const std::string& name);

// Sets the language number of CallRecord from the USERS.BBS record at the
// 0-based position; "-1" when USERS.BBS cannot be opened.
void GetUserLanguage(uint32_t position);
