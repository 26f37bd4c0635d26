/*
 * Builds the list of files that the nodes share from the settings, finds the file system under
 * each one and turns the answers into findings. CheckFileSystems drives the work: SharedFiles
 * names the files, RefusedLock tries real locks on those that a run locks, and Described words the
 * file system. Network and FUSE file systems are gathered on the way, and FileSystemAdvice judges
 * each of them after the last file. The settings and programDir have to be filled in before the
 * call, since the list is read from them.
 */
#include "run/check_file_systems.h"

#include <cstdlib>
#include <map>

#include "drops/record_file_locks.h"
#include "host/last_call.h"
#include "msgbase/hudson_records.h"
#include "platform/dos_files.h"
#include "platform/failure_cause.h"
#include "runtime/run_state.h"

namespace {

// One file or directory of the report. The path stays in its DOS form, which the platform calls
// below take; the host path is worked out only to be shown.
struct SharedFile {
    std::string label;
    std::string dosPath;
    bool locked;  // a run takes byte-range locks on it
};

// Every offset at which a run locks one of its files: the JAM and the Hudson
// base's lock, a claim, the record files' lock (the screen files' too), and
// one past 4 GiB that a file system of 32-bit locks would refuse.
constexpr uint64_t kProbeOffsets[] = {0, hudson::kLockOffset, kNoticeClaimOffset + 5, kRecordFileLockOffset,
                                      0x100000010};

std::string WithSeparator(const std::string& dosPath) {
    if (dosPath.empty() || dosPath.back() == '\\' || dosPath.back() == '/' || dosPath.back() == ':') return dosPath;
    return dosPath + "\\";
}

void AddBase(std::vector<SharedFile>& files, const std::string& label, const std::string& type,
             const std::string& path) {
    if (path.empty()) return;
    // The path of a Hudson base is a directory, that of a JAM base a file name without its
    // extension: C:\JAM\USERS is looked up as C:\JAM\USERS.JHR. A type other than these two
    // letters adds nothing.
    if (type == "H" || type == "h") files.push_back({"MSGINFO.BBS of " + label, WithSeparator(path) + "MSGINFO.BBS", true});
    else if (type == "J" || type == "j") files.push_back({"the .JHR of " + label, path + ".JHR", true});
}

std::vector<SharedFile> SharedFiles(bool haveRa) {
    std::vector<SharedFile> files{{"ZEMOT.DAT", programDir + "ZEMOT.DAT", true},
                                  {"ZEMOT.USR", programDir + "ZEMOT.USR", true}};
    if (!settings.userFile.empty()) files.push_back({"USERS.BBS", settings.userFile, false});
    if (haveRa) files.push_back({"LASTCALL.BBS", LastCallPath(), false});
    AddBase(files, "the users' message base", settings.userBaseType, settings.userMsgBase);
    // With net set, the directory of MAILPATH takes the place of the sysop's base in the list, and
    // no lock is tried on it.
    if (!settings.net) AddBase(files, "the sysop's message base", settings.sysopBaseType, settings.sysopMsgBase);
    else if (!settings.mailPath.empty()) files.push_back({"MAILPATH", WithSeparator(settings.mailPath), false});
    // Each name stands for two files, so two screen files give four entries.
    if (settings.doScreen)
        for (const std::string* name : {&settings.screenFile1, &settings.screenFile2})
            if (!name->empty())
                for (const char* extension : {".ANS", ".ASC"})
                    files.push_back({"a screen file", *name + extension, true});
    return files;
}

// Empty when the file system takes a lock at every offset (or the file is
// not there yet, or another node holds it just now), else what it answered.
std::string RefusedLock(const std::string& dosPath) {
    if (!platform::FileExists(dosPath)) return std::string();
    platform::File file;
    // A file that cannot be opened tells nothing about locks, so it does not count as a refusal.
    if (!platform::OpenFile(file, dosPath, platform::OpenMode::ReadWrite).ok()) return std::string();
    std::string refused;
    for (uint64_t offset : kProbeOffsets) {
        // One byte is tried at each offset and given back before the next. A lock violation means
        // that somebody holds the byte, so the file system does keep locks there and the loop goes
        // on; any other error is a refusal, and the first one is enough for the report.
        const platform::Status status = platform::TryLockRange(file, offset, 1);
        // A probe's lock that stays goes with the file, closed below.
        if (status.ok()) platform::ReleaseLockRange(file, offset, 1).Ignore();
        else if (!status.Is(platform::kDosLockViolation)) {
            refused = "the file system refuses its byte-range locks: DOS error " + std::to_string(status.error) +
                      " (" + platform::DosErrorName(status.error) + ")";
            break;
        }
    }
    platform::CloseFile(file).Ignore();  // nothing was written
    return refused;
}

// Unknown counts as not shared, so a file system that could not be classified brings no advice.
bool SharedWithOtherHosts(platform::FileSystemKind kind) {
    return kind != platform::FileSystemKind::Local && kind != platform::FileSystemKind::Unknown;
}

// The type is added only where it differs from the name: name NFS with type nfs4 reads "NFS
// (nfs4), shared over the network". An unknown kind gets neither ending.
std::string Described(const platform::FileSystemInfo& info) {
    std::string text = info.name;
    if (!info.type.empty() && info.type != info.name) text += " (" + info.type + ")";
    if (info.kind == platform::FileSystemKind::Local) text += ", local";
    else if (SharedWithOtherHosts(info.kind)) text += ", shared over the network";
    return text;
}

// Reads the digits before the first point: "4.2" gives 4 and "3.1.1" gives 3. An empty text, or
// one that does not begin with a number, gives 0 and so counts as older than any version asked for
// below.
int MajorVersion(const std::string& version) { return version.empty() ? 0 : std::atoi(version.c_str()); }

}  // namespace

