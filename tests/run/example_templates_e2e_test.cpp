// The templates shipped in examples/ post clean messages: every notice and
// report they make, in a Hudson base, a JAM base and as netmail, has its
// macros filled in and its directives taken out, in the header and the text.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "support/board_logs.h"
#include "support/file_fields.h"
#include "support/hudson_reader.h"
#include "support/jam_base_reader.h"

namespace fs = std::filesystem;

namespace {

constexpr uint16_t kJamSubject = 6;  // the JAM subfield of the subject

struct Posted {
    std::string where;  // the kind and the message, for the failure text
    std::string subject;
    std::vector<std::string> header;  // the other fields
    std::string text;
};

// The header fields and the text of each *.msg file of a directory
// (FTS-0001: from at 0, to at 36, subject at 72, the text from 190).
std::vector<Posted> ReadNetmailFiles(const std::string& directory) {
    std::vector<Posted> messages;
    for (const auto& entry : fs::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        if (name.size() < 4 || name.substr(name.size() - 4) != ".msg") continue;
        bool found = false;
        const std::string bytes = FileBytes(entry.path().string(), found);
        if (!found || bytes.size() < 190) continue;
        auto field = [&](size_t at, size_t size) {
            const std::string raw = bytes.substr(at, size);
            return raw.substr(0, raw.find('\0'));
        };
        const std::string text = bytes.substr(190);
        messages.push_back({"netmail " + name, field(72, 72), {field(0, 36), field(36, 36)}, text.substr(0, text.find('\0'))});
    }
    return messages;
}

// What is left of a template that was not posted as it should be: a macro
// ("@" and a character), the text of an unknown macro, or a directive line.
void ExpectClean(const Posted& message) {
    static const std::regex directive("(^|[\r\n])%[FTSODPE]", std::regex::icase);
    std::vector<std::string> fields = message.header;
    fields.push_back(message.subject);
    for (const std::string& field : fields) {
        EXPECT_EQ(field.find('@'), std::string::npos) << message.where << " header: " << field;
        EXPECT_FALSE(!field.empty() && field[0] == '%') << message.where << " header: " << field;
    }
    EXPECT_EQ(message.text.find('@'), std::string::npos) << message.where << ":\n" << message.text;
    EXPECT_EQ(message.text.find("MACRO ERROR"), std::string::npos) << message.where;
    EXPECT_FALSE(std::regex_search(message.text, directive)) << message.where << ":\n" << message.text;
}

}  // namespace

TEST(ExampleTemplates, PostCleanMessagesInEveryKind) {
    struct Case {
        const char* kind;
        std::vector<std::string> config;  // lines added to the sample's ZEMOT.CFG
        size_t hudson, jam, netmail;      // messages expected in each
    };
    const Case cases[] = {
        {"Hudson", {"SYSOPBASETYPE=H", "SYSOPMSGBASE=C:\\MSGBASE", "SYSOPMSGBOARD=002"}, 3, 0, 0},
        {"JAM", {"USERBASETYPE=J", "USERMSGBASE=C:\\JAM\\SYSOP"}, 0, 3, 0},
        {"netmail", {"NET", "NODE=2:250/3", "MAILPATH=C:\\NETMAIL"}, 2, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Board board;
        fs::copy(std::string(ZEMOT_SOURCE_DIR) + "/examples/board", board.root,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        std::string config = board.Read("zemot/ZEMOT.CFG");
        for (const std::string& line : c.config) config += line + "\r\n";
        config += "MAXDROPS=0\r\n";  // the one drop of the call is over the limit
        board.Write("zemot/ZEMOT.CFG", config);
        board.environment["RA"] = "C:\\RA";
        board.environment["TASK"] = "1";

        // The call's notice (ZMTMSG.0), then the scan's notice (SECDOWN.0)
        // and report (DROP.RPT).
        for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"/SCAN"}}) {
            RunResult run = board.Run(arguments);
            ASSERT_EQ(run.exitCode, 0) << run.output;
            EXPECT_EQ(run.output.find("Error saving"), std::string::npos) << run.output;
        }

        std::vector<Posted> posted;
        for (const HudsonMessage& m : ReadHudsonMessages(board.Path("msgbase")))
            posted.push_back({"Hudson #" + std::to_string(m.number), m.subject, {m.from, m.to}, m.text});
        const size_t hudson = posted.size();
        const JamBase jam = ReadJamBase(board.Path("jam/SYSOP"));
        ASSERT_EQ(jam.error, "");
        for (const JamMessage& m : jam.messages) {
            Posted message{"JAM #" + std::to_string(m.number), {}, {}, m.text};
            if (const std::string* subject = m.Find(kJamSubject)) message.subject = *subject;
            for (const JamSubfield& subfield : m.subfields) message.header.push_back(subfield.data);
            posted.push_back(message);
        }
        const size_t jamCount = posted.size() - hudson;
        const std::vector<Posted> netmail = ReadNetmailFiles(board.Path("netmail"));
        posted.insert(posted.end(), netmail.begin(), netmail.end());

        EXPECT_EQ(hudson, c.hudson);
        EXPECT_EQ(jamCount, c.jam);
        EXPECT_EQ(netmail.size(), c.netmail);
        for (const Posted& message : posted) {
            ExpectClean(message);
            // Each subject is its template's own %S line.
            EXPECT_TRUE(message.subject == "Your call dropped carrier" ||
                        message.subject == "Your access to the board was lowered" ||
                        message.subject == "Security lowered after dropped carriers")
                << message.where << ": " << message.subject;
        }
    }
}
