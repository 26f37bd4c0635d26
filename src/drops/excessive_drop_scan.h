// /SCAN: lowers the security of callers over MAXDROPS.
#pragma once

void ScanExcessiveDrops();
