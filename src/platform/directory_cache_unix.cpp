// The directories of a run on a POSIX host: each reached once, from the one
// above it, and kept open with what is known of its entries.
#include "platform/directory_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <algorithm>
#include <map>
#include <memory>

#include "base/dos_case.h"
#include "base/dos_path.h"
#include "platform/dos_files.h"
#include "platform/host_process.h"
#include "platform/link_guard.h"

namespace platform {

namespace {

struct Directory {
    int fd = AT_FDCWD;
    std::string prefix;     // put in front of a name relative to `fd`
    std::string host;       // host text, "" (the current directory) or ending in '/'
    bool readable = false;  // `fd` can be listed
    bool exact = true;      // every component was found as spelled
    bool ownLinks = true;   // no link of another account on the way
    bool listed = false;
    uint64_t listedIn = 0;  // the operation that read `names`
    std::vector<std::string> names;
    std::string At(const std::string& name) const { return prefix + name; }
};

// Slot 0 is the root, slot 1 the current directory; they are never closed.
constexpr int kRoot = 0;
constexpr int kCurrent = 1;

struct Cache {
    std::vector<std::unique_ptr<Directory>> slots;
    std::map<std::string, int> bySpelling;  // the directory's text as the program spelled it
    std::map<std::string, int> byHost;      // its host text as found
    uint64_t operation = 0;
    int depth = 0;
    bool keepForRun = false;

    Cache() { Reset(); }

