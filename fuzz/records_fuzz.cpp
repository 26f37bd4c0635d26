// The decoders of every record the program reads. The first byte picks the
// record; the rest is its bytes (made up to the record's size with zeros).
// Where the program also writes the record, what it writes of a decoded
// record must decode and encode to the same bytes again. One more record is
// one more line of the table.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <vector>

#include "drops/drop_data.h"
#include "drops/user_drop_file.h"
#include "host/host_config.h"
#include "host/last_call.h"
#include "host/user_index.h"
#include "host/users_bbs.h"
#include "memory_files.h"
#include "msgbase/fts_records.h"
#include "msgbase/hudson_records.h"
#include "msgbase/jam_records.h"

namespace {

template <typename Record, Record (*Decode)(const unsigned char*)>
void DecodeOnly(const unsigned char* bytes, size_t) {
    const Record record = Decode(bytes);
    (void)record;
}

template <typename Record, Record (*Decode)(const unsigned char*), void (*Encode)(const Record&, unsigned char*)>
void RoundTrip(const unsigned char* bytes, size_t size) {
    std::vector<unsigned char> once(size), twice(size);
    Encode(Decode(bytes), once.data());
    Encode(Decode(once.data()), twice.data());
    fuzzing::Require(once == twice, "a written record reads back as written");
}

struct Codec {
    const char* record;
    size_t size;
    void (*check)(const unsigned char* bytes, size_t size);
};

const Codec kCodecs[] = {
    {"ZEMOT.USR", kUserDropRecordSize, RoundTrip<UserDropRecord, DecodeUserDropRecord, EncodeUserDropRecord>},
    {"ZEMOT.DAT", kDropRecordSize, RoundTrip<DropRecord, DecodeDropRecord, EncodeDropRecord>},
    {"MSGINFO.BBS", hudson::kInfoSize, RoundTrip<hudson::InfoRecord, hudson::DecodeInfo, hudson::EncodeInfo>},
    {"MSGIDX.BBS", hudson::kIndexSize, RoundTrip<hudson::IndexRecord, hudson::DecodeIndex, hudson::EncodeIndex>},
    {"MSGHDR.BBS", hudson::kHeaderSize,
     RoundTrip<hudson::HeaderRecord, hudson::DecodeHeader, hudson::EncodeHeader>},
    {"CONFIG.RA", kConfigRaRecordSize, DecodeOnly<ConfigRaFields, DecodeConfigRa>},
    {"JAM header info", jam::kHeaderInfoSize,
     RoundTrip<jam::HeaderInfo, jam::DecodeHeaderInfo, jam::EncodeHeaderInfo>},
    {"JAM message header", jam::kFixedHeaderSize,
     RoundTrip<jam::MessageHeader, jam::DecodeMessageHeader, jam::EncodeMessageHeader>},
    {"JAM subfield", jam::kSubfieldHeadSize,
     RoundTrip<jam::SubfieldHead, jam::DecodeSubfieldHead, jam::EncodeSubfieldHead>},
    {"JAM index", jam::kIndexRecordSize, RoundTrip<jam::IndexRecord, jam::DecodeIndex, jam::EncodeIndex>},
    {"FTS-0001 header", fts::kHeaderSize,
     RoundTrip<fts::StoredHeader, fts::DecodeStoredHeader, fts::EncodeStoredHeader>},
    {"LASTCALL.BBS", lastcall::kRecordSize, DecodeOnly<lastcall::Record, lastcall::DecodeRecord>},
    {"USERSIDX.BBS", usersidx::kRecordSize, DecodeOnly<usersidx::Record, usersidx::DecodeRecord>},
    {"USERS.BBS", users_bbs::kRecordSize, DecodeOnly<users_bbs::UserRecord, users_bbs::DecodeUserRecord>},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const Codec& codec = kCodecs[data[0] % (sizeof kCodecs / sizeof kCodecs[0])];
    std::vector<unsigned char> record(codec.size, 0);
    std::memcpy(record.data(), data + 1, std::min(size - 1, codec.size));
    codec.check(record.data(), codec.size);
    return 0;
}
