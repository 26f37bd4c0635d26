// Reports to the sysop: the carrier drop report and the security drop report.
#pragma once

#include <string>

void PostCarrierDropReport();
void PostSecurityDropReport(const std::string& callerName);
