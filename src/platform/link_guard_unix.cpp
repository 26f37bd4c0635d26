// Walking a host path one component at a time from directory descriptors,
// following only the links of the running user and of root.
#include "platform/link_guard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>

namespace platform {

namespace {

// As many links as the kernel follows in one path.
constexpr int kMostLinks = 40;

bool TrustedLinkOwner(uid_t owner) { return owner == 0 || owner == geteuid(); }

std::deque<std::string> ComponentsOf(const std::string& path) {
    std::deque<std::string> components;
    size_t pos = 0;
    while (pos < path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string::npos) end = path.size();
        if (end > pos) components.push_back(path.substr(pos, end - pos));
        pos = end + 1;
    }
    return components;
}

// The directory reached so far and the components still to walk.
class PathWalk {
public:
    explicit PathWalk(const std::string& hostPath) : PathWalk(AT_FDCWD, hostPath) {}
    // A path relative to the directory `base` (AT_FDCWD: the current one).
    PathWalk(int base, const std::string& hostPath) : pending_(ComponentsOf(hostPath)) {
        if (!hostPath.empty() && hostPath[0] == '/') directory_ = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        else if (base == AT_FDCWD) directory_ = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
        else directory_ = fcntl(base, F_DUPFD_CLOEXEC, 0);
        if (directory_ < 0) error_ = errno;
    }
    ~PathWalk() {
        if (directory_ >= 0) close(directory_);
    }
    PathWalk(const PathWalk&) = delete;
    PathWalk& operator=(const PathWalk&) = delete;

    int error() const { return error_; }
    int directory() const { return directory_; }
    size_t left() const { return pending_.size(); }
    std::string Take() {
        std::string component = pending_.front();
        pending_.pop_front();
        return component;
    }
    void PutBack(const std::string& component) { pending_.push_front(component); }

    // Goes down into `component`, a directory or a link to follow.
    int Enter(const std::string& component) {
        int fd = openat(directory_, component.c_str(), O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            close(directory_);
            directory_ = fd;
            return 0;
        }
        if (errno != ENOTDIR) return errno;
        // A link opened without O_DIRECTORY's test, or a plain file.
        const int followed = Follow(component);
        return followed == EINVAL ? ENOTDIR : followed;
    }

    // Puts the target of the link `component` of the current directory in
    // front of the components left, when the link may be followed: 0, or
    // EACCES for another's link, EINVAL when the name is no link (now).
    int Follow(const std::string& component) {
        if (++links_ > kMostLinks) return ELOOP;
        int link = openat(directory_, component.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (link < 0) return errno;
        struct stat st;
        if (fstat(link, &st) != 0) {
            const int err = errno;
            close(link);
            return err;
        }
        if (!S_ISLNK(st.st_mode)) {
            close(link);
            return EINVAL;
        }
        if (!TrustedLinkOwner(st.st_uid)) {
            close(link);
            return EACCES;
        }
        // The target is read from the same link whose owner was tested.
        std::string target(st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 4096, '\0');
        const ssize_t got = readlinkat(link, "", target.data(), target.size());
        const int err = errno;
        close(link);
        if (got < 0) return err;
        if (got == 0) return ENOENT;
        if (static_cast<size_t>(got) >= target.size()) return ENAMETOOLONG;
        target.resize(static_cast<size_t>(got));
        std::deque<std::string> spliced = ComponentsOf(target);
        pending_.insert(pending_.begin(), spliced.begin(), spliced.end());
        if (target[0] == '/') {
            int root = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (root < 0) return errno;
            close(directory_);
            directory_ = root;
        }
        return 0;
    }

    // Walks every component but the last; false with errno set on failure.
    bool WalkToLast() {
        if (error_) {
            errno = error_;
            return false;
        }
        while (pending_.size() > 1) {
            if (int err = Enter(Take())) {
                errno = err;
                return false;
            }
        }
        return true;
    }

    // The descriptor, now the caller's.
    int Release() {
        const int fd = directory_;
        directory_ = -1;
        return fd;
    }

private:
    std::deque<std::string> pending_;
    int directory_ = -1;
    int error_ = 0;
    int links_ = 0;
};

}  // namespace

int OpenFollowingOwnLinks(const std::string& hostPath, int flags, unsigned mode) {
    return OpenAtFollowingOwnLinks(AT_FDCWD, hostPath, flags, mode);
}

int OpenAtFollowingOwnLinks(int base, const std::string& path, int flags, unsigned mode) {
    PathWalk walk(base, path);
    for (;;) {
        if (!walk.WalkToLast()) return -1;
        if (walk.left() == 0) {
            // The root or the current directory itself: no link on the way.
            return openat(walk.directory(), ".", flags, mode);
        }
        const std::string last = walk.Take();
        // O_NOFOLLOW: a link at the name is neither followed nor created nor
        // truncated through; it fails with ELOOP, and is followed below only
        // when its owner may be trusted. With O_EXCL a link is an existing
        // name (EEXIST), followed by nobody.
        const int fd = openat(walk.directory(), last.c_str(), flags | O_NOFOLLOW, mode);
        if (fd >= 0 || errno != ELOOP) return fd;
        const int err = walk.Follow(last);
        if (err == EINVAL) {
            // The link was replaced by a file in between: open the name again.
            walk.PutBack(last);
            continue;
        }
        if (err) {
            errno = err;
            return -1;
        }
    }
}

int OpenParentFollowingOwnLinks(const std::string& hostPath, std::string& name) {
    name.clear();
    PathWalk walk(hostPath);
    if (!walk.WalkToLast()) return -1;
    name = walk.left() ? walk.Take() : std::string(".");
    return walk.Release();
}

int OpenDirectoryFollowingOwnLinks(const std::string& hostPath) {
    return OpenDirectoryAtFollowingOwnLinks(AT_FDCWD, hostPath);
}

int OpenDirectoryAtFollowingOwnLinks(int base, const std::string& path) {
    PathWalk walk(base, path);
    if (walk.error()) {
        errno = walk.error();
        return -1;
    }
    // A trusted link on the way leaves its target's components to walk.
    while (walk.left()) {
        if (int err = walk.Enter(walk.Take())) {
            errno = err;
            return -1;
        }
    }
    return walk.Release();
}

GuardedName::~GuardedName() {
    if (directory_ >= 0) close(directory_);
}

bool GuardedName::Reach(const std::string& hostPath) {
    if (directory_ >= 0) close(directory_);
    directory_ = OpenParentFollowingOwnLinks(hostPath, name_);
    return directory_ >= 0;
}

}  // namespace platform
