#include "drops/record_viewer.h"

#include "run/not_built.h"

void ViewUserDropFile() { ReportModeNotBuilt("Record viewer"); }
