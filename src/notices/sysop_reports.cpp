/*
 * Both reports run the same way: settings.net picks the log and console text, the announcement
 * goes out, and PostMessageFile then turns a file from programDir into a message in the area from
 * SysopReportAreaId. The announcement comes before the file is looked for, so it appears even when
 * there is nothing to post. In that case PostMessageFile shows nothing more and the result is
 * false.
 */
#include "notices/sysop_reports.h"

#include "base/dos_path.h"
#include "base/text.h"
#include "console/console.h"
#include "notices/message_file.h"
#include "notices/user_notices.h"
#include "runtime/activity_log.h"
#include "runtime/run_state.h"

namespace {

const char* const kReportSender = "ZEMOT 1.05";
constexpr size_t kReportSubjectLength = 30;

// " (#board -> BASE)": the board is shown also for a JAM base.
std::string MessageBaseShown() {
    return " (#" + settings.sysopMsgBoard + " -> " + PathInCapitals(settings.sysopMsgBase) + ")";
}

}  // namespace

std::string SysopReportAreaId() {
    if (settings.net) return "F" + settings.mailPath;
    // The board matters only to a base type beginning with H, where short numbers are padded: type
    // "H" and board "7" give "H007" plus the base path.
    return MessageBaseAreaId(settings.sysopBaseType, settings.sysopMsgBoard, settings.sysopMsgBase);
}

std::string SecurityDropReportPath() { return programDir + "DROP.RPT"; }

bool PostCarrierDropReport() {
    if (settings.net) {
        LogActivity("Report Destination: Net Mail");
        console::WriteLine(kStepMark + "Sending Daily Drop Report to: " + settings.sysopName + " (" +
                           settings.mailPath + ")");
    } else {
        LogActivity("Carrier Drop Report to Sysop");
        LogActivity("Report Destination: Message Base");
        console::WriteLine(kStepMark + "Sending report to Sysop: " + settings.sysopName + MessageBaseShown());
    }
    return PostMessageFile(kReportSender, "Carrier Drop Report!", settings.sysopName, SysopReportAreaId(),
                           programDir + "ZMTATA.$$$");
}

bool PostSecurityDropReport(const std::string& callerName) {
    std::string subject;
    if (settings.net) {
        // Bytes are blanked before the trim so that blanks made at either end go too, and the cut
        // to 30 comes last. A %S line in the report file still replaces this subject.
        subject = Cut(Trim(BlankControlBytes(callerName)), kReportSubjectLength);
        LogActivity("Report Destination: Net Mail");
        console::WriteLine(kStepMark + "Sending report to Sysop: " + settings.sysopName + " (" + settings.mailPath +
                           ")");
    } else {
        subject = "User Security Modification";
        LogActivity("Security Drop Report to Sysop");
        LogActivity("Report Destination: Message Base");
        console::WriteLine(kStepMark + "Sending Security Report to: " + settings.sysopName + MessageBaseShown());
    }
    return PostMessageFile(kReportSender, subject, settings.sysopName, SysopReportAreaId(), SecurityDropReportPath());
}
