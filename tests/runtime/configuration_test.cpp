/*
 * Applies configuration texts and checks the settings they give: keyword matching, number limits,
 * line ends, the cut of long lines, the node in the log name and the conversion to CP437. Read
 * resets the shared run state, sets the node, applies the text and returns a copy of the settings,
 * so every call starts from the defaults. The test of the configuration path works on the globals
 * directly instead.
 */
#include <gtest/gtest.h>

#include <functional>

#include "runtime/configuration.h"
#include "runtime/run_state.h"

namespace {

// Pairs a text with a check that looks at the settings the row is about; other settings the text
// may touch go unchecked.
struct ConfigCase {
    const char* text;  // the file's contents
    std::function<void(const Settings&)> check;
};

// The node is set after the reset and before the text is applied, because *N in ZMTLOGFILE is
// replaced from it.
Settings Read(const std::string& text, const std::string& node = "") {
    ResetRunState();
    hostConfig.nodeNumber = node;
    ApplyConfigurationText(text);
    return settings;
}

}  // namespace

// Numbers differ in how they leave their range. MAXDROPS and DROPSEC stop at the limits: 300 gives
// 255, 70000 gives 65535, negatives give 0. COPYCOLUMN wraps at 256 instead: 269 gives 13 and -1
// gives 255. A $ marks hexadecimal, so $10 is 16, and text that is no number gives 0.
TEST(Configuration, LinesAndTheSettingsTheyGive) {
    // A keyword counts wherever it occurs in a line, even inside the value, so one line can set
    // several settings. On/off keywords work by presence, which is why USEHANDLE=NO turns it on.
    // NET holds only when both NODE and MAILPATH are given. A semicolon makes a comment only as
    // the very first character.
    const ConfigCase cases[] = {
        {"SysopName = John Doe\r\n", [](const Settings& s) { EXPECT_EQ(s.sysopName, "John Doe"); }},
        {"USERFILE=C:\\RA\\SYSTEM\\USERS.BBS\r\n",
         [](const Settings& s) {
             EXPECT_EQ(s.userFile, "C:\\RA\\SYSTEM\\USERS.BBS");
             EXPECT_EQ(s.system, "C:\\RA\\SYSTEM\\USERS.BBS");  // SYSTEM occurs in the line too
         }},
        {"RALOGFILE=C:\\RA\\NODE1\\RA.LOG\r\n",
         [](const Settings& s) {
             EXPECT_EQ(s.raLogFile, "C:\\RA\\NODE1\\RA.LOG");
             // NODE is found inside the path NODE1, and the setting gets the whole value after the
             // equals sign, not the part behind the keyword.
             EXPECT_EQ(s.node, "C:\\RA\\NODE1\\RA.LOG");
         }},
        {"NETWORK=whatever\r\n", [](const Settings& s) { EXPECT_FALSE(s.net); }},  // no NODE/MAILPATH
        {"NET\r\nNODE=2:250/3\r\nMAILPATH=C:\\MAIL\r\n", [](const Settings& s) { EXPECT_TRUE(s.net); }},
        {"NET\r\nNODE=2:250/3\r\n", [](const Settings& s) { EXPECT_FALSE(s.net); }},
        {"USEHANDLE=NO\r\n", [](const Settings& s) { EXPECT_TRUE(s.useHandle); }},
        {"SCREENFILE=DROPS\r\n",
         [](const Settings& s) {
             EXPECT_EQ(s.screenFile1, "DROPS");
             EXPECT_EQ(s.screenFile2, "");
         }},
        {"SCREENFILE=DROPS|DROPS2\r\n",
         [](const Settings& s) {
             EXPECT_EQ(s.screenFile1, "DROPS");
             EXPECT_EQ(s.screenFile2, "DROPS2");
         }},
        {"SCREENFILE = A | B | C\r\n",
         [](const Settings& s) {
             // With two bars the names overlap: the first runs up to the last bar, the second
             // starts after the first bar, and both are trimmed.
             EXPECT_EQ(s.screenFile1, "A | B");
             EXPECT_EQ(s.screenFile2, "B | C");
         }},
        {"SCREENFILE=X|Y\r\nSCREENFILE=Z\r\n",
         [](const Settings& s) {
             // A later line without a bar replaces the first name alone; the second stays from the
             // earlier line.
             EXPECT_EQ(s.screenFile1, "Z");
             EXPECT_EQ(s.screenFile2, "Y");
         }},
        {"NODROP=a\nNODROP=b\nNODROP=c\nNODROP=d\nNODROP=e\nNODROP=f\nNODROP=g\nNODROP=h\nNODROP=i\n"
         "NODROP=j\nNODROP=k\nNODROP=\n",
         [](const Settings& s) {
             // Of the twelve lines ten are kept: k comes too late, and so does the empty name
             // after it.
             ASSERT_EQ(s.noDrop.size(), 10u);
             EXPECT_EQ(s.noDrop.front(), "a");
             EXPECT_EQ(s.noDrop.back(), "j");
         }},
        {"NODROP=" "12345678901234567890123456789\r\n",
         [](const Settings& s) { EXPECT_EQ(s.noDrop, std::vector<std::string>{"1234567890123456789012345"}); }},
        {"BADNAMEMASK=X\r\nBADNAMEMASK=#\r\n", [](const Settings& s) { EXPECT_EQ(s.badNameMask, "{}[]_.X#"); }},
        {"MAXDROPS=300\r\n", [](const Settings& s) { EXPECT_EQ(s.maxDrops, 255); }},
        {"MAXDROPS=-4\r\n", [](const Settings& s) { EXPECT_EQ(s.maxDrops, 0); }},
        {"MAXDROPS=ten\r\n", [](const Settings& s) { EXPECT_EQ(s.maxDrops, 0); }},
        {"MAXDROPS=$10\r\n", [](const Settings& s) { EXPECT_EQ(s.maxDrops, 16); }},
        {"DROPSEC=-1\r\n", [](const Settings& s) { EXPECT_EQ(s.dropSec, 0); }},
        {"DROPSEC=70000\r\n", [](const Settings& s) { EXPECT_EQ(s.dropSec, 65535); }},
        {"DROPSEC=$FFFF\r\n", [](const Settings& s) { EXPECT_EQ(s.dropSec, 65535); }},
        {"COPYCOLUMN=x\r\n", [](const Settings& s) { EXPECT_EQ(s.copyColumn, 0); }},
        {"COPYCOLUMN=269\r\n", [](const Settings& s) { EXPECT_EQ(s.copyColumn, 13); }},
        {"COPYCOLUMN=-1\r\n", [](const Settings& s) { EXPECT_EQ(s.copyColumn, 255); }},
        {";USERFILE=X\r\n", [](const Settings& s) { EXPECT_EQ(s.userFile, ""); }},
        {" ;USERFILE=X\r\n", [](const Settings& s) { EXPECT_EQ(s.userFile, "X"); }},
        {"USERFILE\r\n", [](const Settings& s) { EXPECT_EQ(s.userFile, ""); }},
        {"SYSOPNAME\r\n", [](const Settings& s) { EXPECT_EQ(s.sysopName, ""); }},  // no "=": empty value
        {"usermsgbase=\tC:\\MSG \r\n", [](const Settings& s) { EXPECT_EQ(s.userMsgBase, "C:\\MSG"); }},
        {"SYSOPNAME=a=b\r\n", [](const Settings& s) { EXPECT_EQ(s.sysopName, "a=b"); }},
        {"DOSCREEN\r\nEXPANDEDLOG\r\nZAPMSG\r\nUSEPRGNAME\r\nCLIPLOGO\r\n",
         [](const Settings& s) {
             EXPECT_TRUE(s.doScreen);
             EXPECT_TRUE(s.expandedLog);
             EXPECT_TRUE(s.zapMsg);
             EXPECT_TRUE(s.usePrgName);
             EXPECT_TRUE(s.clipLogo);
         }},
        {"SYSOPNAME=Ann\x1a\r\nSYSTEM=Hidden\r\n",
         [](const Settings& s) {
             EXPECT_EQ(s.sysopName, "Ann");
             EXPECT_EQ(s.system, "This RemoteAccess BBS");  // ^Z ends the file
         }},
        {"SYSOPNAME=Ann\nSYSTEM=Lf Board\rUSERBOARD=001",
         [](const Settings& s) {
             // LF alone, CR alone and the end of the text each finish a line.
             EXPECT_EQ(s.sysopName, "Ann");
             EXPECT_EQ(s.system, "Lf Board");
             EXPECT_EQ(s.userBoard, "001");
         }},
        {"", [](const Settings& s) {
             EXPECT_EQ(s.sysopName, "Sysop");
             EXPECT_EQ(s.system, "This RemoteAccess BBS");
             EXPECT_EQ(s.copyColumn, 13);
             EXPECT_EQ(s.badNameMask, "{}[]_.");
             EXPECT_EQ(s.messageSubject, "Dropped Carrier!");
         }},
    };
    for (const ConfigCase& c : cases) {
        SCOPED_TRACE(c.text);
        c.check(Read(c.text));
    }
}

