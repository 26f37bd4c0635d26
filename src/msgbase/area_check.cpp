/*
 * Judges whether a message base can take a message, and says why when it cannot. CheckMessageArea
 * picks one of three checks by the first letter of the area id, and each check goes from the
 * general cause to the particular one: drive, existence, opening, then sizes where the kind of
 * base has them. The first problem found ends the check, so the note names one cause. Files are
 * opened and closed again but never written.
 */
#include "msgbase/area_check.h"

#include <vector>

#include "msgbase/hudson_area.h"
#include "msgbase/jam_area.h"
#include "msgbase/message_area.h"
#include "msgbase/message_utils.h"
#include "platform/dos_files.h"
#include "platform/failure_cause.h"

namespace {

AreaState Unusable(const std::string& note, const std::string& dosPath) {
    return {false, note, platform::ShownHostPath(dosPath)};
}

// The first file of the list that cannot be opened for reading and writing,
// as a run opens them; empty when every one opens.
std::string FirstUnopenable(const std::vector<std::string>& names, std::string& failed) {
    // Opening for writing as well finds files that exist but are read-only or otherwise refused,
    // which an existence test would pass. `failed` is set only when a cause is returned.
    for (const std::string& name : names) {
        platform::File file;
        const platform::Status status = platform::OpenFile(file, name, platform::OpenMode::ReadWrite);
        if (status) {
            failed = name;
            return "DOS error " + std::to_string(status.error) + " (" + platform::DosErrorName(status.error) +
                   ") opening it";
        }
        platform::CloseFile(file).Ignore();  // opened only to see that it opens
    }
    return std::string();
}

uint64_t SizeOf(const std::string& name) {
    uint64_t size = 0;
    // A size that cannot be read counts as 0, so the size tests of the callers see it as an empty
    // file.
    return platform::FileSizeByName(name, size).ok() ? size : 0;
}

AreaState CheckHudson(const std::string& place) {
    // The place is three characters of board number followed by the directory: "012C:\RA\MSG" is
    // board 12 in C:\RA\MSG\. The length test below keeps substr from throwing on a shorter place.
    const int32_t board = TextToNumber(place.substr(0, 3));
    const std::string directory = AddBackslash(place.size() > 3 ? place.substr(3) : std::string());
    // Asked before the files are looked for, so that an unmapped drive is named as the cause and
    // not mistaken for a base that does not exist yet.
    const std::string drive = platform::MissingDriveVariable(directory);
    if (!drive.empty()) return Unusable("drive " + directory.substr(0, 2) + " has no " + drive, directory);
    if (board < 1 || board > hudson::kBoardCount)
        return Unusable("board " + place.substr(0, 3) + " is outside 1 to 200", directory);
    const std::vector<std::string> names = {"MSGINFO.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"};
    std::vector<std::string> paths;
    std::string missing;
    size_t missingCount = 0;
    for (const std::string& name : names) {
        paths.push_back(directory + name);
        // All five names are gone through, so that the note can list every missing file and the
        // count can tell an absent base from a partial one.
        if (platform::FileExists(directory + name)) continue;
        missing += (missing.empty() ? "" : ", ") + name;
        ++missingCount;
    }
    if (missingCount == 0) {
        std::string failed;
        const std::string cause = FirstUnopenable(paths, failed);
        // The failed path begins with the directory, which is cut off here to leave the file name
        // for the note.
        if (!cause.empty()) return Unusable(failed.substr(directory.size()) + ": " + cause, directory);
        // paths follows the order of names, so 3 is MSGHDR.BBS, 0 MSGINFO.BBS, 1 MSGIDX.BBS and 2
        // MSGTOIDX.BBS; reordering that list breaks these tests.
        const uint64_t headers = SizeOf(paths[3]) / hudson::kHeaderSize;
        if (SizeOf(paths[0]) != hudson::kInfoSize)
            return Unusable("MSGINFO.BBS is not " + std::to_string(hudson::kInfoSize) + " bytes long", directory);
        // Both index files must hold one record for each header. Whole records are compared, so a
        // partial record at a file's end does not count.
        if (SizeOf(paths[1]) / hudson::kIndexSize != headers || SizeOf(paths[2]) / hudson::kToIndexSize != headers)
            return Unusable("a Hudson base whose files disagree in size", directory);
        return {true, "Hudson base, board " + std::to_string(board), platform::ShownHostPath(directory)};
    }
    // None of the five files is a usable state, while one to four missing files are refused below.
    if (missingCount == names.size())
        return {true, "no Hudson base yet: the first message makes one", platform::ShownHostPath(directory)};
    return Unusable("a Hudson base with some of its files; missing " + missing, directory);
}

AreaState CheckJam(const std::string& base) {
    const std::string drive = platform::MissingDriveVariable(base);
    if (!drive.empty()) return Unusable("drive " + base.substr(0, 2) + " has no " + drive, base);
    // Unlike a Hudson base, a JAM base must already exist. The .JHR file stands for the base
    // itself, so its absence is told apart from that of the other two files.
    if (!platform::FileExists(base + ".JHR"))
        return Unusable("no JAM base (its .JHR file does not exist)", base + ".JHR");
    for (const char* extension : {".JDT", ".JDX"})
        if (!platform::FileExists(base + extension))
            return Unusable(std::string("a JAM base without its ") + extension + " file", base + extension);
    std::string failed;
    const std::string cause = FirstUnopenable({base + ".JHR", base + ".JDT", base + ".JDX"}, failed);
    if (!cause.empty()) return Unusable(cause, failed);
    // Only a minimum is asked: the file must have room for its fixed header.
    if (SizeOf(base + ".JHR") < jam::kHeaderInfoSize)
        return Unusable("the .JHR file is shorter than its header", base + ".JHR");
    return {true, "JAM base", platform::ShownHostPath(base + ".JHR")};
}

AreaState CheckNetmailDirectory(const std::string& place) {
    const std::string directory = AddBackslash(place);
    const std::string drive = platform::MissingDriveVariable(directory);
    if (!drive.empty()) return Unusable("drive " + directory.substr(0, 2) + " has no " + drive, directory);
    // Only the directory's existence is tested; whether a file can be made in it is not tried.
    if (!platform::DirectoryExists(directory)) return Unusable("the netmail directory does not exist", directory);
    return {true, "netmail directory", platform::ShownHostPath(directory)};
}

}  // namespace

AreaState CheckMessageArea(const std::string& areaId) {
    const std::string place = AreaIdPlace(areaId);
    // An empty id has no first character to read and falls to the default, which gives no host
    // path.
    switch (areaId.empty() ? '\0' : areaId[0]) {
        case 'H': case 'h': return CheckHudson(place);
        case 'J': case 'j': return CheckJam(place);
        case 'F': case 'f': return CheckNetmailDirectory(place);
        default: return {false, "the base type is not H or J", std::string()};
    }
}
