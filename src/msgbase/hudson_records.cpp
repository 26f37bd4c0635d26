/*
 * Turns the in-memory records of a Hudson base into their exact disk bytes and back, field by
 * field at the offsets of the header, so that struct padding and member order never reach the
 * files. The functions keep no state, do no file access and report no failure. The caller supplies
 * a buffer of the full record size. Each encoder and its decoder must name the same offsets and
 * widths, or a record read and written back would change.
 */
#include "msgbase/hudson_records.h"

#include "base/bytes.h"

namespace hudson {

void EncodeInfo(const InfoRecord& info, unsigned char* out) {
    PutU16(out + kInfoLowest, info.lowest);
    PutU16(out + kInfoHighest, info.highest);
    PutU16(out + kInfoTotal, info.total);
    // Board numbers start at 1 but the array at 0: board 3 is perBoard[2], stored at 6 + 2 * 2 =
    // 10. Board 200 ends at byte 406, the record's full size.
    for (int board = 0; board < kBoardCount; ++board)
        PutU16(out + kInfoPerBoard + 2 * static_cast<size_t>(board), info.perBoard[board]);
}

InfoRecord DecodeInfo(const unsigned char* in) {
    InfoRecord info;
    info.lowest = GetU16(in + kInfoLowest);
    info.highest = GetU16(in + kInfoHighest);
    info.total = GetU16(in + kInfoTotal);
    for (int board = 0; board < kBoardCount; ++board)
        info.perBoard[board] = GetU16(in + kInfoPerBoard + 2 * static_cast<size_t>(board));
    return info;
}

void EncodeIndex(const IndexRecord& index, unsigned char* out) {
    PutU16(out + kIndexNumber, index.number);
    out[kIndexBoard] = index.board;
}

// The board byte comes back as stored, with no check that it lies within 1 to 200.
IndexRecord DecodeIndex(const unsigned char* in) {
    IndexRecord index;
    index.number = GetU16(in + kIndexNumber);
    index.board = in[kIndexBoard];
    return index;
}

void EncodeHeader(const HeaderRecord& header, unsigned char* out) {
    PutU16(out + kHeaderNumber, header.number);
    PutU16(out + kHeaderReplyTo, header.replyTo);
    PutU16(out + kHeaderSeeAlso, header.seeAlso);
    PutU16(out + kHeaderTimesRead, header.timesRead);
    PutU16(out + kHeaderFirstBlock, header.firstBlock);
    PutU16(out + kHeaderBlockCount, header.blockCount);
    PutU16(out + kHeaderDestNet, header.destNet);
    PutU16(out + kHeaderDestNode, header.destNode);
    PutU16(out + kHeaderOrigNet, header.origNet);
    PutU16(out + kHeaderOrigNode, header.origNode);
    out[kHeaderDestZone] = header.destZone;
    out[kHeaderOrigZone] = header.origZone;
    PutU16(out + kHeaderCost, header.cost);
    out[kHeaderMsgAttr] = header.msgAttr;
    out[kHeaderNetAttr] = header.netAttr;
    out[kHeaderBoard] = header.board;
    // Each text slot is one byte longer than its capacity: the time takes 27 to 32, so the date
    // starts at 33. The subject's 73 bytes from 114 end the record at 187.
    PutLengthText(out + kHeaderTime, kTimeChars, header.time);
    PutLengthText(out + kHeaderDate, kDateChars, header.date);
    PutLengthText(out + kHeaderTo, kNameChars, header.to);
    PutLengthText(out + kHeaderFrom, kNameChars, header.from);
    PutLengthText(out + kHeaderSubject, kSubjectChars, header.subject);
}

// The texts are held in the record's own strings, so the buffer may be reused once this returns.
HeaderRecord DecodeHeader(const unsigned char* in) {
    HeaderRecord header;
    header.number = GetU16(in + kHeaderNumber);
    header.replyTo = GetU16(in + kHeaderReplyTo);
    header.seeAlso = GetU16(in + kHeaderSeeAlso);
    header.timesRead = GetU16(in + kHeaderTimesRead);
    header.firstBlock = GetU16(in + kHeaderFirstBlock);
    header.blockCount = GetU16(in + kHeaderBlockCount);
    header.destNet = GetU16(in + kHeaderDestNet);
    header.destNode = GetU16(in + kHeaderDestNode);
    header.origNet = GetU16(in + kHeaderOrigNet);
    header.origNode = GetU16(in + kHeaderOrigNode);
    header.destZone = in[kHeaderDestZone];
    header.origZone = in[kHeaderOrigZone];
    header.cost = GetU16(in + kHeaderCost);
    header.msgAttr = in[kHeaderMsgAttr];
    header.netAttr = in[kHeaderNetAttr];
    header.board = in[kHeaderBoard];
    header.time = GetLengthText(in + kHeaderTime, kTimeChars);
    header.date = GetLengthText(in + kHeaderDate, kDateChars);
    header.to = GetLengthText(in + kHeaderTo, kNameChars);
    header.from = GetLengthText(in + kHeaderFrom, kNameChars);
    header.subject = GetLengthText(in + kHeaderSubject, kSubjectChars);
    return header;
}

}  // namespace hudson
