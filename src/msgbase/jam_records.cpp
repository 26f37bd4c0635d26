/*
 * Turns each JAM record into its bytes on disk and back, one field at a time at the named offsets,
 * so neither struct padding nor the host's byte order reaches the files. Each encoder has a
 * decoder that mirrors it, and a field changed in one must change in the other. The functions hold
 * no state and check nothing: the caller brings a buffer of the full record size and judges
 * signatures, lengths and offsets itself.
 */
#include "msgbase/jam_records.h"

#include <algorithm>

#include "base/bytes.h"

namespace jam {

// The six numbers fill bytes 0 to 23 and the reserved block the other 1000, so the whole record is
// written and `out` needs no clearing first.
void EncodeHeaderInfo(const HeaderInfo& info, unsigned char* out) {
    PutU32(out + kInfoSignature, info.signature);
    PutU32(out + kInfoCreated, info.created);
    PutU32(out + kInfoModCounter, info.modCounter);
    PutU32(out + kInfoActiveMessages, info.activeMessages);
    PutU32(out + kInfoPasswordCrc, info.passwordCrc);
    PutU32(out + kInfoBaseMessageNumber, info.baseMessageNumber);
    std::copy(info.reserved.begin(), info.reserved.end(), out + kInfoReserved);
}

HeaderInfo DecodeHeaderInfo(const unsigned char* in) {
    HeaderInfo info;
    // Replaces the default signature with the one found, so a file of another format shows in the
    // decoded value.
    info.signature = GetU32(in + kInfoSignature);
    info.created = GetU32(in + kInfoCreated);
    info.modCounter = GetU32(in + kInfoModCounter);
    info.activeMessages = GetU32(in + kInfoActiveMessages);
    info.passwordCrc = GetU32(in + kInfoPasswordCrc);
    info.baseMessageNumber = GetU32(in + kInfoBaseMessageNumber);
    // The range runs from byte 24 to 1024, just the array's 1000 bytes, because its size is
    // derived from the same two constants.
    std::copy(in + kInfoReserved, in + kHeaderInfoSize, info.reserved.begin());
    return info;
}

// Two 16-bit fields at 4 and 6 and seventeen 32-bit fields from 8 on end at 8 + 17 * 4 = 76, which
// leaves no byte unset. The subfields behind the header are not written here.
void EncodeMessageHeader(const MessageHeader& header, unsigned char* out) {
    PutU32(out + kHeaderSignature, header.signature);
    PutU16(out + kHeaderRevision, header.revision);
    PutU16(out + kHeaderReserved, header.reserved);
    PutU32(out + kHeaderSubfieldLength, header.subfieldLength);
    PutU32(out + kHeaderTimesRead, header.timesRead);
    PutU32(out + kHeaderMsgIdCrc, header.msgIdCrc);
    PutU32(out + kHeaderReplyCrc, header.replyCrc);
    PutU32(out + kHeaderReplyTo, header.replyTo);
    PutU32(out + kHeaderFirstReply, header.firstReply);
    PutU32(out + kHeaderNextReply, header.nextReply);
    PutU32(out + kHeaderDateWritten, header.dateWritten);
    PutU32(out + kHeaderDateReceived, header.dateReceived);
    PutU32(out + kHeaderDateProcessed, header.dateProcessed);
    PutU32(out + kHeaderMessageNumber, header.messageNumber);
    PutU32(out + kHeaderAttributes, header.attributes);
    PutU32(out + kHeaderAttributes2, header.attributes2);
    PutU32(out + kHeaderTextOffset, header.textOffset);
    PutU32(out + kHeaderTextLength, header.textLength);
    PutU32(out + kHeaderPasswordCrc, header.passwordCrc);
    PutU32(out + kHeaderCost, header.cost);
}

MessageHeader DecodeMessageHeader(const unsigned char* in) {
    MessageHeader header;
    header.signature = GetU32(in + kHeaderSignature);
    header.revision = GetU16(in + kHeaderRevision);
    header.reserved = GetU16(in + kHeaderReserved);
    header.subfieldLength = GetU32(in + kHeaderSubfieldLength);
    header.timesRead = GetU32(in + kHeaderTimesRead);
    header.msgIdCrc = GetU32(in + kHeaderMsgIdCrc);
    header.replyCrc = GetU32(in + kHeaderReplyCrc);
    header.replyTo = GetU32(in + kHeaderReplyTo);
    header.firstReply = GetU32(in + kHeaderFirstReply);
    header.nextReply = GetU32(in + kHeaderNextReply);
    header.dateWritten = GetU32(in + kHeaderDateWritten);
    header.dateReceived = GetU32(in + kHeaderDateReceived);
    header.dateProcessed = GetU32(in + kHeaderDateProcessed);
    header.messageNumber = GetU32(in + kHeaderMessageNumber);
    header.attributes = GetU32(in + kHeaderAttributes);
    header.attributes2 = GetU32(in + kHeaderAttributes2);
    header.textOffset = GetU32(in + kHeaderTextOffset);
    header.textLength = GetU32(in + kHeaderTextLength);
    header.passwordCrc = GetU32(in + kHeaderPasswordCrc);
    header.cost = GetU32(in + kHeaderCost);
    return header;
}

// Identifier 2 with 5 data bytes becomes 02 00 00 00 05 00 00 00; the data itself starts at `out`
// + 8.
void EncodeSubfieldHead(const SubfieldHead& head, unsigned char* out) {
    PutU16(out + kSubfieldId, head.id);
    PutU16(out + kSubfieldId2, head.id2);
    PutU32(out + kSubfieldDataLength, head.dataLength);
}

SubfieldHead DecodeSubfieldHead(const unsigned char* in) {
    SubfieldHead head;
    head.id = GetU16(in + kSubfieldId);
    head.id2 = GetU16(in + kSubfieldId2);
    head.dataLength = GetU32(in + kSubfieldDataLength);
    return head;
}

// A header at offset 1024, right behind the header info, is stored as 00 04 00 00 in bytes 4 to 7.
void EncodeIndex(const IndexRecord& record, unsigned char* out) {
    PutU32(out + kIndexToCrc, record.toCrc);
    PutU32(out + kIndexHeaderOffset, record.headerOffset);
}

IndexRecord DecodeIndex(const unsigned char* in) {
    IndexRecord record;
    record.toCrc = GetU32(in + kIndexToCrc);
    record.headerOffset = GetU32(in + kIndexHeaderOffset);
    return record;
}

}  // namespace jam
