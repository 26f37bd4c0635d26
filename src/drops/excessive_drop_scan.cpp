#include "drops/excessive_drop_scan.h"

#include "runtime/not_built.h"

void ScanExcessiveDrops() { ReportModeNotBuilt("Excessive-drop scan"); }
