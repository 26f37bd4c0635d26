// Decodes a JAM message base byte by byte, as another program would read it,
// so that tests can check what the JAM kind wrote without using its code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct JamSubfield {
    uint16_t id = 0;
    std::string data;
    bool operator==(const JamSubfield&) const = default;
};

struct JamMessage {
    uint32_t indexCrc = 0, headerOffset = 0;
    std::string signature;
    uint16_t revision = 0;
    uint32_t subfieldLength = 0, timesRead = 0, msgIdCrc = 0, replyCrc = 0, replyTo = 0, firstReply = 0,
             nextReply = 0, dateWritten = 0, dateReceived = 0, dateProcessed = 0, number = 0, attributes = 0,
             attributes2 = 0, textOffset = 0, textLength = 0, passwordCrc = 0, cost = 0;
    std::vector<JamSubfield> subfields;
    std::string text;  // textLength bytes of .JDT at textOffset
    // Data of the first subfield with the identifier, or nullptr.
    const std::string* Find(uint16_t id) const;
};

struct JamBase {
    std::string error;  // empty when the base could be decoded
    std::string signature;
    uint32_t created = 0, modCounter = 0, activeMessages = 0, passwordCrc = 0, baseNumber = 0;
    uint64_t headerFileSize = 0, textFileSize = 0;
    std::vector<JamMessage> messages;  // in the order of .JDX
};

// `basePath` is a host path without extension; the files are `basePath`.JHR,
// .JDT and .JDX.
JamBase ReadJamBase(const std::string& basePath);

// The three files of a base as bytes; `found` when all three could be opened.
struct JamBaseFiles {
    std::string header, text, index;
    bool found = false;
};
JamBaseFiles ReadJamBaseFiles(const std::string& basePath);

// A base with the given base message number whose .JDX already holds
// `indexRecords` records (pointing nowhere) and whose other files are empty.
void WriteEmptyJamBase(const std::string& basePath, uint32_t baseNumber, uint32_t indexRecords = 0);
