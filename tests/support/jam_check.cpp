/*
 * Checks message bases on disk and gives the faults found as lines of text. For a JAM base it
 * takes the three files as bytes, follows each index record to its header, and gathers totals that
 * are compared with the header info and the file size once the walk is over. Stored netmail goes
 * file by file: the name decides whether it is a message, a work file or neither, and only
 * messages are opened.
 */
#include "support/jam_check.h"

#include <dirent.h>

#include <map>

#include "base/crc32.h"
#include "support/file_fields.h"
#include "support/jam_base_reader.h"

namespace {

constexpr uint32_t kNoHeader = 0xFFFFFFFF;
constexpr uint32_t kDeleted = 0x80000000;

// Data of the first subfield `id` of the header at `at`, and whether there is one.
bool SubfieldData(const std::string& jhr, size_t at, uint32_t subfieldLength, uint16_t id, std::string& data) {
    size_t pos = at + 76;
    const size_t end = pos + subfieldLength;
    while (pos + 8 <= end) {
        uint16_t fieldId = WordAt(jhr, pos);
        uint32_t length = LongAt(jhr, pos + 4);
        pos += 8;
        // Compared with the room left, which the loop condition keeps from going below zero, so a
        // huge length cannot wrap a sum and seem to fit.
        if (length > end - pos) return false;
        if (fieldId == id) {
            data = jhr.substr(pos, length);
            return true;
        }
        pos += length;
    }
    return false;
}

}  // namespace

std::vector<std::string> CheckJamBase(const std::string& basePath) {
    std::vector<std::string> problems;
    JamBaseFiles files = ReadJamBaseFiles(basePath);
    if (!files.found) return {"a file of the base is missing"};
    const std::string& jhr = files.header;
    if (jhr.size() < 1024) return {"header info is short: " + std::to_string(jhr.size()) + " bytes"};
    if (jhr.compare(0, 4, std::string("JAM\0", 4)) != 0) problems.push_back("header info has no signature");
    const uint32_t active = LongAt(jhr, 12), baseNumber = LongAt(jhr, 20);
    if (files.index.size() % 8 != 0)
        problems.push_back(".JDX is " + std::to_string(files.index.size()) + " bytes, not whole records");
    const size_t records = files.index.size() / 8;
    std::map<uint32_t, size_t> recordOfOffset;
    size_t notDeleted = 0;
    // The furthest end of a header seen so far. It starts at the size of the header info, so a
    // base without headers must have a .JHR of exactly 1024 bytes.
    size_t headersEnd = 1024;
    for (size_t i = 0; i < records; ++i) {
        const std::string what = "index record " + std::to_string(i) + ": ";
        const uint32_t crc = LongAt(files.index, i * 8), offset = LongAt(files.index, i * 8 + 4);
        if (offset == kNoHeader) continue;
        if (offset < 1024 || uint64_t{offset} + 76 > jhr.size()) {
            problems.push_back(what + "offset " + std::to_string(offset) + " reaches no header");
            continue;
        }
        // emplace leaves an offset already present alone, so each later duplicate is reported
        // against the first record that used it.
        auto [other, fresh] = recordOfOffset.emplace(offset, i);
        if (!fresh) problems.push_back(what + "points at the header of record " + std::to_string(other->second));
        if (jhr.compare(offset, 4, std::string("JAM\0", 4)) != 0) problems.push_back(what + "header has no signature");
        const uint32_t subfieldLength = LongAt(jhr, offset + 8);
        const uint64_t end = uint64_t{offset} + 76 + subfieldLength;
        if (end > jhr.size()) {
            problems.push_back(what + "header runs past the end of .JHR");
            continue;
        }
        if (end > headersEnd) headersEnd = static_cast<size_t>(end);
        const uint32_t number = LongAt(jhr, offset + 48);
        // With base number 1, record 4 must carry number 5; records skipped above still count in
        // the position. The 64-bit sum keeps a large base number from wrapping to a small one that
        // could match.
        if (number != uint64_t{baseNumber} + i)
            problems.push_back(what + "header numbered " + std::to_string(number) + ", not " +
                               std::to_string(uint64_t{baseNumber} + i));
        std::string recipient;
        // A missing recipient leaves the string empty, and the CRC is then compared with that of
        // the empty string.
        SubfieldData(jhr, offset, subfieldLength, 3, recipient);
        if (crc != LowerCaseCrc32(recipient)) problems.push_back(what + "CRC is not the recipient's");
        if (uint64_t{LongAt(jhr, offset + 60)} + LongAt(jhr, offset + 64) > files.text.size())
            problems.push_back(what + "text lies past the end of .JDT");
        // Records left by a continue above are not counted, so one bad offset or length can also
        // bring a fault about the active count.
        if ((LongAt(jhr, offset + 52) & kDeleted) == 0) ++notDeleted;
    }
    if (active != notDeleted)
        problems.push_back("active count " + std::to_string(active) + ", but " + std::to_string(notDeleted) +
                           " messages");
    // headersEnd starts at 1024 and only grows to ends inside the file, so the subtraction cannot
    // wrap.
    if (jhr.size() != headersEnd)
        problems.push_back(".JHR holds " + std::to_string(jhr.size() - headersEnd) +
                           " bytes past the last indexed header");
    return problems;
}