TEST(Configuration, LongLinesAreCutAt255) {
    std::string line = "SYSOPNAME=" + std::string(300, 'x');
    Settings s = Read(line + "\r\nSYSTEM=Next\r\n");
    // The limit covers the whole line, keyword included: SYSOPNAME= takes 10 of the 255 characters
    // and leaves 245 for the name.
    EXPECT_EQ(s.sysopName.size(), 255u - 10u);
    EXPECT_EQ(s.system, "Next");  // the rest of the long line is skipped, not read as a line
}

TEST(Configuration, ActivityLogNameTakesTheNode) {
    // *N is matched in either case and gives way to the node; without a node it simply disappears.
    // Only the first one is replaced, as the last line shows.
    EXPECT_EQ(Read("ZMTLOGFILE=C:\\LOGS\\ACT*n.LOG\r\n", "3").zmtLogFile, "C:\\LOGS\\ACT3.LOG");
    EXPECT_EQ(Read("ZMTLOGFILE=C:\\LOGS\\ACT*N.LOG\r\n", "").zmtLogFile, "C:\\LOGS\\ACT.LOG");
    EXPECT_EQ(Read("ZMTLOGFILE=C:\\*N\\A*N.LOG\r\n", "7").zmtLogFile, "C:\\7\\A*N.LOG");
}

