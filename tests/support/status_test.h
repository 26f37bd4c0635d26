// Statuses in the assertions of the tests: a status equals 0 when it is a
// success, a DOS error number when it carries that error, and a refusal when
// it is that refusal; a failed assertion prints what failed.
#pragma once

#include <ostream>

#include "platform/failure_cause.h"
#include "platform/status.h"

namespace platform {

inline bool operator==(const Status& status, int error) {
    return error == 0 ? status.ok() : status.refusal == Refusal::kNone && status.error == error;
}
inline bool operator==(const Status& status, Refusal refusal) { return status.refusal == refusal; }

inline void PrintTo(const Status& status, std::ostream* out) {
    if (status.ok()) *out << "success";
    else *out << status.operation << " " << FailureCause(status);
}

}  // namespace platform
