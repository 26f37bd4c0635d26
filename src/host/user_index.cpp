#include "host/user_index.h"

#include "msgbase/crc32.h"
#include "run/text.h"

uint32_t NameCrc(const std::string& name) { return TextCrc32(DosUpperCase(Trim(name))); }
