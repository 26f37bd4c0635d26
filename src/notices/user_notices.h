// Notices to users: the carrier drop notice and the security drop notice.
#pragma once

#include <optional>
#include <cstdint>
#include <functional>
#include <string>

// `onSaved` is called as soon as the notice is saved.
void PostCarrierDropNotice(const std::function<void()>& onSaved = {});
// True when the notice was saved.
bool PostSecurityDropNotice(std::optional<uint32_t> userRecordPosition);

// A message area id: the base type, the board when the type is a Hudson
// "H" (one or two digits taken as if written with leading zeros), and the
// base's path.
std::string MessageBaseAreaId(const std::string& baseType, const std::string& board, const std::string& base);
// The users' message area id, from USERBASETYPE, USERBOARD and USERMSGBASE.
std::string UsersAreaId();
// "ZEMOT 1.05" with USEPRGNAME on, else the sysop's name.
std::string NoticeSender();
