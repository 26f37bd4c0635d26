#include "drops/record_viewer.h"

#include "runtime/not_built.h"

void ViewUserDropFile() { ReportModeNotBuilt("Record viewer"); }
