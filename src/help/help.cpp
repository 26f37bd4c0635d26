#include "help/help.h"

#include "runtime/not_built.h"

void ShowHelpMenu() { ReportModeNotBuilt("Help menu"); }
void WriteHelpFile() { ReportModeNotBuilt("Help file"); }
