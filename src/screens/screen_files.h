// The ANSI and ASCII screen files that list the callers who dropped carrier.
#pragma once

enum ScreenMode {
    kScreensAppendOne = 1,  // append the caller to screen #1
    kScreensAppendTwo = 2,  // append the caller to screens #1 and #2
    kScreensNew = 3,        // write the screens anew and end the run
};

void RefreshScreenFiles(ScreenMode mode);
