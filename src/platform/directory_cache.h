// Where the names of DOS paths lead on a POSIX host, resolved one directory
// at a time and remembered for the run.
//
// On a network file system every call that names a path is a round trip to
// the server, so each directory a run uses is reached once: its descriptor
// stays open for the run (when KeepDirectoriesForRun was called; otherwise
// for one operation) and files are named relative to it. A directory's
// entries are read only when a name must be matched without regard to case,
// and are kept for the run; what the program itself creates, renames or
// erases there is put into them. A name the kept entries do not hold is
// never taken for missing on their word: the entries are read again first,
// since another node may have made the file meanwhile.
//
// Only the file services of this folder use it.
#pragma once

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Which symbolic links the way to a directory may follow.
enum class LinkRule {
    AnyLink,   // every link, as a read of the board's files always could
    OwnLinks,  // only those of the running user and of root (else EACCES)
};

// A DOS path reached: the directory that holds its last component, and that
// component as the program spelled it (`spelled`; "." for the directory
// itself). directory() and At() are for the calls of the *at family:
// openat(reached.directory(), reached.At(name).c_str(), ...); the descriptor
// belongs to the cache and may change when the directory is listed, so it is
// asked for at each call.
struct ReachedPath {
    int slot = -1;
    std::string spelled;
    std::string hostDirectory;  // host text of the directory, "" or ending in '/'
    int directory() const;
    std::string At(const std::string& name) const;
    std::string HostName(const std::string& name) const { return hostDirectory + name; }
};

// Marks the start of one file service: entries read before it are no longer
// trusted to tell that a name is missing. Ends with the service; when the
// directories are not kept for the run, the service's own are closed then.
class CacheOperation {
public:
    CacheOperation();
    ~CacheOperation();
    CacheOperation(const CacheOperation&) = delete;
    CacheOperation& operator=(const CacheOperation&) = delete;
};

// After an operation missed a name: forgets each kept directory that was
// erased since it was reached (a directory removed and made again), so that
// the operation can be tried once more on the new one. True when one was.
bool ForgetDeadDirectories();

// Reaches the directory of `dosPath`: 0, or the DOS error (3 for a drive
// without its variable or a directory that is not there) with errno set
// where a host call failed.
uint16_t ReachPath(const std::string& dosPath, LinkRule rule, ReachedPath& reached);

// The names in the reached directory that may stand for `spelled` when an
// existing entry is wanted, best first: the exact name, else one that differs
// only in case. The first is the name as spelled; the second, when it
// differs, the name in capitals (tried without reading the entries); each
// later one is asked for after a try of the one before failed with ENOENT,
// and comes from the kept entries, else from the entries read anew (once)
// to find a name made meanwhile. False when nothing is left to try.
class NameChoice {
public:
    explicit NameChoice(const ReachedPath& reached) : slot_(reached.slot), spelled_(reached.spelled) {}
    NameChoice(int slot, const std::string& spelled) : slot_(slot), spelled_(spelled) {}
    bool Next(std::string& name);

private:
    int slot_;
    std::string spelled_;
    bool relisted_ = false;
    bool upperTried_ = false;
    std::vector<std::string> tried_;
};

// Tries the names that may stand for the reached one, best first, while a
// try (`attempt(name)`, true on success, else errno set) fails with ENOENT:
// 0 with `name` the one that served, or the errno of the last try.
template <typename Try>
int TryExistingNames(const ReachedPath& reached, std::string& name, Try attempt) {
    NameChoice choice(reached);
    int err = ENOENT;
    while (choice.Next(name)) {
        if (attempt(name)) return 0;
        err = errno;
        if (err != ENOENT) break;
    }
    return err;
}

// The name under which something new is made for `spelled`: an entry that
// matches it (exact first, else without regard to case), read fresh when the
// kept entries hold none, else `spelled` itself.
std::string NameToCreate(const ReachedPath& reached);

// What the program did to the names of a reached directory, so that the
// kept entries stay true.
void NoteAdded(const ReachedPath& reached, const std::string& name);
void NoteRemoved(const ReachedPath& reached, const std::string& name);

// Reads the entries of the reached directory (fresh, every time): each name
// with its type from the directory (DT_*). 0 or errno.
struct ListedEntry {
    std::string name;
    unsigned char type;
};
int ListDirectory(const ReachedPath& reached, std::vector<ListedEntry>& entries);

}  // namespace platform
