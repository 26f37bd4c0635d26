#include "drops/counted_calls.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "base/bytes.h"
#include "base/crc32.h"
#include "base/text.h"
#include "drops/record_file_locks.h"
#include "drops/shared_record_file.h"
#include "platform/file_retry.h"
#include "runtime/file_failure.h"
#include "runtime/run_state.h"

namespace {

std::string NodeKey(const std::string& node) { return Cut(Trim(node), kNodeCallNodeCapacity); }

void PutU64(unsigned char* at, uint64_t value) {
    PutU32(at, static_cast<uint32_t>(value & 0xFFFFFFFFu));
    PutU32(at + 4, static_cast<uint32_t>(value >> 32));
}
uint64_t GetU64(const unsigned char* at) { return GetU32(at) | (uint64_t{GetU32(at + 4)} << 32); }

// The run's description of the file. No run erases the file or puts another
// in its place, so the name is matched with it once, when it is opened.
platform::File& Kept() { return keptRecordFiles.nodeCalls; }

bool HeldByThisRun(uint64_t index) {
    const std::vector<uint64_t>& claimed = keptRecordFiles.claimedCalls;
    return std::find(claimed.begin(), claimed.end(), index) != claimed.end();
}

// Claims the record at `index`; false when a run holds it (this one, for
// another call, or another). Without locks on the file system no other
// run's claim can be told, and every record it does not hold counts as free.
bool Claim(HeldCall& held, const std::string& path, uint64_t index) {
    if (HeldByThisRun(index)) return false;
    const platform::Status status = platform::TryLockRange(Kept(), kNodeCallClaimOffset + index, kClaimLength);
    if (status.ok() || status.Is(platform::kDosInvalidFunction)) {
        held.claimed = true;
        held.index = index;
        keptRecordFiles.claimedCalls.push_back(index);
        return true;
    }
    if (!status.Is(platform::kDosLockViolation)) FailOnFile(status.During("locking", path));
    return false;
}

std::vector<NodeCall> ReadAll(platform::File& file) {
    std::vector<NodeCall> calls;
    FindRecord(file, kNodeCallRecordSize, 0, [&](uint64_t, const unsigned char* bytes) {
        calls.push_back(DecodeNodeCall(bytes));
        return false;
    });
    return calls;
}

void WriteCall(platform::File& file, uint64_t index, const NodeCall& call) {
    unsigned char bytes[kNodeCallRecordSize];
    EncodeNodeCall(call, bytes);
    WriteRecordAt(file, kNodeCallRecordSize, index, bytes);
}

// Takes the lock of one step on the run's description; the file is opened
// (and made when it is missing) at the run's first step. Success, or the
// failure of an open that `create` did not allow to make the file.
platform::Status LockSteps(const std::string& path, bool create = true) {
    platform::File& file = Kept();
    if (file.IsOpen()) {
        if (platform::Status status = ::LockRange(file, kRecordFileLockOffset, kRecordFileLockLength))
            FailOnFile(status.During("locking", path));
        return platform::Succeeded();
    }
    platform::Status status = create ? OpenOrCreateRecordFileLocked(file, path) : OpenRecordFileLocked(file, path);
    // A directory in the file's place holds no calls either.
    if (!create && status.Is(platform::kDosAccessDenied) && platform::DirectoryExists(path))
        status = platform::Failed(platform::kDosFileNotFound, "opening", path);
    if (status && (create || !status.IsMissing())) FailOnFile(status.During("opening", path));
    return status;
}

void UnlockSteps(const std::string& path) {
    if (platform::Status status = ::UnlockRange(Kept(), kRecordFileLockOffset, kRecordFileLockLength))
        FailOnFile(status.During("unlocking", path));
}

}  // namespace

void EncodeNodeCall(const NodeCall& call, unsigned char* bytes) {
    std::fill(bytes, bytes + kNodeCallRecordSize, 0);
    PutLengthText(bytes + kNodeCallNodeOffset, kNodeCallNodeCapacity, NodeKey(call.node));
    unsigned char* identity = bytes + kNodeCallIdentityOffset;
    PutU32(identity + kCallLogPathCrcOffset, call.identity.logPathCrc);
    PutU64(identity + kCallStartOffset, call.identity.start);
    PutU32(identity + kCallLinesCrcOffset, call.identity.linesCrc);
    PutU32(identity + kCallNameCrcOffset, call.identity.nameCrc);
    PutU16(bytes + kNodeCallDoneOffset, call.done);
    PutLengthText(bytes + kNodeCallNameOffset, kNodeCallNameCapacity, call.callerName);
    PutLengthText(bytes + kNodeCallHandleOffset, kNodeCallHandleCapacity, call.handle);
    PutLengthText(bytes + kNodeCallDateOffset, kNodeCallDateCapacity, call.dropDate);
    PutLengthText(bytes + kNodeCallTimeOffset, kNodeCallTimeCapacity, call.dropTime);
}

