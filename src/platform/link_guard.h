// Opens on host paths that follow no symbolic link planted by another local
// account: a link is followed only when it belongs to the user the program
// runs as or to root, at every component of the path, the last one included.
// Anyone else's link fails with EACCES. Each component is opened relative to
// the directory reached before it, without following a link, and a link's
// owner is read from the descriptor of the link itself, so nothing can be
// swapped in between the test and the use. Answers are host descriptors, or
// -1 with errno set.
#pragma once

#include <string>

namespace platform {

// open(2) of `hostPath` with `flags` (O_NOFOLLOW is implied and handled
// here) and `mode` for a file it creates.
int OpenFollowingOwnLinks(const std::string& hostPath, int flags, unsigned mode);

// The same for a path relative to the directory `base` (AT_FDCWD: the
// current one); an absolute path starts at the root.
int OpenAtFollowingOwnLinks(int base, const std::string& path, int flags, unsigned mode);

// The directory that holds the last component of `hostPath`, opened as a
// path descriptor, and that component (not followed) in `name`, for the
// operations that act on a name: rename, link, unlink, mkdir.
int OpenParentFollowingOwnLinks(const std::string& hostPath, std::string& name);

// The directory `hostPath` names, opened as a path descriptor.
int OpenDirectoryFollowingOwnLinks(const std::string& hostPath);
int OpenDirectoryAtFollowingOwnLinks(int base, const std::string& path);

// The last component of a host path and the directory that holds it, for
// the calls of the *at family; the directory is closed with it.
class GuardedName {
public:
    GuardedName() = default;
    ~GuardedName();
    GuardedName(const GuardedName&) = delete;
    GuardedName& operator=(const GuardedName&) = delete;

    // False with errno set when the directory cannot be reached.
    bool Reach(const std::string& hostPath);
    int directory() const { return directory_; }
    const char* name() const { return name_.c_str(); }

private:
    int directory_ = -1;
    std::string name_;
};

}  // namespace platform
