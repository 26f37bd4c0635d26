#include "drops/purge.h"

#include "run/not_built.h"

void PurgeUserDropFile() { ReportModeNotBuilt("Purge"); }
