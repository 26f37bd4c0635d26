/*
 * Helpers shared by the message bases: dates, addresses and numbers to and from text, and small
 * path and file steps. Dates pass through DateTimeRecord on the way between the packed 32-bit
 * form, the two texts and Unix seconds. Parsing reports no errors: what cannot be read becomes 0.
 * No state is kept between calls.
 */
#include "msgbase/message_utils.h"

#include <cstdint>
#include <cstdio>

#include "base/text.h"
#include "platform/host_process.h"

namespace {

// substr throws when the start lies past the end; here a text that is too short gives an empty
// piece, which TextToNumber reads as 0.
std::string Slice(const std::string& text, size_t from, size_t count) {
    return from < text.size() ? text.substr(from, count) : std::string();
}

}  // namespace

// DOS format: the date in the high half, the time in the low half, so later moments are larger
// numbers. 1995-03-15 10:30:20 gives date 0x1E6F and time 0x53CA, together 0x1E6F53CA. The year
// has 7 bits, 1980 to 2107; one outside wraps, 1979 becoming 2107.
uint32_t PackDateTime(const DateTimeRecord& when) {
    uint32_t date = (static_cast<uint32_t>((when.year - 1980) & 0x7F) << 9) |
                    (static_cast<uint32_t>(when.month & 0x0F) << 5) | (when.day & 0x1F);
    // Seconds are kept in steps of two, so 21 comes back as 20.
    uint32_t time = (static_cast<uint32_t>(when.hour & 0x1F) << 11) |
                    (static_cast<uint32_t>(when.minute & 0x3F) << 5) | ((when.second / 2) & 0x1F);
    return (date << 16) | time;
}

// Fields are not checked for being a real date: 0 unpacks to month 0, day 0 of 1980.
DateTimeRecord UnpackDateTime(uint32_t packed) {
    DateTimeRecord when;
    uint32_t date = packed >> 16;
    uint32_t time = packed & 0xFFFF;
    when.year = static_cast<uint16_t>(1980 + (date >> 9));
    when.month = static_cast<uint16_t>((date >> 5) & 0x0F);
    when.day = static_cast<uint16_t>(date & 0x1F);
    when.hour = static_cast<uint16_t>(time >> 11);
    when.minute = static_cast<uint16_t>((time >> 5) & 0x3F);
    when.second = static_cast<uint16_t>((time & 0x1F) * 2);
    return when;
}

uint32_t PackedNow() {
    platform::LocalTime now = platform::Now();
    DateTimeRecord when;
    when.year = static_cast<uint16_t>(now.year);
    when.month = static_cast<uint16_t>(now.month);
    when.day = static_cast<uint16_t>(now.day);
    when.hour = static_cast<uint16_t>(now.hour);
    when.minute = static_cast<uint16_t>(now.minute);
    when.second = static_cast<uint16_t>(now.second);
    return PackDateTime(when);
}

std::string PackedToDateText(uint32_t packed) {
    DateTimeRecord when = UnpackDateTime(packed);
    return TwoDigits(when.month) + "-" + TwoDigits(when.day) + "-" + TwoDigits(when.year % 100);
}

std::string PackedToTimeText(uint32_t packed) {
    DateTimeRecord when = UnpackDateTime(packed);
    return TwoDigits(when.hour) + ":" + TwoDigits(when.minute) + ":" + TwoDigits(when.second);
}

// Reads fixed columns, "MM-DD-YY" and "HH:MM"; the separators are not looked at, and seconds in
// the text are dropped.
DateTimeRecord DateTimeFromTexts(const std::string& dateText, const std::string& timeText) {
    DateTimeRecord when;
    int32_t year = TextToNumber(Slice(dateText, 6, 2));
    // Two digits from 80 up belong to the 1900s, the rest to the 2000s: 95 is 1995, 05 is 2005. A
    // missing year reads as 0 and gives 2000.
    when.year = static_cast<uint16_t>(year >= 80 ? 1900 + year : 2000 + year);
    when.month = static_cast<uint16_t>(TextToNumber(Slice(dateText, 0, 2)));
    when.day = static_cast<uint16_t>(TextToNumber(Slice(dateText, 3, 2)));
    when.hour = static_cast<uint16_t>(TextToNumber(Slice(timeText, 0, 2)));
    when.minute = static_cast<uint16_t>(TextToNumber(Slice(timeText, 3, 2)));
    when.second = 0;
    return when;
}