NodeCall DecodeNodeCall(const unsigned char* bytes) {
    NodeCall call;
    call.node = GetLengthText(bytes + kNodeCallNodeOffset, kNodeCallNodeCapacity);
    const unsigned char* identity = bytes + kNodeCallIdentityOffset;
    call.identity.logPathCrc = GetU32(identity + kCallLogPathCrcOffset);
    call.identity.start = GetU64(identity + kCallStartOffset);
    call.identity.linesCrc = GetU32(identity + kCallLinesCrcOffset);
    call.identity.nameCrc = GetU32(identity + kCallNameCrcOffset);
    call.done = GetU16(bytes + kNodeCallDoneOffset);
    call.callerName = GetLengthText(bytes + kNodeCallNameOffset, kNodeCallNameCapacity);
    call.handle = GetLengthText(bytes + kNodeCallHandleOffset, kNodeCallHandleCapacity);
    call.dropDate = GetLengthText(bytes + kNodeCallDateOffset, kNodeCallDateCapacity);
    call.dropTime = GetLengthText(bytes + kNodeCallTimeOffset, kNodeCallTimeCapacity);
    return call;
}

std::string NodeCallsPath() { return programDir + "ZMTCALL.DAT"; }

NodeCall ThisCall() {
    NodeCall call;
    call.node = hostConfig.nodeNumber;
    call.identity.logPathCrc = TextCrc32(hostConfig.boardLogPath);
    call.identity.start = callRecord.callStart;
    call.identity.linesCrc = callRecord.callCrc;
    call.identity.nameCrc = TextCrc32(callRecord.callerName);
    call.callerName = callRecord.callerName;
    call.dropDate = callRecord.dropDate;
    call.dropTime = callRecord.dropTime;
    return call;
}

CallBegun BeginCall(const NodeCall& call, HeldCall& held) {
    const std::string path = NodeCallsPath();
    LockSteps(path).Ignore();  // the file is made when missing: any failure ended the run
    platform::File& file = Kept();
    const std::vector<NodeCall> calls = ReadAll(file);
    const std::string node = NodeKey(call.node);
    std::optional<CallBegun> begun;
    for (uint64_t index = 0; index < calls.size() && !begun; ++index) {
        const NodeCall& met = calls[index];
        if (met.node != node || !(met.identity == call.identity)) continue;
        if ((met.done & kCallComplete) || !Claim(held, path, index)) {
            begun = CallBegun::Counted;
        } else {
            held.call = met;
            begun = CallBegun::Unfinished;
        }
    }
    if (!begun) {
        // The record of a finished call of this node is used again, so that
        // the file keeps one record per node and one per unfinished call.
        uint64_t index = calls.size();
        for (uint64_t i = 0; i < calls.size(); ++i)
            if (calls[i].node == node && (calls[i].done & kCallComplete) && Claim(held, path, i)) {
                index = i;
                break;
            }
        if (index == calls.size() && !Claim(held, path, index))
            FailOnFile(platform::Failed(platform::kDosLockViolation, "locking", path));
        held.call = call;
        held.call.done = 0;
        WriteCall(file, index, held.call);
        begun = CallBegun::New;
    }
    UnlockSteps(path);
    return *begun;
}

bool TakeUnfinishedCall(uint64_t fromIndex, HeldCall& held) {
    const std::string path = NodeCallsPath();
    // No file: no call was ever begun, none is left.
    if (LockSteps(path, false)) return false;
    const std::vector<NodeCall> calls = ReadAll(Kept());
    bool taken = false;
    for (uint64_t index = fromIndex; index < calls.size() && !taken; ++index) {
        if (calls[index].done & kCallComplete) continue;
        if (!Claim(held, path, index)) continue;
        held.call = calls[index];
        taken = true;
    }
    UnlockSteps(path);
    return taken;
}

void MarkCallSteps(HeldCall& held, uint16_t steps) {
    if (!held.claimed) return;
    const std::string path = NodeCallsPath();
    LockSteps(path).Ignore();  // the file is made when missing: any failure ended the run
    held.call.done = static_cast<uint16_t>(held.call.done | steps);
    // The record is this run's while it holds the claim: only the steps and
    // the handle change.
    WriteCall(Kept(), held.index, held.call);
    UnlockSteps(path);
}

void ReleaseCall(HeldCall& held) {
    if (!held.claimed) return;
    // A claim that stays goes with the handle when the run ends.
    platform::ReleaseLockRange(Kept(), kNodeCallClaimOffset + held.index, kClaimLength).Ignore();
    std::erase(keptRecordFiles.claimedCalls, held.index);
    held.claimed = false;
}
