// CONFIG.RA: where the board keeps this node's log and its user index.
#pragma once

#include <cstddef>
#include <string>

// CONFIG.RA as far as the program reads it: the first 6331-byte record. Both
// fields are a length byte and up to 255 characters.
constexpr size_t kConfigRaRecordSize = 6331;
constexpr size_t kConfigRaUserIndexDirOffset = 995;
constexpr size_t kConfigRaLogFileOffset = 1410;
constexpr size_t kConfigRaTextChars = 255;
constexpr size_t kUserIndexDirMaxLength = 60;

struct ConfigRaFields {
    std::string userIndexDir;  // trimmed, at most 60 characters
    std::string logFileName;   // as stored, "*N" not yet expanded
};

// The two fields of a CONFIG.RA record of kConfigRaRecordSize bytes.
ConfigRaFields DecodeConfigRa(const unsigned char* record);

// CONFIG.RA of the current directory, else of SystemDir.
std::string ConfigRaPath();

// Sets the board's log path (RALOGFILE, else CONFIG.RA's name with "*N"
// expanded) and UserIndexDir. Ends the run through ExitRun when CONFIG.RA
// cannot be opened or no log path results.
void ReadHostConfig();

// Sets UserIndexDir alone from CONFIG.RA, for the modes that need no log;
// false when CONFIG.RA cannot be opened, which is left to the caller.
bool ReadUserIndexDir();