TEST(Configuration, DefaultNameIsReadFromTheProgramDirectory) {
    ResetRunState();
    // The directory ends in a slash, as the default name is put straight behind it. A name that
    // was given explicitly is used as it stands.
    programDir = "/srv/zemot/";
    EXPECT_EQ(ConfigurationPath(), "/srv/zemot/ZEMOT.CFG");
    settings.configFileName = "D:\\CFG\\OTHER.CFG";
    EXPECT_EQ(ConfigurationPath(), "D:\\CFG\\OTHER.CFG");
}

// The configuration as host editors save it: the bytes and the values they give.
TEST(Configuration, HostEditorsLineEndsAndUtf8) {
    struct Case {
        std::string bytes;
        std::string sysopName, system;
    };
    // Valid UTF-8 is converted to CP437: ü, two bytes, becomes the single byte 81, and the euro
    // sign, which CP437 lacks, becomes a question mark. A leading byte order mark is dropped, or
    // it would stand before the first keyword. The choice is made for the whole text: in the last
    // row the lone byte 81 is not UTF-8, so the pair C3 A9 on the next line stays two characters.
    const Case cases[] = {
        {"SYSOPNAME=Ann\nSYSTEM=Planet\n", "Ann", "Planet"},
        {"SYSOPNAME=Ann\r\nSYSTEM=Planet", "Ann", "Planet"},
        {"SYSOPNAME=Ann\rSYSTEM=Planet\r", "Ann", "Planet"},
        {"SYSOPNAME=J\xC3\xBCrgen\nSYSTEM=Caf\xC3\xA9 \xE2\x82\xAC\n", "J\x81rgen", "Caf\x82 ?"},
        {"\xEF\xBB\xBFSYSOPNAME=Ann\nSYSTEM=\xE2\x95\x94\xE2\x95\x97\n", "Ann", "\xC9\xBB"},
        {"SYSOPNAME=J\x81rgen\nSYSTEM=Caf\xC3\xA9\n", "J\x81rgen", "Caf\xC3\xA9"},  // not UTF-8: CP437 as written
    };
    for (const Case& c : cases) {
        const Settings s = Read(c.bytes);
        EXPECT_EQ(s.sysopName, c.sysopName) << c.bytes;
        EXPECT_EQ(s.system, c.system) << c.bytes;
    }
}
