#include "notices/sysop_reports.h"

#include "console/console.h"

// The posting of reports comes with the message bases; until then the zap
// goes on without one.
void PostCarrierDropReport() { console::WriteLine("?  Posting the carrier drop report is not built yet"); }
void PostSecurityDropReport(const std::string& /*callerName*/) {}
