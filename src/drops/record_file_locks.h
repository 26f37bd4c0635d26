// Every byte range the program locks in its own files, ZEMOT.DAT, ZEMOT.USR
// and ZMTCALL.DAT, with what each guards; every lock of these files takes its
// place from here. The nodes of a board may run other builds of the program
// on the same files, so a place never moves. Each range lies past the bytes
// of the records, so that no lock covers bytes a reader wants, and no two
// ranges of a file meet. (The screen files keep their own lock, beside their
// writer.)
#pragma once

#include <cstdint>

// The records' lock, of each of the three files: held for every change of
// the file (open, read, change, write, close), so that two nodes never append
// at the same index or count the same record at once. On ZMTCALL.DAT it is
// held for each step of a call; the record viewer holds it while a record is
// changed.
constexpr uint32_t kRecordFileLockOffset = 0x7FFFFFFF;
constexpr uint32_t kRecordFileLockLength = 1;

// ZEMOT.DAT: the zap's turn. Zaps on several nodes take turns: each holds this
// lock from the reading of its report to the erasing of the drops, so that no
// zap reports drops that another is about to take off. It is apart from the
// records' lock, which the nodes recording drops take meanwhile.
constexpr uint32_t kZapTurnOffset = kRecordFileLockOffset - 1;
constexpr uint32_t kZapTurnLength = 1;

// ZEMOT.DAT: the claim on posting a caller's notice. While a run posts it, it
// holds this lock of one byte at this offset plus the index of the caller's
// record, on a description kept open until the notice is saved. The host
// releases it however the process ends, so a record still marked whose claim
// is free belongs to a run that ended without posting.
constexpr uint64_t kNoticeClaimOffset = 0x40000000;

// ZMTCALL.DAT: the claim on a call. While a run works on a call it holds this
// lock of one byte at this offset plus the index of the call's record, on the
// description of the file that the run keeps open. The host gives it up
// however the process ends, so a record not complete whose claim is free is
// work that a later run finishes.
constexpr uint64_t kNodeCallClaimOffset = 0x40000000;

constexpr uint64_t kClaimLength = 1;  // of each claim, per record

// The one-byte locks sit side by side at the top of the 31 bits that a DOS
// lock of the same files can reach; a file of records below the claims'
// offset (1 GiB), of records of more than one byte, has its claims above its
// records and below those locks.
static_assert(kZapTurnOffset + kZapTurnLength == kRecordFileLockOffset);
static_assert(kRecordFileLockOffset + kRecordFileLockLength <= 0x80000000u);
static_assert(kNoticeClaimOffset + kNoticeClaimOffset / 2 * kClaimLength <= kZapTurnOffset);
static_assert(kNodeCallClaimOffset + kNodeCallClaimOffset / 2 * kClaimLength <= kZapTurnOffset);
