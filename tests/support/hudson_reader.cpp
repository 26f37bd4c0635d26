/*
 * Reads a Hudson base straight from its files and writes an empty one for tests to start from.
 * Headers are 187-byte records, and each names a run of 256-byte blocks in the text file, from
 * which the reader joins the message text.
 */
#include "support/hudson_reader.h"

#include <filesystem>
#include <fstream>

#include "support/file_fields.h"

namespace {

unsigned Byte(const std::string& bytes, size_t at) { return static_cast<unsigned char>(bytes[at]); }
unsigned Word(const std::string& bytes, size_t at) { return WordAt(bytes, at); }

std::string Field(const std::string& record, size_t at, size_t capacity) {
    // The length byte comes first; capping it at the capacity keeps a wrong length from pulling in
    // the field that follows.
    return record.substr(at + 1, std::min<size_t>(Byte(record, at), capacity));
}

}  // namespace

std::vector<HudsonMessage> ReadHudsonMessages(const std::string& directory) {
    bool found = false;  // a missing file reads as no messages
    const std::string headers = FileBytes(directory + "/MSGHDR.BBS", found);
    const std::string blocks = FileBytes(directory + "/MSGTXT.BBS", found);
    std::vector<HudsonMessage> messages;
    for (size_t at = 0; at + 187 <= headers.size(); at += 187) {
        const std::string record = headers.substr(at, 187);
        HudsonMessage message;
        message.number = Word(record, 0);
        message.attributes = Byte(record, 24);
        message.board = Byte(record, 26);
        message.to = Field(record, 42, 35);
        message.from = Field(record, 78, 35);
        message.subject = Field(record, 114, 72);
        for (unsigned block = 0; block < Word(record, 10); ++block) {
            // First block 3 with a count of 2 reads the blocks at bytes 768 and 1024. A block that
            // is not whole ends the text, and what was gathered so far is kept.
            const size_t start = (Word(record, 8) + block) * 256;
            if (start + 256 > blocks.size()) break;
            message.text += blocks.substr(start + 1, Byte(blocks, start));
        }
        messages.push_back(message);
    }
    return messages;
}

void WriteEmptyHudsonBase(const std::string& directory) {
    std::filesystem::create_directories(directory);
    std::ofstream(directory + "/MSGINFO.BBS", std::ios::binary) << std::string(406, '\0');
    for (const char* name : {"MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"})
        std::ofstream(directory + "/" + name, std::ios::binary);
}
