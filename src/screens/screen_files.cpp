#include "screens/screen_files.h"

#include "runtime/not_built.h"

void RefreshScreenFiles(ScreenMode /*mode*/) { ReportModeNotBuilt("Screen file update"); }
