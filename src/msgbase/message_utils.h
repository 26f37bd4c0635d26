// Helpers shared by the posting code and the message base kinds: dates in the
// bases' forms, FidoNet addresses, text conversions, and file access that
// tolerates other programs holding the same files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/crc32.h"
#include "platform/dos_files.h"
#include "platform/file_retry.h"

// ---- Dates and times ----

// Local date and time, four-digit year.
struct DateTimeRecord {
    uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// DOS packed date-time: date in the high word, time in the low word, seconds/2.
uint32_t PackDateTime(const DateTimeRecord& when);
DateTimeRecord UnpackDateTime(uint32_t packed);
uint32_t PackedNow();
std::string PackedToDateText(uint32_t packed);  // "MM-DD-YY"
std::string PackedToTimeText(uint32_t packed);  // "HH:MM:SS"
// Date text "MM-DD-YY" and time text "HH:MM"; years 80-99 are 19xx, 00-79 20xx.
DateTimeRecord DateTimeFromTexts(const std::string& dateText, const std::string& timeText);
// Seconds since 1 January 1970 of a local date and time, no time zone applied.
uint32_t UnixSeconds(const DateTimeRecord& when);

// ---- FidoNet addresses ----

struct FidoAddress {
    uint16_t zone = 0, net = 0, node = 0, point = 0;
    bool IsSet() const { return zone || net || node || point; }
    bool operator==(const FidoAddress&) const = default;
};

std::string AddressToText(const FidoAddress& address);           // zone:net/node
std::string AddressToTextWithPoint(const FidoAddress& address);  // .point when not 0

// ---- Texts ----

int32_t TextToNumber(const std::string& text);  // 0 for anything but a number
std::string NumberToText(int32_t value);
enum class StripWhere { Start, End, Both };
std::string StripChar(const std::string& text, char character, StripWhere where);
std::string AddBackslash(const std::string& path);
// Makes every missing directory named before a separator of the path (not a
// drive's root); failures show when the files are made there.
void MakeDirectoriesAbove(const std::string& path);

// ---- Files shared with other programs ----

bool FileExists(const std::string& name);
// Cuts an open file back to `size`, taking back what a save appended.
platform::Status CutBackTo(platform::File& file, uint64_t size);
// A name that no file had: reserved through the system's unique-name service
// in the directory, then freed; `name` is empty on any failure.
platform::Status MakeTempName(const std::string& directory, std::string& name);
