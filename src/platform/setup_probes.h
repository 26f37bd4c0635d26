// What the host gives the files of a board, asked without changing a byte:
// for the sysop's check of a set-up.
#pragma once

#include <string>

namespace platform {

// Whether accounts other than the one running (and root) can make or
// replace entries in the directory: it is writable by every account, or by a
// group that is not the running user's own. `who` names them ("every
// account", "the group 1001") and gives the mode.
bool OthersCanWriteDirectory(const std::string& dosPath, std::string& who);

}  // namespace platform
