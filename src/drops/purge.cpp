#include "drops/purge.h"

#include "runtime/not_built.h"

void PurgeUserDropFile() { ReportModeNotBuilt("Purge"); }
