// Reports to the sysop: the carrier drop report of the zap and the security
// drop report of the excessive-drop scan, into the sysop's Hudson board or
// JAM base, or, with NET, as FTS-0001 netmail into MAILPATH.
#pragma once

#include <string>

// The area the reports go to: "F" + MAILPATH with NET on, else the sysop's
// message base from SYSOPBASETYPE, SYSOPMSGBOARD and SYSOPMSGBASE.
std::string SysopReportAreaId();

// ProgramDir + "DROP.RPT", the sysop's template of the security drop report.
std::string SecurityDropReportPath();

// Posts ProgramDir + "ZMTATA.$$$", which the zap has just written; true when
// the report was saved.
bool PostCarrierDropReport();
// Posts ProgramDir + "DROP.RPT" for the user whose security the scan lowered;
// true when the report was saved.
bool PostSecurityDropReport(const std::string& callerName);
