// Reports to the sysop: the carrier drop report of the zap and the security
// drop report of the excessive-drop scan, into the sysop's Hudson board or
// JAM base, or, with NET, as FTS-0001 netmail into MAILPATH.
#pragma once

#include <string>

// The area the reports go to: "F" + MAILPATH with NET on, else the sysop's
// message base from SYSOPBASETYPE, SYSOPMSGBOARD and SYSOPMSGBASE.
std::string SysopReportAreaId();

// Posts ProgramDir + "ZMTATA.$$$", which the zap has just written.
void PostCarrierDropReport();
// Posts ProgramDir + "DROP.RPT" for the user whose security the scan lowered.
void PostSecurityDropReport(const std::string& callerName);
