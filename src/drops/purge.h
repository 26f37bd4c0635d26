// /PURGE: removes callers without drops and records marked deleted from
// ZEMOT.USR, copying the file through ZMTUSR.$$$.
#pragma once

#include <cstddef>
#include <cstdint>

#include "drops/user_drop_file.h"

// A user record stays when it has drops and is not marked deleted.
bool KeepsUserDropRecord(const unsigned char* record);

void PurgeUserDropFile();