// Takes the fields as they stand, with no time zone applied. The result wraps for dates before
// 1970 or beyond 32 bits.
uint32_t UnixSeconds(const DateTimeRecord& when) {
    int64_t y = when.year;
    int64_t m = when.month;
    int64_t d = when.day;
    // January and February count as months 13 and 14 of the year before, which puts the leap day
    // at the end of the counted year.
    if (m <= 2) {
        y -= 1;
        m += 12;
    }
    // Julian day number, in integer divisions whose rounding matters. For 1970-01-01 (year 1969,
    // month 13) it is 1 + 306 + 25202 + 693960 + 1721119 = 2440588, the day subtracted below, so
    // the seconds start at 0.
    int64_t jdn = d + (153 * m - 457) / 5 + ((y % 100) * 1461) / 4 + ((y / 100) * 146097) / 4 + 1721119;
    int64_t seconds = (jdn - 2440588) * 86400 + when.hour * 3600 + when.minute * 60 + when.second;
    return static_cast<uint32_t>(seconds);
}

std::string AddressToText(const FidoAddress& address) {
    return std::to_string(address.zone) + ":" + std::to_string(address.net) + "/" + std::to_string(address.node);
}

// Point 0 is the node itself and is left out: 1:2/3, but 1:2/3.4 for point 4.
std::string AddressToTextWithPoint(const FidoAddress& address) {
    if (address.point == 0) return AddressToText(address);
    char point[8];
    std::snprintf(point, sizeof point, ".%u", static_cast<unsigned>(address.point));
    return AddressToText(address) + point;
}

// Blanks around the number and one sign are accepted. An empty text, a lone sign, a foreign
// character or a number out of range gives 0, which callers cannot tell from a real 0.
int32_t TextToNumber(const std::string& text) {
    std::string trimmed = TrimBlanks(text);
    int64_t value = 0;
    size_t pos = 0;
    bool negative = false;
    if (pos < trimmed.size() && (trimmed[pos] == '+' || trimmed[pos] == '-')) {
        negative = trimmed[pos] == '-';
        ++pos;
    }
    if (pos >= trimmed.size()) return 0;
    // -2147483648 is still a 32-bit number; anything beyond is not one.
    const int64_t limit = negative ? int64_t{INT32_MAX} + 1 : int64_t{INT32_MAX};
    for (; pos < trimmed.size(); ++pos) {
        char c = trimmed[pos];
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
        // Tested after each digit, so the 64-bit value cannot overflow however long the text is.
        if (value > limit) return 0;
    }
    return static_cast<int32_t>(negative ? -value : value);
}

std::string NumberToText(int32_t value) { return std::to_string(value); }

std::string StripChar(const std::string& text, char character, StripWhere where) {
    size_t start = 0;
    size_t end = text.size();
    if (where != StripWhere::End)
        while (start < end && text[start] == character) ++start;
    // Stops at `start`, so a text made up solely of the character ends as an empty string.
    if (where != StripWhere::Start)
        while (end > start && text[end - 1] == character) --end;
    return text.substr(start, end - start);
}

std::string AddBackslash(const std::string& path) {
    // An empty path stays empty; a backslash would turn the current directory into the root.
    if (path.empty() || path.back() == '\\') return path;
    return path + "\\";
}

// Works from the outermost directory inward, since each needs its parent. The part after the last
// separator is taken as a file name: C:\mail\jam\base makes C:\mail and C:\mail\jam.
void MakeDirectoriesAbove(const std::string& path) {
    for (size_t at = 1; at < path.size(); ++at) {
        // A separator right after a colon marks a drive's root, which is not to be made.
        if ((path[at] != '\\' && path[at] != '/') || path[at - 1] == ':') continue;
        const std::string directory = path.substr(0, at);
        // A failure shows when the files are made there, with their names.
        if (!platform::DirectoryExists(directory)) platform::MakeDirectory(directory).Ignore();
    }
}

bool FileExists(const std::string& name) { return platform::FileExists(name); }

platform::Status CutBackTo(platform::File& file, uint64_t size) {
    // TruncateFile is given no size, so the position set here decides where the file is cut. A
    // status tests true on failure.
    if (platform::Status status = platform::SeekFile(file, size)) return status;
    return platform::TruncateFile(file);
}

// Finds a free name by creating a file, then closes and erases it; the caller makes the file anew.
// On failure `name` is left empty.
platform::Status MakeTempName(const std::string& directory, std::string& name) {
    name.clear();
    platform::File file;
    std::string reserved;
    if (platform::Status status = platform::CreateUniqueFile(AddBackslash(directory), file, reserved)) return status;
    // The reserved file goes again even when its close failed.
    const platform::Status closed = platform::CloseFile(file);
    if (platform::Status status = platform::FirstFailure(platform::EraseFile(reserved), closed)) return status;
    name = reserved;
    return platform::Succeeded();
}
