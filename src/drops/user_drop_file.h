// ZEMOT.USR: one count of dropped calls per caller, over all time. Record 0
// is a header; the callers follow from record 1 on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/status.h"

// UserDropRecord, 39 bytes: the name as a length byte and up to 35
// characters, the count of drops, the deleted mark.
constexpr size_t kUserDropRecordSize = 39;
constexpr size_t kUserDropNameOffset = 0;
constexpr size_t kUserDropNameCapacity = 35;
constexpr size_t kUserDropDropsOffset = 36;
constexpr size_t kUserDropDeletedOffset = 38;
constexpr uint64_t kFirstUserDropIndex = 1;

struct UserDropRecord {
    std::string name;
    uint16_t drops = 0;
    bool deleted = false;
};

void EncodeUserDropRecord(const UserDropRecord& record, unsigned char* bytes);
UserDropRecord DecodeUserDropRecord(const unsigned char* bytes);
// Record 0: "ZEMOT User File - Version 1.05" and the number 995.
void EncodeUserDropHeader(unsigned char* bytes);

std::string UserDropFilePath();  // ProgramDir + "ZEMOT.USR"

// Makes ZEMOT.USR holding only the header; a failure ends the run through
// HaltRun. A file that another node made meanwhile is kept.
void CreateUserDropFile();

// Counts one drop for the caller, creating the file first when it is
// missing. A file that cannot be opened is reported and the drop not counted.
// `whenCounted`, when given, is called under the file's lock once the count
// reached the file.
void AddUserDrop(const std::string& name, const std::function<void()>& whenCounted = {});

// The report of a ZEMOT.USR that exists but cannot be opened; the place mark
// and the verb name the step ("DU173" and "UPDATE" for the add step).
void ReportUserFileOpenFailure(const platform::Status& status, const std::string& placeMark, const std::string& verb);
