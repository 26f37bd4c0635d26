#include "screens/screen_files.h"

#include "run/not_built.h"

void RefreshScreenFiles(int /*mode*/) { ReportModeNotBuilt("Screen file update"); }
