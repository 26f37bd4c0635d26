// /SCAN: every caller of ZEMOT.USR over MAXDROPS, in index order, gets a
// lower security level, a notice, a report to the sysop and a count of zero.
#pragma once

void ScanExcessiveDrops();