// Judges by the kind and the mount options alone and opens no file. For NFS and SMB the options
// that keep locks on this host are tested first, because no version or cache setting can make up
// for locks that other hosts never see.
FileSystemFinding FileSystemAdvice(const platform::FileSystemInfo& info) {
    using platform::MountOption;
    const std::string where = info.name + (info.mountPoint.empty() ? "" : " at " + info.mountPoint);
    const std::string needs = "nodes on several hosts need byte-range locks that every host sees, caches that a lock "
                              "refreshes and an fsync that reaches the server";
    switch (info.kind) {
        case platform::FileSystemKind::GlusterFs:
            return {FileSystemFinding::kWarning,
                    where + ": nodes on several hosts need the client's caches off: volume options "
                            "performance.write-behind, performance.stat-prefetch, performance.quick-read and "
                            "performance.open-behind off (cluster.eager-lock off for speed); mount options "
                            "direct-io-mode=enable,attribute-timeout=0,entry-timeout=0,negative-timeout=0"};
        case platform::FileSystemKind::Nfs: {
            bool noLock = false;
            MountOption(info.options, "nolock", &noLock);
            // The value flock is not among the two tested: it keeps only whole-file locks local,
            // while byte-range locks still reach the server.
            const std::string localLock = MountOption(info.options, "local_lock");
            if (noLock || localLock == "posix" || localLock == "all")
                return {FileSystemFinding::kProblem,
                        where + ": its locks stay on this host (" + (noLock ? "nolock" : "local_lock=" + localLock) +
                            "): mount it without that"};
            std::string version = MountOption(info.options, "vers");
            // The option vers comes first, then the type nfs4, then nfsvers. A mount with vers=4.2
            // is fine; one with nfsvers=3, or with no version to be found, gets the warning.
            if (version.empty()) version = info.type == "nfs4" ? "4" : MountOption(info.options, "nfsvers");
            if (MajorVersion(version) >= 4)
                return {FileSystemFinding::kFine, where + ", version " + version +
                                                      ": a lock makes its client read the file afresh; the locks suffice"};
            return {FileSystemFinding::kWarning,
                    where + (version.empty() ? "" : ", version " + version) +
                        ": nodes on several hosts need NFS version 4 or later (vers=4.2), whose client reads a file "
                        "afresh when a lock is taken"};
        }
        case platform::FileSystemKind::Smb: {
            bool noBrl = false;
            MountOption(info.options, "nobrl", &noBrl);
            if (noBrl)
                return {FileSystemFinding::kProblem, where + ": its locks stay on this host (nobrl): mount it without that"};
            const std::string version = MountOption(info.options, "vers");
            const std::string cache = MountOption(info.options, "cache");
            // A version that is not stated passes this test and leaves the verdict to the cache
            // option. With vers=2.1 the major version is 2 and the warning is given here;
            // vers=3.1.1 gives 3 and goes on.
            if (!version.empty() && MajorVersion(version) < 3)
                return {FileSystemFinding::kWarning,
                        where + ", version " + version + ": nodes on several hosts need SMB 3 (vers=3.0 or later) "
                                                         "mounted with cache=strict or cache=none"};
            if (cache == "strict" || cache == "none")
                return {FileSystemFinding::kFine, where + ", cache=" + cache + ": a lock makes its client read afresh"};
            // Reached by any other cache mode, such as loose, and by a mount that states none.
            return {FileSystemFinding::kWarning,
                    where + (cache.empty() ? "" : ", cache=" + cache) +
                        ": nodes on several hosts need it mounted with cache=strict or cache=none"};
        }
        case platform::FileSystemKind::OtherFuse:
        case platform::FileSystemKind::OtherNetwork: return {FileSystemFinding::kWarning, where + ": " + needs};
        case platform::FileSystemKind::Local:
        case platform::FileSystemKind::Unknown: break;
    }
    return {FileSystemFinding::kFine, where + ": local"};
}

std::vector<FileSystemFinding> CheckFileSystems(bool haveRa) {
    std::vector<FileSystemFinding> findings;
    // Several files on one mount share a key, and emplace keeps the first, so the advice for that
    // mount appears once however many files lie there.
    std::map<std::string, platform::FileSystemInfo> shared;  // by mount point and type
    for (const SharedFile& file : SharedFiles(haveRa)) {
        if (!platform::MissingDriveVariable(file.dosPath).empty()) continue;  // said above
        const std::string host = platform::ShownHostPath(file.dosPath);
        // The DOS path is put in brackets only where it differs from the host path, so that the
        // same path is not shown twice.
        const std::string head =
            file.label + (host == file.dosPath ? std::string() : " (" + file.dosPath + ")") + ": " + host + " - ";
        platform::FileSystemInfo info;
        // A Status is true when it carries an error. Such a file gets a warning and takes no part
        // in the lock test or in the advice.
        if (platform::Status status = platform::FileSystemOf(file.dosPath, info)) {
            findings.push_back({FileSystemFinding::kWarning, head + "its file system cannot be told: DOS error " +
                                                                 std::to_string(status.error) + " (" +
                                                                 platform::DosErrorName(status.error) + ")"});
            continue;
        }
        const std::string refused = file.locked ? RefusedLock(file.dosPath) : std::string();
        if (!refused.empty()) findings.push_back({FileSystemFinding::kProblem, head + Described(info) + ": " + refused});
        else findings.push_back({FileSystemFinding::kFine, head + Described(info)});
        // Done for a file with refused locks too, so its mount still gets its advice.
        if (SharedWithOtherHosts(info.kind)) shared.emplace(info.mountPoint + " " + info.type, info);
    }
    for (const auto& [key, info] : shared) findings.push_back(FileSystemAdvice(info));
    return findings;
}
