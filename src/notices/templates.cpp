/*
 * Picks the template for a notice and fills in its text lines. LocateTemplate tries the user's
 * language first and ".0" second, and ends the run if neither is there, so a caller that gets
 * control back has a path to post. The posting code later passes each plain text line to
 * ExpandMacros, which reads settings, callRecord and dropsAtSecurityDrop at that moment, so these
 * must be filled before posting starts.
 */
#include "notices/templates.h"

#include <optional>

#include "base/dos_path.h"
#include "base/text.h"
#include "console/console.h"
#include "notices/message_file.h"
#include "platform/dos_files.h"
#include "runtime/activity_log.h"
#include "runtime/run_end.h"
#include "runtime/run_state.h"

namespace {

constexpr size_t kMaxLineLength = 255;
constexpr size_t kMaxLastNameLength = 15;

[[noreturn]] void FailOnLanguage(const std::string& suffix) {
    ShowErrorAndLog("!  Unable to get language number for message file...",
                    "ERROR Unable to get language number for message file.. " + suffix);
    ExitRun();
}

[[noreturn]] void FailOnMissingTemplate(const std::string& defaultPath) {
    const std::string shown = PathInCapitals(defaultPath);
    console::SetColor(console::kLightRed);
    console::Write("!  Cannot locate ");
    console::SetColor(console::kWhite);
    console::WriteLine(shown);
    console::SetColor(console::kCyan);
    LogActivity("Unable to find " + shown + " used Default");
    LogActivity(std::string(), kLogEmptyLine);
    ExitRun();
}

// Splits at the first blank, as LastName does. "Mary Ann Smith" gives "Mary" here and "Ann Smith"
// there; a single word such as "Cher" gives an empty first name and counts as the last name.
std::string FirstName(const std::string& name) {
    size_t blank = name.find(' ');
    return blank == std::string::npos ? std::string() : name.substr(0, blank);
}

std::string LastName(const std::string& name) {
    size_t blank = name.find(' ');
    if (blank == std::string::npos) return Cut(name, kMaxLastNameLength);
    return name.substr(blank + 1, kMaxLastNameLength);
}

// The macros of a name: the recipient's and the caller's.
bool IsName(char letter) {
    switch (letter) {
        case 'F': case 'f': case 'L': case 'l': case 'N': case 'n': case 'U': case 'u': return true;
        default: return false;
    }
}

std::string Replacement(char letter, const std::string& recipientName) {
    switch (letter) {
        case 'F': case 'f': return FirstName(recipientName);
        case 'L': case 'l': return LastName(recipientName);
        case 'N': case 'n': return Trim(recipientName);
        case 'U': case 'u': return Trim(BlankControlBytes(callRecord.callerName));
        case 'B': case 'b': return settings.system;
        case 'S': case 's': return settings.sysopName;
        case 'T': case 't': return callRecord.dropTime;
        case 'D': case 'd': return DropDateText(callRecord.dropDate);
        case 'M': case 'm': return Decimal(settings.maxDrops);
        case '!': return Decimal(settings.dropSec);
        case 'C': case 'c': return Decimal(dropsAtSecurityDrop);
        case '@': return "@";
        // An unknown letter stays visible in the posted message: "@x" becomes "<MACRO ERROR= @x>".
        default: return std::string("<MACRO ERROR= @") + letter + ">";
    }
}

}  // namespace

namespace {

// Whether a template file (not a directory) is there; with `opened`, told by
// its open, and by a look at the name only when the open failed otherwise
// than for a missing name.
bool TemplateThere(const std::string& path, platform::File* opened) {
    if (!opened) return platform::FileExists(path);
    const platform::Status status = platform::OpenFile(*opened, path, platform::OpenMode::ReadOwnLinks);
    if (status.ok()) return true;
    if (status.IsMissing()) return false;
    // A template that exists but will not open still counts as found, so the user does not get the
    // default language instead. `opened` stays closed, which tells the caller to post by path.
    return platform::FileExists(path);
}

}  // namespace

std::string LocateTemplate(const std::string& stem, const std::string& languageNumber,
                           const std::string& languageErrorSuffix, platform::File* opened) {
    const std::string language = Trim(languageNumber);
    if (language == "-1") FailOnLanguage(languageErrorSuffix);
    const std::string languagePath = programDir + stem + "." + language;
    if (TemplateThere(languagePath, opened)) return languagePath;
    const std::string defaultPath = programDir + stem + ".0";
    if (TemplateThere(defaultPath, opened)) return defaultPath;
    FailOnMissingTemplate(defaultPath);
}

std::string ExpandMacros(const std::string& line, const std::string& recipientName) {
    std::string result;
    // Set between an "@" and its letter. Replacements are not scanned again, so an "@" inside a
    // name stays text, and a lone "@" at the end of the line yields nothing.
    bool afterAt = false;
    // With "--- x" as the name, "@N" puts this at 0 and nothing before it opens a control line, so
    // a blank is added. In "--- @N" it is 4, the text before it is already a tear line, and the
    // line stays as written.
    std::optional<size_t> nameAt;  // where the first name in the line begins
    for (char c : line) {
        if (afterAt) {
            afterAt = false;
            const std::string replacement = Replacement(c, recipientName);
            if (!nameAt && !replacement.empty() && IsName(c)) nameAt = result.size();
            result += replacement;
        } else if (c == '@') {
            afterAt = true;
        } else {
            result += c;
        }
        if (result.size() >= kMaxLineLength) break;
    }
    // The last replacement can overshoot: 250 characters plus a name of 20 make 270, cut here to
    // 255.
    result = Cut(result, kMaxLineLength);
    // A name that makes the line a control line (a caller named "--- x" at
    // the start of it) is set off by a blank; the sysop's own lines stay.
    if (nameAt && OpensControlLine(result) && !OpensControlLine(result.substr(0, *nameAt)))
        result = Cut(" " + result, kMaxLineLength);
    return result;
}
