/*
 * Sets up a CrashMail site in a directory, runs its programs through the shell and parses the
 * packets they leave into message records. The constructor has to come first, as it makes the
 * directories and the settings file that Run and Packets rely on. The remaining functions help
 * tests compare: they give a message base lower-case extensions through links, sum up a header in
 * one line, and drop the Via lines from a text.
 */
#include "support/crashmail_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/file_fields.h"

namespace fs = std::filesystem;

namespace {

const char* const kPrograms[] = {"/usr/bin/crashmail", "/usr/bin/crashwrite"};

// A 0-terminated field starting at `at`; `at` moves past its 0 byte.
std::string TakeText(const std::string& bytes, size_t& at) {
    size_t end = bytes.find('\0', at);
    // With no 0 byte left, the field takes the rest of the data.
    if (end == std::string::npos) end = bytes.size();
    std::string text = bytes.substr(at, end - at);
    at = end + 1;
    return text;
}

}  // namespace

bool CrashmailInstalled() {
    for (const char* program : kPrograms)
        if (access(program, X_OK) != 0) return false;
    return true;
}

CrashmailSite::CrashmailSite(const std::string& siteRoot, const std::vector<std::string>& areaLines)
    : root(siteRoot), inbound(siteRoot + "/inbound") {
    // The directories come first because opening the settings file below does not create its
    // parent.
    for (const char* dir : {"inbound", "outbound", "temp", "packets"}) fs::create_directories(root + "/" + dir);
    std::ofstream prefs(root + "/crashmail.prefs");
    prefs << "SYSOP \"Test Sysop\"\n"
          << "LOGFILE \"" << root << "/crashmail.log\"\nLOGLEVEL 3\n"
          << "DUPEFILE \"" << root << "/dupes\" 200\nDUPEMODE IGNORE\n"
          << "STATSFILE \"" << root << "/stats\"\n"
          << "INBOUND \"" << inbound << "\"\n"
          << "OUTBOUND \"" << root << "/outbound\"\n"
          << "TEMPDIR \"" << root << "/temp\"\n"
          << "CREATEPKTDIR \"" << root << "/temp\"\n"
          << "PACKETDIR \"" << root << "/packets\"\n"
          << "AKA " << kAka << "\n"
          << "NODE " << kUplink << " \"\" \"\" PACKNETMAIL\n"
          << "ROUTE \"*:*/*.*\" \"" << kUplink << "\" " << kAka << "\n";
    // Area lines are copied as given, so each must already be a complete settings line.
    for (const std::string& line : areaLines) prefs << line << "\n";
}

std::string CrashmailSite::Run(const std::string& program, const std::string& arguments) const {
    std::string command = "/usr/bin/" + program + " ";
    // Just crashmail is given the settings file here; for another program the arguments must say
    // all it needs.
    if (program == "crashmail") command += "SETTINGS " + root + "/crashmail.prefs ";
    // The shell splits this string, so the caller has to quote arguments with spaces. Errors join
    // the returned text, the exit status is not reported, and a failed popen gives an empty
    // string.
    command += arguments + " 2>&1";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char block[4096];
        size_t got;
        while ((got = fread(block, 1, sizeof block, pipe)) > 0) output.append(block, got);
        pclose(pipe);
    }
    return output;
}

std::vector<PackedMessage> CrashmailSite::Packets() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root + "/packets"))
        if (entry.path().extension() == ".pkt") names.push_back(entry.path().string());
    // Directory iteration has no fixed order; sorting by name makes the message order repeatable.
    std::sort(names.begin(), names.end());
    std::vector<PackedMessage> messages;
    for (const std::string& name : names) {
        std::ifstream in(name, std::ios::binary);
        std::ostringstream contents;
        contents << in.rdbuf();
        const std::string bytes = contents.str();
        size_t at = 58;  // the packet header
        // A packed message starts with the word 2, and any other word ends the packet. The size
        // test keeps the fixed 34 bytes within the data: 14 bytes of words and 20 of date and
        // time.
        while (at + 34 <= bytes.size() && WordAt(bytes, at) == 2) {
            PackedMessage m;
            m.origNode = WordAt(bytes, at + 2);
            m.destNode = WordAt(bytes, at + 4);
            m.origNet = WordAt(bytes, at + 6);
            m.destNet = WordAt(bytes, at + 8);
            m.attributes = WordAt(bytes, at + 10);
            m.cost = WordAt(bytes, at + 12);
            m.dateTime = bytes.substr(at + 14, 20);
            m.dateTime = m.dateTime.substr(0, m.dateTime.find('\0'));
            // The four texts follow the fixed part, so those of the first message start at 58 + 34
            // = 92. They have no fixed length, and each call begins where the one before stopped,
            // so the order of calls must stay.
            at += 34;
            m.toName = TakeText(bytes, at);
            m.fromName = TakeText(bytes, at);
            m.subject = TakeText(bytes, at);
            m.text = TakeText(bytes, at);
            messages.push_back(m);
        }
    }
    return messages;
}

void LinkWithLowerCaseExtensions(const std::string& directory, const std::string& view) {
    fs::create_directories(view);
    for (const auto& entry : fs::directory_iterator(directory)) {
        if (!entry.is_regular_file()) continue;
        std::string name = entry.path().filename().string();
        size_t dot = name.rfind('.');
        // A name without a dot gets no link.
        if (dot == std::string::npos) continue;
        std::string extension = name.substr(dot);
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // The target is absolute because a relative one would be resolved from the view directory.
        // SYSOP.JHR appears there as SYSOP.jhr, with the base name unchanged.
        fs::create_symlink(fs::absolute(entry.path()), view + "/" + name.substr(0, dot) + extension);
    }
}

std::string HeaderSummary(const PackedMessage& m) {
    // Addresses are printed as net/node, and bit 0 of the attributes adds the word private.
    return "\"" + m.fromName + "\" > \"" + m.toName + "\" \"" + m.subject + "\" " + m.dateTime + " " +
           std::to_string(m.origNet) + "/" + std::to_string(m.origNode) + " > " + std::to_string(m.destNet) + "/" +
           std::to_string(m.destNode) + ((m.attributes & 0x0001) ? " private" : "");
}

std::string WithoutViaLines(const std::string& text) {
    std::string kept;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\r', at);
        // The line includes its carriage return, so a dropped line leaves no blank one behind; a
        // last line without one runs to the end of the text.
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(at, end - at);
        // Searching backwards from position 0 matches at the start of the line alone, so a Via
        // further inside is kept.
        if (line.rfind("\x01Via", 0) != 0) kept += line;
        at = end;
    }
    return kept;
}

// True when none of the four bytes has its top bit set: 127 (0x7F) and 256 (0x100) pass, while 128
// (0x80) and 200 (0xC8) do not.
bool CrashmailReadsJamLength(uint32_t length) { return (length & 0x80808080u) == 0; }
