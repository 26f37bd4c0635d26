/*
 * Loads the three files of a JAM base and decodes them into plain fields, or writes a base without
 * messages. Decoding walks the index: each 8-byte record gives a header offset, and the header
 * gives the subfields and the place of the text. Damage is noted in the error string while
 * decoding goes on where it can, so the error has to be looked at before the messages are relied
 * on.
 */
#include "support/jam_base_reader.h"

#include <fstream>

#include "support/file_fields.h"

namespace {

// Stores the value low byte first, at an offset that must already lie inside the string:
// 0x12345678 becomes 78 56 34 12.
void Put32(std::string& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

void Spill(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

// The pointer leads into this message's own subfields, so it is good only while they are neither
// changed nor destroyed.
const std::string* JamMessage::Find(uint16_t id) const {
    for (const JamSubfield& field : subfields)
        if (field.id == id) return &field.data;
    return nullptr;
}

JamBaseFiles ReadJamBaseFiles(const std::string& basePath) {
    JamBaseFiles files;
    bool header = false, text = false, index = false;
    files.header = FileBytes(basePath + ".JHR", header);
    files.text = FileBytes(basePath + ".JDT", text);
    files.index = FileBytes(basePath + ".JDX", index);
    files.found = header && text && index;
    return files;
}

JamBase ReadJamBase(const std::string& basePath) {
    JamBase base;
    JamBaseFiles files = ReadJamBaseFiles(basePath);
    const std::string &header = files.header, &text = files.text, &index = files.index;
    if (!files.found) {
        base.error = "a file of the base is missing";
        return base;
    }
    if (header.size() < 1024) {
        base.error = "header info is short";
        return base;
    }
    base.headerFileSize = header.size();
    base.textFileSize = text.size();
    base.signature = header.substr(0, 4);
    base.created = LongAt(header, 4);
    base.modCounter = LongAt(header, 8);
    base.activeMessages = LongAt(header, 12);
    base.passwordCrc = LongAt(header, 16);
    base.baseNumber = LongAt(header, 20);
    // Faults from here on do not stop the decoding, and a later one replaces an earlier, so the
    // error names the last fault found.
    if (index.size() % 8 != 0) base.error = "index size is not a multiple of 8";
    for (size_t at = 0; at + 8 <= index.size(); at += 8) {
        JamMessage message;
        message.indexCrc = LongAt(index, at);
        message.headerOffset = LongAt(index, at + 4);
        size_t h = message.headerOffset;
        if (h + 76 > header.size()) {
            base.error = "index record points past the header file";
            // The message is kept with only its index fields set, so positions in the list still
            // match those of the index records.
            base.messages.push_back(message);
            continue;
        }
        message.signature = header.substr(h, 4);
        message.revision = WordAt(header, h + 4);
        message.subfieldLength = LongAt(header, h + 8);
        message.timesRead = LongAt(header, h + 12);
        message.msgIdCrc = LongAt(header, h + 16);
        message.replyCrc = LongAt(header, h + 20);
        message.replyTo = LongAt(header, h + 24);
        message.firstReply = LongAt(header, h + 28);
        message.nextReply = LongAt(header, h + 32);
        message.dateWritten = LongAt(header, h + 36);
        message.dateReceived = LongAt(header, h + 40);
        message.dateProcessed = LongAt(header, h + 44);
        message.number = LongAt(header, h + 48);
        message.attributes = LongAt(header, h + 52);
        message.attributes2 = LongAt(header, h + 56);
        message.textOffset = LongAt(header, h + 60);
        message.textLength = LongAt(header, h + 64);
        message.passwordCrc = LongAt(header, h + 68);
        message.cost = LongAt(header, h + 72);
        size_t s = h + 76;
        size_t end = s + message.subfieldLength;
        if (end > header.size()) {
            base.error = "subfields run past the header file";
            end = header.size();
        }
        // A subfield is 8 bytes of head and then its data, so one with 5 data bytes puts the next
        // 13 bytes further on.
        while (s + 8 <= end) {
            JamSubfield field;
            field.id = WordAt(header, s);
            uint32_t length = LongAt(header, s + 4);
            if (s + 8 + length > end) {
                base.error = "a subfield runs past its header";
                break;
            }
            field.data = header.substr(s + 8, length);
            message.subfields.push_back(field);
            s += 8 + length;
        }
        // Summed in 64 bits, since offset 0xFFFFFFF0 plus length 0x20 would wrap to 0x10 in 32
        // bits and pass.
        if (static_cast<uint64_t>(message.textOffset) + message.textLength > text.size())
            base.error = "text runs past the text file";
        else
            message.text = text.substr(message.textOffset, message.textLength);
        base.messages.push_back(message);
    }
    return base;
}

void WriteEmptyJamBase(const std::string& basePath, uint32_t baseNumber, uint32_t indexRecords) {
    std::string info(1024, '\0');
    // The explicit length keeps the zero byte, at which a plain literal would end.
    info.replace(0, 4, std::string("JAM\0", 4));
    Put32(info, 16, 0xFFFFFFFF);
    Put32(info, 20, baseNumber);
    Spill(basePath + ".JHR", info);
    Spill(basePath + ".JDT", "");
    Spill(basePath + ".JLR", "");
    // Bytes of 0xFF give each record the offset 0xFFFFFFFF, which CheckJamBase skips as a message
    // without a header, but which ReadJamBase reports as pointing past the header file.
    std::string index(8 * static_cast<size_t>(indexRecords), '\xFF');
    Spill(basePath + ".JDX", index);
}