std::vector<std::string> JamMessageBytes(const std::string& basePath) {
    std::vector<std::string> messages;
    JamBaseFiles files = ReadJamBaseFiles(basePath);
    if (!files.found || files.header.size() < 1024) return messages;
    for (size_t i = 0; i + 8 <= files.index.size(); i += 8) {
        const uint32_t offset = LongAt(files.index, i + 4);
        if (offset == kNoHeader || uint64_t{offset} + 76 > files.header.size()) {
            // A placeholder keeps the list in step with the index, so two readings can be compared
            // by position.
            messages.push_back("(no header)");
            continue;
        }
        const uint64_t length = 76 + uint64_t{LongAt(files.header, offset + 8)};
        std::string bytes = files.header.substr(offset, static_cast<size_t>(length));
        const uint32_t textOffset = LongAt(files.header, offset + 60), textLength = LongAt(files.header, offset + 64);
        // substr throws when the start lies past the end, hence the test; a length that is too
        // long is just cut.
        if (textOffset < files.text.size()) bytes += files.text.substr(textOffset, textLength);
        messages.push_back(bytes);
    }
    return messages;
}

NetmailCheck CheckNetmailDirectory(const std::string& hostDirectory) {
    NetmailCheck check;
    DIR* dir = opendir(hostDirectory.c_str());
    if (!dir) {
        check.problems.push_back("no directory " + hostDirectory);
        return check;
    }
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        // Split at the first dot, so 12.msg.bak has the extension msg.bak and is passed over.
        const size_t dot = name.find('.');
        const std::string stem = name.substr(0, dot);
        std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
        for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (dot == std::string::npos) {
            bool hex = stem.size() == 8;
            for (char c : stem) hex = hex && std::isxdigit(static_cast<unsigned char>(c));
            if (hex) check.workFiles.push_back(name);
            else check.problems.push_back(name + ": neither a message nor a work file");
            continue;
        }
        if (extension != "msg") continue;
        bool number = !stem.empty();
        for (char c : stem) number = number && std::isdigit(static_cast<unsigned char>(c));
        if (!number) {
            check.problems.push_back(name + ": a message name that is no number");
            continue;
        }
        check.messages.push_back(name);
        bool found = false;
        const std::string bytes = FileBytes(hostDirectory + "/" + name, found);
        if (bytes.size() < 191) {
            check.problems.push_back(name + ": " + std::to_string(bytes.size()) + " bytes, no whole message");
            continue;
        }
        // The first 0 byte from position 190 on must be the last byte of the file, which in 200
        // bytes is at 199. With none at all, find gives npos, which is reported too.
        if (bytes.find('\0', 190) != bytes.size() - 1)
            check.problems.push_back(name + ": the text does not end in its one 0 byte");
        const std::pair<size_t, size_t> fields[] = {{0, 36}, {36, 36}, {72, 72}};
        // A 0 byte found only beyond the field counts as missing, as does npos: the second field
        // needs one within bytes 36 to 71.
        for (auto [at, width] : fields)
            if (bytes.find('\0', at) >= at + width)
                check.problems.push_back(name + ": field at " + std::to_string(at) + " has no 0 byte");
    }
    closedir(dir);
    return check;
}
