/*
 * Translates the 190-byte message header between its stored bytes and a StoredHeader, field by
 * field at fixed offsets. Text passes through one pair of helpers and numbers through the
 * byte-order calls, so the struct's own layout never reaches the stored bytes. Both directions
 * must use the same offsets and widths; a header decoded and encoded again then keeps its bytes.
 */
#include "msgbase/fts_records.h"

#include "base/bytes.h"

namespace {

void PutField(unsigned char* out, size_t width, const std::string& field) {
    // A text of the full width or more leaves no closing 0 byte: 36 characters fill a name field
    // entirely.
    for (size_t i = 0; i < width; ++i) out[i] = i < field.size() ? static_cast<unsigned char>(field[i]) : 0;
}

std::string GetField(const unsigned char* in, size_t width) {
    // Scans from the end, so bytes behind an inner 0 survive: A, 0, B, 0 gives three characters.
    size_t length = width;
    while (length > 0 && in[length - 1] == 0) --length;
    return std::string(reinterpret_cast<const char*>(in), length);
}

}  // namespace

namespace fts {

// The fields cover bytes 0 to 189 without a gap, so `out` needs no clearing first.
void EncodeStoredHeader(const StoredHeader& header, unsigned char* out) {
    PutField(out + kFromName, kToName - kFromName, header.fromName);
    PutField(out + kToName, kSubject - kToName, header.toName);
    PutField(out + kSubject, kDateTime - kSubject, header.subject);
    PutField(out + kDateTime, kDateTimeSize, header.dateTime);
    PutU16(out + kTimesRead, header.timesRead);
    PutU16(out + kDestNode, header.destNode);
    PutU16(out + kOrigNode, header.origNode);
    PutU16(out + kCost, header.cost);
    PutU16(out + kOrigNet, header.origNet);
    PutU16(out + kDestNet, header.destNet);
    PutU32(out + kDateWritten, header.dateWritten);
    PutU32(out + kDateArrived, header.dateArrived);
    PutU16(out + kReplyTo, header.replyTo);
    PutU16(out + kAttributes, header.attributes);
    PutU16(out + kNextReply, header.nextReply);
}

// `in` must hold all 190 bytes: the last field read ends at 188 + 2.
StoredHeader DecodeStoredHeader(const unsigned char* in) {
    StoredHeader header;
    header.fromName = GetField(in + kFromName, kToName - kFromName);
    header.toName = GetField(in + kToName, kSubject - kToName);
    header.subject = GetField(in + kSubject, kDateTime - kSubject);
    header.dateTime = GetField(in + kDateTime, kDateTimeSize);
    header.timesRead = GetU16(in + kTimesRead);
    header.destNode = GetU16(in + kDestNode);
    header.origNode = GetU16(in + kOrigNode);
    header.cost = GetU16(in + kCost);
    header.origNet = GetU16(in + kOrigNet);
    header.destNet = GetU16(in + kDestNet);
    header.dateWritten = GetU32(in + kDateWritten);
    header.dateArrived = GetU32(in + kDateArrived);
    header.replyTo = GetU16(in + kReplyTo);
    header.attributes = GetU16(in + kAttributes);
    header.nextReply = GetU16(in + kNextReply);
    return header;
}

}  // namespace fts