    void Reset() {
        for (auto& slot : slots)
            if (slot && slot->fd >= 0) close(slot->fd);
        slots.clear();
        bySpelling.clear();
        byHost.clear();
        auto root = std::make_unique<Directory>();
        root->prefix = "/";
        root->host = "/";
        auto current = std::make_unique<Directory>();
        slots.push_back(std::move(root));
        slots.push_back(std::move(current));
        bySpelling["/"] = kRoot;
        byHost["/"] = kRoot;
        bySpelling[""] = kCurrent;
        byHost[""] = kCurrent;
    }
};

Cache& TheCache() {
    static Cache cache;
    return cache;
}

Directory& Slot(int slot) { return *TheCache().slots[static_cast<size_t>(slot)]; }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (DosUpperChar(static_cast<unsigned char>(a[i])) != DosUpperChar(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && IsSeparator(text[pos])) ++pos;
        size_t end = pos;
        while (end < text.size() && !IsSeparator(text[end])) ++end;
        if (end > pos) parts.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return parts;
}

// Makes the directory's descriptor one that can be listed.
int MakeReadable(Directory& dir) {
    if (dir.readable) return 0;
    const std::string here = dir.prefix.empty() ? std::string(".") : dir.prefix;
    const int fd = openat(dir.fd, here.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    if (dir.fd >= 0) close(dir.fd);
    dir.fd = fd;
    dir.prefix.clear();
    dir.readable = true;
    return 0;
}

struct LinuxDirent64 {
    uint64_t inode;
    int64_t offset;
    unsigned short length;
    unsigned char type;
};

int ReadEntries(Directory& dir, std::vector<ListedEntry>& entries) {
    entries.clear();
    if (int err = MakeReadable(dir)) return err;
    if (lseek(dir.fd, 0, SEEK_SET) < 0) return errno;
    alignas(8) char buffer[32768];
    for (;;) {
        const long got = syscall(SYS_getdents64, dir.fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            entries.clear();
            return err;
        }
        if (got == 0) break;
        for (long at = 0; at < got;) {
            LinuxDirent64 head;
            std::memcpy(&head, buffer + at, sizeof head);
            const char* name = buffer + at + offsetof(struct dirent64, d_name);
            const std::string text(name);
            if (text != "." && text != "..") entries.push_back({text, head.type});
            at += head.length;
        }
    }
    dir.listed = true;
    dir.listedIn = TheCache().operation;
    dir.names.clear();
    for (const ListedEntry& entry : entries) dir.names.push_back(entry.name);
    return 0;
}

int Relist(Directory& dir) {
    std::vector<ListedEntry> entries;
    return ReadEntries(dir, entries);
}

bool Listed(const Directory& dir, const std::string& name) {
    for (const std::string& entry : dir.names)
        if (entry == name) return true;
    return false;
}

// The entry that matches `spelled`: exact first, else without regard to case.
const std::string* Matching(const Directory& dir, const std::string& spelled) {
    if (Listed(dir, spelled)) return &spelled;
    for (const std::string& entry : dir.names)
        if (SameIgnoringCase(entry, spelled)) return &entry;
    return nullptr;
}

bool Usable(const Directory& dir, LinkRule rule, bool literal, int& err) {
    if (rule == LinkRule::OwnLinks && !dir.ownLinks) {
        err = EACCES;
        return false;
    }
    if (literal && !dir.exact) {
        err = ENOENT;
        return false;
    }
    return true;
}

int AddSlot(std::unique_ptr<Directory> dir) {
    Cache& cache = TheCache();
    cache.slots.push_back(std::move(dir));
    const int slot = static_cast<int>(cache.slots.size() - 1);
    cache.byHost[Slot(slot).host] = slot;
    return slot;
}

// Opens the directory `name` of `parent`: 0 with `made` set, or errno.
int OpenChild(int parent, const std::string& name, LinkRule rule, std::unique_ptr<Directory>& made) {
    Directory& above = Slot(parent);
    const std::string at = above.At(name);
    auto dir = std::make_unique<Directory>();
    dir->host = above.host + name + "/";
    dir->ownLinks = above.ownLinks;
    int fd = openat(above.fd, at.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    dir->readable = fd >= 0;
    if (fd < 0 && errno == EACCES) fd = openat(above.fd, at.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && (errno == ELOOP || errno == ENOTDIR)) {
        // A link (or a plain file): followed when its owner may be trusted.
        fd = OpenDirectoryAtFollowingOwnLinks(above.fd, at);
        if (fd < 0 && errno == EACCES && rule == LinkRule::AnyLink) {
            fd = openat(above.fd, at.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            dir->ownLinks = false;
        }
    }
    if (fd < 0) return errno;
    dir->fd = fd;
    made = std::move(dir);
    return 0;
}

// The directory `name` below `parent`, matched without regard to case unless
// `literal`: 0 with `slot` set, or errno.
int Child(int parent, const std::string& spelled, bool literal, LinkRule rule, int& slot) {
    NameChoice choice(parent, spelled);
    std::string name;
    int err = ENOENT;
    while (literal ? name.empty() : choice.Next(name)) {
        if (literal) name = spelled;
        const auto known = TheCache().byHost.find(Slot(parent).host + name + "/");
        if (known != TheCache().byHost.end()) {
            if (!Usable(Slot(known->second), rule, false, err)) return err;
            slot = known->second;
            return 0;
        }
        std::unique_ptr<Directory> made;
        err = OpenChild(parent, name, rule, made);
        if (!err) {
            made->exact = Slot(parent).exact && name == spelled;
            slot = AddSlot(std::move(made));
            return 0;
        }
        if (err != ENOENT || literal) return err;
    }
    return err;
}

// The whole of `components` below `parent` in one call that follows no link
// at all, when each is found as spelled: 0 with `slot` set, or errno.
int Straight(int parent, const std::vector<std::string>& components, size_t from, size_t to, int& slot) {
    Directory& above = Slot(parent);
    std::string text;
    for (size_t i = from; i < to; ++i) text += (i > from ? "/" : "") + components[i];
    struct open_how how {};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    const std::string at = above.At(text);
    const int fd = static_cast<int>(syscall(SYS_openat2, above.fd, at.c_str(), &how, sizeof how));
    if (fd < 0) return errno;
    auto dir = std::make_unique<Directory>();
    dir->fd = fd;
    dir->readable = true;
    dir->host = above.host + text + "/";
    dir->exact = above.exact;
    dir->ownLinks = above.ownLinks;
    slot = AddSlot(std::move(dir));
    return 0;
}

}  // namespace

bool NameChoice::Next(std::string& name) {
    Directory& dir = Slot(slot_);
    // The name as spelled comes first, whatever the kept entries say: an
    // exact match wins, even one made since they were read.
    if (tried_.empty()) {
        name = spelled_;
        tried_.push_back(name);
        return true;
    }
    // Then the name in capitals, as DOS made it, before any entries are
    // read: a board's files mostly have it, so the program's spelling in
    // lower case costs no read of the directory. Entries read in this very
    // operation tell already whether it is there.
    if (!upperTried_) {
        upperTried_ = true;
        const std::string upper = DosUpperCase(spelled_);
        const bool fresh = dir.listed && dir.listedIn == TheCache().operation;
        if (upper != spelled_ && (!fresh || Listed(dir, upper))) {
            name = upper;
            tried_.push_back(name);
            return true;
        }
    }
    for (;;) {
        // A name that differs only in case, from the kept entries (its open
        // tells whether it is still there), else from entries read anew.
        if (dir.listed) {
            for (const std::string& entry : dir.names) {
                if (!SameIgnoringCase(entry, spelled_) ||
                    std::find(tried_.begin(), tried_.end(), entry) != tried_.end())
                    continue;
                name = entry;
                tried_.push_back(name);
                return true;
            }
        }
        if (relisted_ || (dir.listed && dir.listedIn == TheCache().operation)) return false;
        relisted_ = true;
        if (Relist(dir) != 0) return false;
    }
}

CacheOperation::CacheOperation() {
    Cache& cache = TheCache();
    if (cache.depth++ == 0) ++cache.operation;
}

CacheOperation::~CacheOperation() {
    Cache& cache = TheCache();
    if (--cache.depth == 0 && !cache.keepForRun) cache.Reset();
}

void KeepDirectoriesForRun(bool keep) {
    Cache& cache = TheCache();
    cache.keepForRun = keep;
    if (!keep && cache.depth == 0) cache.Reset();
}

bool ForgetDeadDirectories() {
    Cache& cache = TheCache();
    bool forgot = false;
    for (int slot = kCurrent + 1; slot < static_cast<int>(cache.slots.size()); ++slot) {
        Directory& dir = Slot(slot);
        struct stat st;
        if (dir.fd < 0 || fstat(dir.fd, &st) != 0 || st.st_nlink != 0) continue;
        // Erased since it was reached: it and what was reached through it
        // are reached anew.
        const std::string gone = dir.host;
        std::erase_if(cache.bySpelling, [&](const auto& entry) {
            return entry.second > kCurrent && Slot(entry.second).host.compare(0, gone.size(), gone) == 0;
        });
        std::erase_if(cache.byHost, [&](const auto& entry) {
            return entry.second > kCurrent && entry.first.compare(0, gone.size(), gone) == 0;
        });
        close(dir.fd);
        dir.fd = -1;
        forgot = true;
    }
    return forgot;
}

int ReachedPath::directory() const { return Slot(slot).fd; }
std::string ReachedPath::At(const std::string& name) const { return Slot(slot).At(name); }

uint16_t ReachPath(const std::string& dosPath, LinkRule rule, ReachedPath& reached) {
    reached = ReachedPath{};
    std::string rest = dosPath;
    std::vector<std::string> components;
    size_t literal = 0;
    int slot = kCurrent;
    if (HasDriveLetter(rest)) {
        const char letter = static_cast<char>(DosUpperChar(static_cast<unsigned char>(rest[0])));
        bool isSet = false;
        const std::string root = GetEnvironment(std::string("ZEMOT_DRIVE_") + letter, &isSet);
        if (!isSet || root.empty()) {
            errno = ENOENT;
            return kDosPathNotFound;
        }
        if (root[0] == '/') slot = kRoot;
        components = Split(root);
        literal = components.size();
        rest = rest.substr(2);
    } else if (!rest.empty() && IsSeparator(rest[0])) {
        slot = kRoot;
    }
    std::vector<std::string> more = Split(rest);
    // A path that ends in a separator names the directory itself.
    if (more.empty() || IsSeparator(rest.back())) {
        reached.spelled = ".";
    } else {
        reached.spelled = more.back();
        more.pop_back();
    }
    components.insert(components.end(), more.begin(), more.end());

    Cache& cache = TheCache();
    std::string spelling = Slot(slot).host;
    size_t next = 0;
    int err = 0;
    // The longest part of the way that is known already.
    {
        std::vector<std::string> spellings{spelling};
        for (const std::string& component : components) spellings.push_back(spellings.back() + component + "/");
        for (size_t known = components.size(); known > 0; --known) {
            const auto hit = cache.bySpelling.find(spellings[known]);
            if (hit == cache.bySpelling.end()) continue;
            // Each part of a drive's own directory must have been found as
            // written; a directory reached so can serve only the links it
            // followed.
            if (Usable(Slot(hit->second), rule, known <= literal, err)) {
                slot = hit->second;
                spelling = spellings[known];
                next = known;
            }
            break;
        }
    }
    // The whole way in one call when every name on it is found as spelled;
    // else the drive's own directory first (its name is taken as written),
    // then the rest, one name at a time.
    const size_t whole = components.size() - next >= 2 ? components.size() : 0;
    if (err == 0 && whole && Straight(slot, components, next, whole, slot) == 0) {
        for (; next < components.size(); ++next) spelling += components[next] + "/";
        cache.bySpelling[spelling] = slot;
    }
    for (const size_t end : {literal, components.size()}) {
        if (err != 0 || end <= next || end - next < 2 || end == whole) continue;
        if (Straight(slot, components, next, end, slot) != 0) break;
        for (; next < end; ++next) spelling += components[next] + "/";
        cache.bySpelling[spelling] = slot;
    }
    for (; err == 0 && next < components.size(); ++next) {
        err = Child(slot, components[next], next < literal, rule, slot);
        spelling += components[next] + "/";
        if (!err) cache.bySpelling[spelling] = slot;
    }
    if (err) {
        errno = err;
        return err == ENOENT || err == ENOTDIR || err == ELOOP || err == ENAMETOOLONG ? uint16_t{kDosPathNotFound}
               : err == EACCES || err == EPERM                                         ? uint16_t{kDosAccessDenied}
               : err == EMFILE || err == ENFILE                                        ? uint16_t{kDosTooManyOpenFiles}
                                                                                        : uint16_t{kDosDiskReadError};
    }
    reached.hostDirectory = Slot(slot).host;
    reached.slot = slot;
    return kDosOk;
}

std::string NameToCreate(const ReachedPath& reached) {
    Directory& dir = Slot(reached.slot);
    if (dir.listed)
        if (const std::string* match = Matching(dir, reached.spelled)) return *match;
    if (!(dir.listed && dir.listedIn == TheCache().operation) && Relist(dir) != 0) return reached.spelled;
    const std::string* match = Matching(dir, reached.spelled);
    return match ? *match : reached.spelled;
}

void NoteAdded(const ReachedPath& reached, const std::string& name) {
    Directory& dir = Slot(reached.slot);
    if (dir.listed && !Listed(dir, name)) dir.names.push_back(name);
}

void NoteRemoved(const ReachedPath& reached, const std::string& name) {
    Cache& cache = TheCache();
    Directory& dir = Slot(reached.slot);
    for (size_t i = 0; i < dir.names.size(); ++i)
        if (dir.names[i] == name) {
            dir.names.erase(dir.names.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    // A directory that went with the name is no longer where it was: what
    // was reached through it is reached anew.
    const std::string gone = dir.host + name + "/";
    for (auto it = cache.bySpelling.begin(); it != cache.bySpelling.end();) {
        const Directory& below = Slot(it->second);
        if (it->second > kCurrent && below.host.compare(0, gone.size(), gone) == 0) it = cache.bySpelling.erase(it);
        else ++it;
    }
    for (auto it = cache.byHost.begin(); it != cache.byHost.end();) {
        if (it->second > kCurrent && it->first.compare(0, gone.size(), gone) == 0) it = cache.byHost.erase(it);
        else ++it;
    }
}

int ListDirectory(const ReachedPath& reached, std::vector<ListedEntry>& entries) {
    return ReadEntries(Slot(reached.slot), entries);
}

}  // namespace platform
