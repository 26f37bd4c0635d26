// ZMTCALL.DAT: the calls of every node and how far each has been counted, so
// that a run that meets the same call again (a node script run twice, the
// sysop trying it by hand) counts nothing a second time, and so that the
// work of a run that could not finish (a lock another node held too long, a
// crash) is finished by a later run on any node, step by step, once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dos_files.h"

// What tells one call of a board's log from every other: the log it is in,
// where its lines begin there, the CRC-32 of its lines and of its caller.
struct CallIdentity {
    uint32_t logPathCrc = 0;
    uint64_t start = 0;
    uint32_t linesCrc = 0;
    uint32_t nameCrc = 0;
    bool operator==(const CallIdentity&) const = default;
};

// A call of a node's log, what a later run needs to finish it, and the steps
// done.
struct NodeCall {
    std::string node;  // the node's text (TASK, else NODE)
    CallIdentity identity;
    std::string callerName;
    std::string handle;
    std::string dropDate;
    std::string dropTime;
    uint16_t done = 0;
};

// The steps of a call, as bits of `done`.
constexpr uint16_t kCallDropData = 0x0001;    // counted in ZEMOT.DAT
constexpr uint16_t kCallFirstDrop = 0x0002;   // ... as a drop to notify
constexpr uint16_t kCallUserDrops = 0x0004;   // counted in ZEMOT.USR, or not due
constexpr uint16_t kCallNotice = 0x0008;      // the notice posted, or not due
constexpr uint16_t kCallScreenFile = 0x0010;  // four bits: screen files 1 to 4
constexpr uint16_t kCallHandle = 0x0100;      // the handle found
constexpr uint16_t kCallNoScreens = 0x0200;   // the run had /S
constexpr uint16_t kCallComplete = 0x8000;    // nothing left to do

// One record per call, 384 bytes; texts as a length byte and the characters.
constexpr size_t kNodeCallRecordSize = 384;
constexpr size_t kNodeCallNodeOffset = 0;  // 1 + 15
constexpr size_t kNodeCallNodeCapacity = 15;
constexpr size_t kNodeCallIdentityOffset = 16;  // 20 bytes:
constexpr size_t kCallLogPathCrcOffset = 0;     //   the log path's CRC
constexpr size_t kCallStartOffset = 4;          //   the start, low word first
constexpr size_t kCallLinesCrcOffset = 12;      //   the lines' CRC
constexpr size_t kCallNameCrcOffset = 16;       //   the caller name's CRC
constexpr size_t kNodeCallDoneOffset = 36;      // 2
constexpr size_t kNodeCallNameOffset = 40;      // 1 + 255
constexpr size_t kNodeCallNameCapacity = 255;
constexpr size_t kNodeCallHandleOffset = 296;   // 1 + 35
constexpr size_t kNodeCallHandleCapacity = 35;
constexpr size_t kNodeCallDateOffset = 332;     // 1 + 15
constexpr size_t kNodeCallDateCapacity = 15;
constexpr size_t kNodeCallTimeOffset = 348;     // 1 + 8
constexpr size_t kNodeCallTimeCapacity = 8;
// The rest, to the end of the record, is zero.

void EncodeNodeCall(const NodeCall& call, unsigned char* bytes);
NodeCall DecodeNodeCall(const unsigned char* bytes);

std::string NodeCallsPath();  // ProgramDir + "ZMTCALL.DAT"

// The call of CallRecord in this node's log, as the scan found it.
NodeCall ThisCall();

struct HeldCall {
    bool claimed = false;
    uint64_t index = 0;
    NodeCall call;
};

enum class CallBegun {
    New,        // a call not met before
    Unfinished, // met before, not finished: `held.call.done` tells what is left
    Counted,    // met before and finished, or in the hands of another run
};
// Looks for the node's call and claims its record, or a new one for it.
CallBegun BeginCall(const NodeCall& call, HeldCall& held);
// The next record from `fromIndex` on that is not complete and that no run
// holds: claimed and given in `held`. False when there is none.
bool TakeUnfinishedCall(uint64_t fromIndex, HeldCall& held);
// Adds steps to the record of the call held (and to `held.call`); with the
// handle when `steps` holds kCallHandle.
void MarkCallSteps(HeldCall& held, uint16_t steps);
// Gives the claim up.
void ReleaseCall(HeldCall& held);
