// File services on a POSIX host: DOS paths to host paths, DOS error numbers,
// open-file-description locks, unique names, rename without replace, search.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "base/dos_case.h"
#include "base/dos_path.h"
#include "platform/directory_cache.h"
#include "platform/dos_files.h"
#include "platform/host_process.h"
#include "platform/host_services.h"
#include "platform/link_guard.h"

#ifndef RENAME_NOREPLACE
// Supplied for system headers that lack the name. The rename further down goes through syscall, so
// it needs only this value and no library wrapper.
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace platform {

namespace {

// Both characters separate, so C:\RA/TEXT splits into the same components as C:\RA\TEXT.
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Compares byte by byte after folding, so the lengths must agree first. The casts keep bytes above
// 127 from reaching DosUpperChar as negative values.
bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (DosUpperChar(static_cast<unsigned char>(a[i])) !=
            DosUpperChar(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The entry of `directory` that matches `component`: an exact match wins,
// else the first match without regard to case, else the component as written.
std::string MatchComponent(const std::string& directory, const std::string& component) {
    if (component == "." || component == "..") return component;
    std::string exact = directory + component;
    struct stat st;
    // lstat looks at the entry itself, so a link whose target is missing still counts as an exact
    // match and the directory is not scanned for another spelling.
    if (lstat(exact.c_str(), &st) == 0) return component;
    // `directory` is a host prefix that ends in a slash or is empty. Empty stands for the current
    // directory, which opendir accepts only as ".".
    DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
    // A directory that cannot be listed gives the component back as written, so building the path
    // goes on without an error of its own.
    if (!dir) return component;
    std::string found = component;
    while (struct dirent* entry = readdir(dir)) {
        // With both README and Readme present, a request for readme gets whichever readdir returns
        // first; the entries are not sorted.
        if (SameNameIgnoringCase(entry->d_name, component)) {
            found = entry->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}

// `writing` matters only for an errno without a case of its own: EIO becomes a disk write error
// when it is true and a disk read error when it is false. A full disk is a write error either way.
uint16_t ErrnoToDos(int err, bool writing) {
    switch (err) {
        case 0: return kDosOk;
        case ENOENT: return kDosFileNotFound;
        case ENOTDIR:
        case ELOOP:
        case ENAMETOOLONG: return kDosPathNotFound;
        case EMFILE:
        case ENFILE: return kDosTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        // An existing name comes back as access denied. The error 5 that CreateNew and RenameFile
        // promise for a name already taken rests on this case.
        case EEXIST:
        case ETXTBSY:
        case EBUSY: return kDosAccessDenied;
        case EBADF: return kDosInvalidHandle;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return kDosDiskWriteError;
        default: return writing ? kDosDiskWriteError : kDosDiskReadError;
    }
}

// Reads errno, so it has to be called straight after the failed host call, before anything else
// can change it.
uint16_t CurrentError(bool writing) { return ErrnoToDos(errno, writing); }

// Matches a name against a DOS wildcard pattern without regard to case.
bool WildcardMatch(const char* pattern, const char* name) {
    if (*pattern == '\0') return *name == '\0';
    if (*pattern == '*') {
        // The star tries every rest of the name, the empty one included, which is why the end is
        // tested after the recursive call. For "*.RA" and "CONFIG.RA" it passes over six
        // characters until ".RA" is left to match ".RA".
        for (const char* n = name;; ++n) {
            if (WildcardMatch(pattern + 1, n)) return true;
            if (*n == '\0') return false;
        }
    }
    // The end of the name is tested before the question mark, so ? stands for exactly one
    // character: "A?" matches "AB" but not "A".
    if (*name == '\0') return false;
    if (*pattern != '?' &&
        DosUpperChar(static_cast<unsigned char>(*pattern)) !=
            DosUpperChar(static_cast<unsigned char>(*name)))
        return false;
    return WildcardMatch(pattern + 1, name + 1);
}

bool WildcardMatchDos(const std::string& pattern, const std::string& name) {
    // "*.*" means every name, with or without an extension, as on DOS.
    if (pattern == "*.*") return true;
    if (WildcardMatch(pattern.c_str(), name.c_str())) return true;
    // A name without a dot matches a pattern that ends in ".*" or ".".
    if (name.find('.') == std::string::npos) {
        // "README.*" fails the plain match against "README" because of its dot. Without the last
        // two characters the pattern is "README" and matches.
        if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0)
            return WildcardMatch(pattern.substr(0, pattern.size() - 2).c_str(), name.c_str());
    }
    return false;
}

}  // namespace

// Tries the path as spelled first and only then walks it, matching each component in the directory
// built so far. With ZEMOT_DRIVE_C set to /srv/c, c:\ra\config.ra is tried as /srv/c/ra/config.ra.
// If that is missing, /srv/c/ may yield RA and /srv/c/RA/ may yield CONFIG.RA, giving
// /srv/c/RA/CONFIG.RA. Components that match nothing stay as written, so a path to a missing file
// still gets a result.
std::string HostPath(const std::string& dosPath, uint16_t& error) {
    error = kDosOk;
    std::string rest = dosPath;
    std::string host;
    if (HasDriveLetter(rest)) {
        char letter = static_cast<char>(DosUpperChar(static_cast<unsigned char>(rest[0])));
        bool isSet = false;
        std::string root = GetEnvironment(std::string("ZEMOT_DRIVE_") + letter, &isSet);
        // A variable that is set but empty counts as unmapped; the call of back() below needs at
        // least one character.
        if (!isSet || root.empty()) {
            error = kDosPathNotFound;
            return std::string();
        }
        host = root;
        if (host.back() != '/') host += '/';
        // The two drive characters go, then at most one separator, so C:X and C:\X name the same
        // host path. No current directory is kept per drive.
        rest = rest.substr(2);
        if (!rest.empty() && IsSeparator(rest[0])) rest = rest.substr(1);
    } else if (!rest.empty() && IsSeparator(rest[0])) {
        // Without a drive letter, a leading separator means the root of the host's file system,
        // not that of a mapped drive.
        host = "/";
        rest = rest.substr(1);
    }
    if (rest.empty() && host.empty()) return std::string(".");

    // Fast path: every component exists as written.
    std::string direct = host;
    for (char c : rest) direct += (c == '\\') ? '/' : c;
    struct stat st;
    if (lstat(direct.c_str(), &st) == 0) return direct;

    // Runs of separators are skipped, so A\\B gives the components A and B. `host` grows by one
    // matched component per round and serves as the directory in which the next one is looked up.
    size_t pos = 0;
    while (pos < rest.size()) {
        while (pos < rest.size() && IsSeparator(rest[pos])) ++pos;
        if (pos >= rest.size()) break;
        size_t end = pos;
        while (end < rest.size() && !IsSeparator(rest[end])) ++end;
        std::string component = rest.substr(pos, end - pos);
        host += MatchComponent(host, component);
        // The slash is added only when more text follows. MatchComponent therefore gets a prefix
        // it can simply join a name to, and a plain file name ends without one.
        if (end < rest.size()) host += '/';
        pos = end;
    }
    // A path that ended in a separator names a directory.
    if (!rest.empty() && IsSeparator(rest.back()) && (host.empty() || host.back() != '/')) host += '/';
    return host.empty() ? std::string(".") : host;
}

namespace {

// A host call on a name in a directory that was reached: ENOENT is a missing
// file (2), the directory being there.
uint16_t NameError(int err) { return err == ENOENT ? uint16_t{kDosFileNotFound} : ErrnoToDos(err, false); }

// A name opened in a reached directory: with `ownLinks`, a link at the name
// is followed only when it belongs to the running user or to root.
// `noLink` tells that the name was known to be no link.
int OpenReached(const ReachedPath& reached, const std::string& name, int flags, bool ownLinks, bool& noLink) {
    const std::string at = reached.At(name);
    noLink = false;
    if (!ownLinks) return openat(reached.directory(), at.c_str(), flags, 0666);
    // O_NOFOLLOW makes the open fail with ELOOP when the name is a symbolic link, so a successful
    // open proves that it was none.
    const int fd = openat(reached.directory(), at.c_str(), flags | O_NOFOLLOW, 0666);
    noLink = fd >= 0;
    // Only ELOOP leads to the second attempt under the ownership rule. Any other failure returns
    // with errno untouched, and the caller reads it from there.
    if (fd >= 0 || errno != ELOOP) return fd;
    return OpenAtFollowingOwnLinks(reached.directory(), at, flags, 0666);
}

// Reaches the directory, tries existing names, creates if the mode allows it, then checks what was
// opened. `file` is overwritten at the start and not closed, so it must not hold an open handle;
// after any failure it is a closed file.
uint16_t OpenOnce(File& file, const std::string& dosPath, OpenMode mode) {
    file = File{};
    CacheOperation operation;
    // A file that is only read follows any link, as the board's files always
    // could; every other open refuses the links of other accounts.
    const bool ownLinks = mode != OpenMode::Read;
    ReachedPath reached;
    if (uint16_t error = ReachPath(dosPath, ownLinks ? LinkRule::OwnLinks : LinkRule::AnyLink, reached)) return error;
    int flags = O_CLOEXEC;
    switch (mode) {
        case OpenMode::Read:
        case OpenMode::ReadOwnLinks: flags |= O_RDONLY; break;
        case OpenMode::ReadWrite: flags |= O_RDWR; break;
        case OpenMode::Create: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
        // With O_APPEND the host moves to the end before each write, whatever SeekFile set
        // earlier. The handle is write-only, so a read through it fails as an invalid handle.
        case OpenMode::Append: flags |= O_WRONLY | O_APPEND; break;
        // O_EXCL makes the test for an existing name and the creation one step, so two processes
        // cannot both succeed in making the file.
        case OpenMode::CreateNew: flags |= O_WRONLY | O_APPEND | O_CREAT | O_EXCL; break;
    }
    // A file opened to be read must be a plain file: a FIFO or a device
    // would block the open or the reads for good. The open itself must not
    // wait for a writer, so it is made without blocking; on a plain file
    // that flag changes nothing, so it stays.
    const bool plainOnly = mode == OpenMode::Read || mode == OpenMode::ReadOwnLinks;
    if (plainOnly) flags |= O_NONBLOCK;
    int fd = -1;
    std::string name;
    int err = 0;
    bool noLink = false;
    if (mode != OpenMode::CreateNew) {
        // An existing file first, under its own name; a new one only when
        // none matches (exact first, else without regard to case).
        err = TryExistingNames(reached, name, [&](const std::string& candidate) {
            // O_CREAT is masked so that a missing candidate fails instead of being made. O_TRUNC
            // stays: Create on config.ra empties an existing CONFIG.RA rather than making a second
            // file beside it.
            fd = OpenReached(reached, candidate, flags & ~O_CREAT, ownLinks, noLink);
            return fd >= 0;
        });
    }
    // CreateNew skipped the search and still has `err` at 0, so it is named here. For Create only
    // ENOENT leads on to creation; an existing file that refuses the open keeps its own error.
    if (fd < 0 && (flags & O_CREAT) && (mode == OpenMode::CreateNew || err == ENOENT)) {
        name = NameToCreate(reached);
        fd = OpenReached(reached, name, flags, ownLinks, noLink);
        err = fd < 0 ? errno : 0;
        // What is kept of the directory's entries has to follow each change made here, or a later
        // lookup could miss the new name. Erase, rename and directory creation report their
        // changes for the same reason.
        if (fd >= 0) NoteAdded(reached, name);
    }
    if (fd < 0) return NameError(err);
    struct stat st;
    // The check is made on the descriptor, so it concerns the very file that was opened even if
    // the name changes meanwhile. A directory can be opened for reading on the host and has to be
    // turned away here.
    const bool known = fstat(fd, &st) == 0;
    if (known && (S_ISDIR(st.st_mode) || (plainOnly && !S_ISREG(st.st_mode)))) {
        close(fd);
        return kDosAccessDenied;
    }
    file.handle = fd;
    file.name = dosPath;
    // An entry found under another case fails the comparison, and a followed link leaves `noLink`
    // false. Under Read `noLink` is never set, so the flag stays false in that mode even for an
    // exact match.
    file.openedByOwnName = noLink && name == reached.spelled;
    return kDosOk;
}

uint16_t NativeClose(File& file) {
    if (!file.IsOpen()) return kDosFileNotOpen;
    int rc = close(file.handle);
    // The handle is given up whether or not close succeeded. The host may hand the same number to
    // another file at once, and a second close would then hit that one.
    file.handle = -1;
    return rc == 0 ? uint16_t{kDosOk} : CurrentError(true);
}

// One host read may return less than asked, so it is repeated until `count` is met or the file
// ends. Reaching the end is no error: 100 bytes asked with 60 left gives `got` 60 and success.
// After a failure `got` still counts the bytes that came before it.
uint16_t NativeRead(File& file, void* buffer, size_t count, size_t& got) {
    got = 0;
    if (!file.IsOpen()) return kDosFileNotOpen;
    auto* out = static_cast<unsigned char*>(buffer);
    while (got < count) {
        ssize_t n = read(file.handle, out + got, count - got);
        if (n < 0) {
            // A signal interrupted the call before any byte was moved, so the same request is made
            // again.
            if (errno == EINTR) continue;
            return CurrentError(false);
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return kDosOk;
}

// Goes on after partial writes until all bytes are out. When a later round fails, the bytes of the
// earlier ones are already in the file.
uint16_t NativeWrite(File& file, const void* buffer, size_t count) {
    if (!file.IsOpen()) return kDosFileNotOpen;
    const auto* in = static_cast<const unsigned char*>(buffer);
    size_t done = 0;
    while (done < count) {
        ssize_t n = write(file.handle, in + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return CurrentError(true);
        }
        // A write that accepts nothing and reports no error would otherwise keep this loop running
        // for ever.
        if (n == 0) return kDosDiskWriteError;
        done += static_cast<size_t>(n);
    }
    return kDosOk;
}

uint16_t NativeSeek(File& file, uint64_t offset) {
    if (!file.IsOpen()) return kDosFileNotOpen;
    // A position past the end is accepted and does not lengthen the file by itself; only a later
    // write or a truncate there does.
    if (lseek(file.handle, static_cast<off_t>(offset), SEEK_SET) < 0) return CurrentError(false);
    return kDosOk;
}

uint16_t NativeSeekToEnd(File& file, uint64_t* newOffset) {
    if (!file.IsOpen()) return kDosFileNotOpen;
    off_t at = lseek(file.handle, 0, SEEK_END);
    if (at < 0) return CurrentError(false);
    if (newOffset) *newOffset = static_cast<uint64_t>(at);
    return kDosOk;
}

uint16_t NativeSize(File& file, uint64_t& size) {
    if (!file.IsOpen()) return kDosFileNotOpen;
    struct stat st;
    if (fstat(file.handle, &st) != 0) return CurrentError(false);
    size = static_cast<uint64_t>(st.st_size);
    return kDosOk;
}

// Cuts the file at its current position.
uint16_t NativeTruncate(File& file) {
    if (!file.IsOpen()) return kDosFileNotOpen;
    // Moving by 0 from the current position only reads it. If it lies past the end, the file
    // grows: at position 50 a file of 20 bytes becomes 50 long, the rest filled with zeros.
    const off_t at = lseek(file.handle, 0, SEEK_CUR);
    if (at < 0) return CurrentError(false);
    if (ftruncate(file.handle, at) != 0) return CurrentError(true);
    return kDosOk;
}

uint16_t NativeFlush(File& file) {
    if (!file.IsOpen()) return kDosFileNotOpen;
    // EINVAL comes from objects that cannot be synchronized and EROFS from a read-only file
    // system; both count as flushed.
    if (fsync(file.handle) != 0 && errno != EINVAL && errno != EROFS) return CurrentError(true);
    return kDosOk;
}

// The lock belongs to the open file description, not to the process. Closing another handle of the
// same file does not drop it, and a second open in the same process conflicts with it. A closed
// file answers with invalid handle here, unlike the other calls on a handle.
uint16_t SetRangeLock(File& file, uint64_t offset, uint64_t length, short type) {
    if (!file.IsOpen()) return kDosInvalidHandle;
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(offset);
    // To the host a length of 0 means everything from the offset on, however far the file grows.
    lock.l_len = static_cast<off_t>(length);
    // F_OFD_SETLK requires this field to be 0 and refuses the request otherwise. The call does not
    // wait: a range held elsewhere fails at once.
    lock.l_pid = 0;
    if (fcntl(file.handle, F_OFD_SETLK, &lock) == 0) return kDosOk;
    switch (errno) {
        case EAGAIN:
        case EACCES: return kDosLockViolation;
        case EINVAL:
        case ENOLCK:
        case EOPNOTSUPP: return kDosInvalidFunction;
        default: return CurrentError(false);
    }
}

uint16_t NativeLockRange(File& file, uint64_t offset, uint64_t length, bool lock) {
    return SetRangeLock(file, offset, length, lock ? F_WRLCK : F_UNLCK);
}

uint16_t EraseOnce(const std::string& dosPath) {
    CacheOperation operation;
    ReachedPath reached;
    if (uint16_t error = ReachPath(dosPath, LinkRule::OwnLinks, reached)) return error;
    std::string name;
    // A directory is not erased (EISDIR: access denied).
    const int err = TryExistingNames(reached, name, [&](const std::string& candidate) {
        // When the name is a symbolic link, unlinkat removes the link itself and leaves its target
        // alone.
        return unlinkat(reached.directory(), reached.At(candidate).c_str(), 0) == 0;
    });
    if (err) return NameError(err);
    // `name` is the candidate that was really removed: a request for old.txt may have taken
    // OLD.TXT.
    NoteRemoved(reached, name);
    return kDosOk;
}

uint16_t RenameOnce(const std::string& fromDosPath, const std::string& toDosPath) {
    CacheOperation operation;
    ReachedPath source, destination;
    // Both directories are reached before anything is changed, so a bad destination leaves the
    // source as it was.
    if (uint16_t error = ReachPath(fromDosPath, LinkRule::OwnLinks, source)) return error;
    if (uint16_t error = ReachPath(toDosPath, LinkRule::OwnLinks, destination)) return error;
    const std::string target = NameToCreate(destination);
    const std::string to = destination.At(target);
    bool linked = false;
    std::string name;
    const int err = TryExistingNames(source, name, [&](const std::string& candidate) {
        const std::string from = source.At(candidate);
        // The flag makes the test for an existing target and the rename one step, so a file that
        // appears there in between is not overwritten.
        if (syscall(SYS_renameat2, source.directory(), from.c_str(), destination.directory(), to.c_str(),
                    RENAME_NOREPLACE) == 0)
            return true;
        // ENOSYS is a kernel without the call, EINVAL a file system without the flag. Other
        // errors, an existing target among them, are the answer for this candidate.
        if (errno != ENOSYS && errno != EINVAL) return false;
        // File systems without renameat2: a hard link never replaces either.
        if (linkat(source.directory(), from.c_str(), destination.directory(), to.c_str(), 0) != 0) return false;
        linked = true;
        return true;
    });
    if (err) return err == ENOENT ? uint16_t{kDosFileNotFound} : ErrnoToDos(err, false);
    // After the fallback the file has two names until this removes the old one. Linking first
    // means that it is never without a name.
    if (linked) unlinkat(source.directory(), source.At(name).c_str(), 0);
    NoteRemoved(source, name);
    NoteAdded(destination, target);
    return kDosOk;
}

// The state of a name, following links: 0 with `st` filled, or errno.
int StatReached(const std::string& dosPath, struct stat& st, uint16_t& error) {
    ReachedPath reached;
    error = ReachPath(dosPath, LinkRule::AnyLink, reached);
    if (error) return errno ? errno : ENOENT;
    std::string name;
    return TryExistingNames(reached, name, [&](const std::string& candidate) {
        return fstatat(reached.directory(), reached.At(candidate).c_str(), &st, 0) == 0;
    });
}

// Any failure counts as Missing, not just an absent name. Whatever exists and is no directory
// counts as PlainFile, devices included.
PathKind ProbeOnce(const std::string& dosPath) {
    CacheOperation operation;
    struct stat st;
    uint16_t error = 0;
    if (StatReached(dosPath, st, error) != 0) return PathKind::Missing;
    return S_ISDIR(st.st_mode) ? PathKind::Directory : PathKind::PlainFile;
}

uint16_t MakeDirectoryOnce(const std::string& dosPath) {
    CacheOperation operation;
    std::string path = dosPath;
    while (path.size() > 1 && IsSeparator(path.back()) && path[path.size() - 2] != ':') path.pop_back();
    ReachedPath reached;
    if (uint16_t error = ReachPath(path, LinkRule::OwnLinks, reached)) return error;
    const std::string name = NameToCreate(reached);
    // The process's umask narrows the 0777. A name that exists already fails with access denied.
    if (mkdirat(reached.directory(), reached.At(name).c_str(), 0777) != 0) return NameError(errno);
    NoteAdded(reached, name);
    return kDosOk;
}

uint16_t SizeByNameOnce(const std::string& dosPath, uint64_t& size) {
    CacheOperation operation;
    struct stat st;
    uint16_t error = 0;
    if (int err = StatReached(dosPath, st, error)) return error ? error : NameError(err);
    if (S_ISDIR(st.st_mode)) return kDosAccessDenied;
    size = static_cast<uint64_t>(st.st_size);
    return kDosOk;
}

uint16_t CreateUniqueOnce(const std::string& dosDirectory, File& file, std::string& dosName) {
    file = File{};
    dosName.clear();
    CacheOperation operation;
    ReachedPath reached;
    if (uint16_t error = ReachPath(dosDirectory, LinkRule::OwnLinks, reached)) return error;
    // Shared by all calls in the process and never reset, so two calls within the same hundredth
    // of a second still try different names.
    static uint32_t sequence = 0;
    LocalTime now = Now();
    // Mixes the process number with the time of day in hundredths: 13:45:30.25 gives 4680000 +
    // 270000 + 3000 + 25 = 4953025. The unsigned arithmetic may wrap without harm.
    uint32_t seed = static_cast<uint32_t>(getpid()) * 2654435761u ^
                    static_cast<uint32_t>(now.hour * 360000 + now.minute * 6000 +
                                          now.second * 100 + now.hundredths);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // The multiplier is odd, so successive sequence numbers give different values modulo 2^32
        // and the attempts of one call do not repeat a name.
        uint32_t value = seed + (sequence++) * 0x9E3779B9u;
        // Eight digits and the terminator. Short values are padded, so 1A2B becomes 00001A2B.
        char name[9];
        std::snprintf(name, sizeof name, "%08X", value);
        int fd = openat(reached.directory(), reached.At(name).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            NoteAdded(reached, name);
            file.handle = fd;
            dosName = dosDirectory + name;
            file.name = dosName;
            return kDosOk;
        }
        // Only a name already taken is worth another value; a missing directory or a full disk
        // would fail the same way for each of them.
        if (errno != EEXIST) return NameError(errno);
    }
    return kDosAccessDenied;
}

uint16_t SearchOnce(const std::string& dosPattern, std::vector<DirectoryEntry>& entries) {
    entries.clear();
    CacheOperation operation;
    const std::string dosDir = DirectoryPart(dosPattern);
    const std::string pattern = dosPattern.substr(dosDir.size());
    ReachedPath reached;
    if (uint16_t error = ReachPath(dosDir, LinkRule::AnyLink, reached)) return error;
    std::vector<ListedEntry> listed;
    // Here ENOENT concerns the directory itself, hence path not found where NameError would say
    // file not found. A directory in which nothing matches is a success with an empty list.
    if (int err = ListDirectory(reached, listed))
        return err == ENOENT ? uint16_t{kDosPathNotFound} : ErrnoToDos(err, false);
    for (const ListedEntry& entry : listed) {
        if (!WildcardMatchDos(pattern, entry.name)) continue;
        if (entry.type == DT_DIR) continue;
        // What the directory does not tell (a link, a file system without
        // types) is asked of the entry itself.
        if (entry.type != DT_REG) {
            struct stat st;
            // Follows links, so a link to a file is listed under the link's own name and a link to
            // a directory is left out.
            if (fstatat(reached.directory(), reached.At(entry.name).c_str(), &st, 0) != 0) {
                // An entry gone since it was read, or a link that leads
                // nowhere, is no file; any other failure is the search's own.
                if (errno == ENOENT || errno == ELOOP) continue;
                // Saved first because clearing the list could change errno. The entries found so
                // far are dropped, so a failure never comes with half a list.
                const int statError = errno;
                entries.clear();
                return ErrnoToDos(statError, false);
            }
            if (S_ISDIR(st.st_mode)) continue;
        }
        DirectoryEntry found;
        found.name = entry.name;
        found.hidden = entry.name[0] == '.';
        entries.push_back(found);
    }
    return kDosOk;
}

// Each service that missed a name is tried once more when a directory it
// went through was erased since it was kept (and perhaps made again).
template <typename Service>
auto Afresh(Service service) {
    // Runs the service at most twice, so a service must set its results anew on each run, as
    // OpenOnce and SearchOnce do at their start.
    CacheOperation operation;
    auto result = service();
    using Result = decltype(result);
    // A probe has no error number, so its miss is the Missing value; the other services miss with
    // error 2 or 3.
    const bool missed = [&] {
        if constexpr (std::is_same_v<Result, PathKind>) return result == PathKind::Missing;
        else return result == kDosFileNotFound || result == kDosPathNotFound;
    }();
    if (missed && ForgetDeadDirectories()) result = service();
    return result;
}

// The services that take a path go through Afresh. Those on an open handle do not, since the
// handle no longer depends on how its directory was found.
uint16_t NativeOpen(File& file, const std::string& dosPath, OpenMode mode) {
    return Afresh([&] { return OpenOnce(file, dosPath, mode); });
}
uint16_t NativeErase(const std::string& dosPath) {
    return Afresh([&] { return EraseOnce(dosPath); });
}
uint16_t NativeRename(const std::string& fromDosPath, const std::string& toDosPath) {
    return Afresh([&] { return RenameOnce(fromDosPath, toDosPath); });
}
PathKind NativeProbe(const std::string& dosPath) {
    return Afresh([&] { return ProbeOnce(dosPath); });
}
uint16_t NativeMakeDirectory(const std::string& dosPath) {
    return Afresh([&] { return MakeDirectoryOnce(dosPath); });
}
uint16_t NativeSizeByName(const std::string& dosPath, uint64_t& size) {
    return Afresh([&] { return SizeByNameOnce(dosPath, size); });
}
uint16_t NativeCreateUnique(const std::string& dosDirectory, File& file, std::string& dosName) {
    return Afresh([&] { return CreateUniqueOnce(dosDirectory, file, dosName); });
}
uint16_t NativeSearch(const std::string& dosPattern, std::vector<DirectoryEntry>& entries) {
    return Afresh([&] { return SearchOnce(dosPattern, entries); });
}

}  // namespace

// fault_plan.cpp puts its own table in front of the current one and calls through these entries
// without testing for null, so none may be left out.
const FileServices kNativeFileServices = {
    .open = NativeOpen,
    .close = NativeClose,
    .read = NativeRead,
    .write = NativeWrite,
    .seek = NativeSeek,
    .seekToEnd = NativeSeekToEnd,
    .size = NativeSize,
    .truncate = NativeTruncate,
    .flush = NativeFlush,
    .lockRange = NativeLockRange,
    .erase = NativeErase,
    .rename = NativeRename,
    .probe = NativeProbe,
    .makeDirectory = NativeMakeDirectory,
    .sizeByName = NativeSizeByName,
    .createUnique = NativeCreateUnique,
    .search = NativeSearch,
};

}  // namespace platform
