// Debian's crashmail reads JAM bases and *.MSG directories with a library of
// its own. A site of its own (configuration, inbound, outbound and packet
// directories) in a temporary directory lets tests hand it what the message
// base kinds wrote: its scan exports the messages as FTS-0001 packets, which
// are decoded here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// True when crashmail and crashwrite can be run.
bool CrashmailInstalled();

// One message of a type 2 packet.
struct PackedMessage {
    uint16_t origNode = 0, destNode = 0, origNet = 0, destNet = 0, attributes = 0, cost = 0;
    std::string dateTime, toName, fromName, subject, text;
};

class CrashmailSite {
public:
    // The site's address; it routes all netmail to its uplink 2:200/100.
    static constexpr const char* kAka = "2:200/108.7";
    static constexpr const char* kUplink = "2:200/100.0";

    // `root` is an existing empty directory; `areaLines` are the area lines of
    // the configuration (NETMAIL, AREA, ...).
    CrashmailSite(const std::string& root, const std::vector<std::string>& areaLines);

    // Runs a program of the package (crashmail, crashwrite...) with the
    // arguments; SETTINGS is added for crashmail. Gives its console output.
    std::string Run(const std::string& program, const std::string& arguments) const;

    // The messages of every packet in the packet directory, oldest name first.
    std::vector<PackedMessage> Packets() const;

    std::string root, inbound;
};

// crashmail on Linux opens N.msg and base.jhr with lower-case extensions.
// Makes, in `view`, a symbolic link with a lower-case extension to every file
// of `directory`, so that it reads files named as DOS programs name them.
void LinkWithLowerCaseExtensions(const std::string& directory, const std::string& view);

// The header of a packed message in one line, for comparing it whole:
// from, to, subject, date, origin net/node, destination net/node and the
// private bit, as in
// "Zemot Sysop" > "John Doe" "Report" 31 Dec 99  23:59:00 200/108 > 100/2 private
std::string HeaderSummary(const PackedMessage& message);

// The text without crashmail's own "^AVia" lines.
std::string WithoutViaLines(const std::string& text);

// Debian's amd64 crashmail 1.7 misreads a 32-bit JAM field that holds a byte
// of 0x80 or more, as if that byte were signed: a text length of 0x81 fails
// ("Failed to read message #1"), one of 0x19C is read as 0x9C, which cuts the
// text, and is written back so when crashmail marks the message sent. The
// bases are right (their TxtLen is the length of the text, as JAM-001 has
// it); tests keep what crashmail reads to lengths it reads right.
bool CrashmailReadsJamLength(uint32_t length);
