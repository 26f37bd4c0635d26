#include "drops/drop_data.h"

#include "run/not_built.h"

bool WriteZapReport() { return false; }
void DeleteZapReport() {}
void ZapDropData() { ReportModeNotBuilt("Zap"); }
