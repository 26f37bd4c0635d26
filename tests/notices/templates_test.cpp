#include "notices/templates.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "base/text.h"
#include "support/notice_test_support.h"

namespace {

class TemplateTest : public NoticeTest {
protected:
    // Runs LocateTemplate in a child, which must end through ExitRun with
    // exit code 0; returns what the child wrote to the console.
    std::string LocateInChild(const std::string& stem, const std::string& language, const std::string& suffix) {
        const std::string consolePath = board.home + "/console.txt";
        EXPECT_EXIT(
            {
                int fd = open(consolePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                dup2(fd, STDOUT_FILENO);
                ExpectProcessEnd();
                LocateTemplate(stem, language, suffix);
                _exit(99);
            },
            ::testing::ExitedWithCode(0), "");
        return board.Read("zemot/console.txt");
    }
};

TEST_F(TemplateTest, LanguageTemplateElseTheDefaultOne) {
    WriteHome("ZMTMSG.3", "three");
    WriteHome("ZMTMSG.0", "default");
    WriteHome("secdown.0", "lower-case name on the host");
    std::filesystem::create_directory(board.home + "/ZMTMSG.7");

    struct Case {
        const char* stem;
        const char* language;
        const char* found;
        const char* contents;
    };
    const Case cases[] = {
        {"ZMTMSG", " 3 ", "ZMTMSG.3", "three"},
        {"ZMTMSG", "12", "ZMTMSG.0", "default"},
        {"ZMTMSG", "7", "ZMTMSG.0", "default"},  // a directory of the language's name is no template
        {"SECDOWN", "3", "SECDOWN.0", "lower-case name on the host"},  // found without regard to case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stem) + " " + c.language);
        EXPECT_EQ(LocateTemplate(c.stem, c.language, "SM106"), programDir + c.found);
        // Looked for by its open, the template found is the one left open.
        platform::File opened;
        EXPECT_EQ(LocateTemplate(c.stem, c.language, "SM106", &opened), programDir + c.found);
        ASSERT_TRUE(opened.IsOpen());
        char text[64] = {};
        size_t got = 0;
        EXPECT_EQ(platform::ReadFile(opened, text, sizeof text - 1, got), 0);
        EXPECT_EQ(std::string(text, got), c.contents);
        platform::CloseFile(opened).Ignore();
    }
}

TEST_F(TemplateTest, UnknownLanguageEndsTheRunWithTheCallersSuffix) {
    WriteHome("SECDOWN.0", "default");
    std::string shown = LocateInChild("SECDOWN", "-1", "SM45");
    EXPECT_EQ(shown.find("!  Unable to get language number for message file...\n"), 0u) << shown;
    std::vector<std::string> log = LogTexts();
    ASSERT_GE(log.size(), 1u);
    EXPECT_EQ(log[0], "ERROR Unable to get language number for message file.. SM45");
}

TEST_F(TemplateTest, MissingTemplateShowsAndLogsTheDefaultPath) {
    WriteHome("ZMTMSG.3", "wrong stem's language file is no help");
    // A host path keeps its case; only a DOS path would be shown in capitals.
    const std::string upperDefault = programDir + "ZMTMSG.0";
    std::string shown = LocateInChild("ZMTMSG", "5", "SM106");
    EXPECT_EQ(shown.find("!  Cannot locate " + upperDefault + "\n"), 0u) << shown;
    // The entry, its own empty line, then the one that ends every run.
    std::vector<std::string> expected = {"Unable to find " + upperDefault + " used Default", "", ""};
    EXPECT_EQ(LogTexts(), expected);
}

TEST(ExpandMacros, Table) {
    ResetRunState();
    settings.system = "Nite Owl BBS";
    settings.sysopName = "Jane Sysop";
    settings.maxDrops = 5;
    settings.dropSec = 10;
    dropsAtSecurityDrop = 7;
    callRecord.callerName = " John Caller  ";
    callRecord.dropTime = "12:34:56";
    callRecord.dropDate = "Mon 12 Feb 96";

    struct Case { std::string line, recipient, expected; };
    const std::string longName = "Maximilian Longname Esq";  // 23 characters
    const Case cases[] = {
        {"@@B", "John Doe", "@B"},
        {"@@@N", "John Doe", "@John Doe"},
        {"100%@", "John Doe", "100%"},
        {"@f|@F", "John Doe", "John|John"},
        {"[@F|@L]", "Cher", "[|Cher]"},
        {"[@F|@L]", "Bartholomewsonian", "[|Bartholomewsoni]"},
        {"[@F|@L]", "Mary Ann Featherstonehaugh", "[Mary|Ann Featherston]"},
        {"@N!", "  John Doe \t", "John Doe!"},
        {"@U", "John Doe", "John Caller"},
        {"@B by @s", "", "Nite Owl BBS by Jane Sysop"},
        {"@T @D", "", "12:34:56 Mon,12-Feb-96"},
        {"@M/@!/@c", "", "5/10/7"},
        {"@Q @q", "", "<MACRO ERROR= @Q> <MACRO ERROR= @q>"},
        {std::string(248, 'x') + "@N", longName, std::string(248, 'x') + longName.substr(0, 7)},
    };
    for (const Case& c : cases) EXPECT_EQ(ExpandMacros(c.line, c.recipient), c.expected) << c.line;

    // Outside a normal run no log was read.
    callRecord.dropTime.clear();
    callRecord.dropDate.clear();
    EXPECT_EQ(ExpandMacros("[@T@D]", ""), "[]");
    ResetRunState();
}

// A name that would make its line a control line is set off by a blank in
// front; the sysop's own lines, and names that make none, stay as written.
TEST(ExpandMacros, ANameNeverOpensAControlLine) {
    ResetRunState();
    settings.system = "--- Tear BBS";
    callRecord.callerName = "\r%TAll";
    struct Case { std::string line, recipient, expected; };
    const Case cases[] = {
        {"@N, welcome", "--- Eve", " --- Eve, welcome"},
        {"-@N", "-- Eve", " --- Eve"},                      // the sysop's "-" and the name make it
        {"@L", "Eve  * Origin: 1:666/13", "  * Origin: 1:66"},  // @L keeps its leading blank
        {" @N", "* Origin: x (1:666/13)", "  * Origin: x (1:666/13)"},
        {"@N", "SEEN-BY: 666/13", " SEEN-BY: 666/13"},
        {"@N", "AREA:EVIL", " AREA:EVIL"},
        {"@U", "Eve", " %TAll"},                             // the CR blanked, then trimmed
        {"@N", "%sOwned", " %sOwned"},
        {"@N", "%Xyz", "%Xyz"},                              // no directive letter
        {"@N", "Eve --- x", "Eve --- x"},
        {"--- @N", "Eve", "--- Eve"},                        // the sysop's own tear line
        {"@B", "Eve", "--- Tear BBS"},                       // the sysop's own BBS name
        {"@F--- ", "Eve", "--- "},                           // an empty name adds nothing
    };
    for (const Case& c : cases) EXPECT_EQ(ExpandMacros(c.line, c.recipient), c.expected) << c.line;
    ResetRunState();
}

}  // namespace
