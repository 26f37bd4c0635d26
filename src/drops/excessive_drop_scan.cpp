#include "drops/excessive_drop_scan.h"

#include "run/not_built.h"

void ScanExcessiveDrops() { ReportModeNotBuilt("Excessive-drop scan"); }
