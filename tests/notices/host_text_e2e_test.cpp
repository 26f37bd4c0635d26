// Texts as a Linux sysop writes them (LF line ends, UTF-8) and the causes the
// console adds to failures, through the program.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/board_logs.h"

namespace {

// Reads a 16-bit word, low byte first. The casts keep bytes from 0x80 up from turning negative
// before they are joined.
unsigned Word(const std::string& bytes, size_t offset) {
    return static_cast<unsigned char>(bytes[offset]) | (static_cast<unsigned char>(bytes[offset + 1]) << 8);
}

// John Doe (language 2) dropped carrier; his notice goes to board 1 of the
// Hudson base in C:\HUDSON unless the extra lines say otherwise.
void LayOutDrop(Board& board, const std::vector<std::string>& extraConfig) {
    std::vector<std::string> config{"USERBASETYPE=H", "USERBOARD=001", "USERMSGBASE=C:\\HUDSON"};
    // The extra lines come last, and a later line wins over an earlier one with the same key:
    // USERBOARD=201 after USERBOARD=001 gives board 201.
    config.insert(config.end(), extraConfig.begin(), extraConfig.end());
    LayOutNormalBoard(board, {{"Mary Smith", "", 0}, {"John Doe", "", 2}}, {{"John Doe", ""}}, config);
    WriteNodeLog(board, 1, NormalCall("John Doe", {"Lost carrier"}));
    // The fallback template. There is none for language 2 here, so this one is used unless a test
    // adds ZMTMSG.2.
    board.Write("zemot/ZMTMSG.0", "Hello @F\r\n");
}

}  // namespace

TEST(HostText, Utf8WithLineFeedsIsPostedAsCp437Lines) {
    Board board;
    // CLIPLOGO leaves out the credit box, so the text compared below is the template's own lines
    // and the PID.
    LayOutDrop(board, {"CLIPLOGO"});
    // The configuration and the template as nano saves them: LF, UTF-8.
    std::string config = board.Read("zemot/ZEMOT.CFG");
    for (size_t at; (at = config.find("\r\n")) != std::string::npos;) config.replace(at, 2, "\n");
    board.Write("zemot/ZEMOT.CFG", config + "SYSOPNAME=J\xC3\xBCrgen Wei\xC3\x9F\n");
    // The literal is split before the e, which would otherwise be read as part of the hexadecimal
    // escape.
    board.Write("zemot/ZMTMSG.2", "%SGr\xC3\xBC\xC3\x9F" "e\nHallo @F,\n\n\xE2\x94\x80 @S \xE2\x82\xAC\n");
    RunResult run = board.Run({});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_NE(run.output.find(Shown("\xFE  Message #1 Saved...")), std::string::npos) << run.output;

    const std::string header = board.Read("HUDSON/MSGHDR.BBS");
    ASSERT_EQ(header.size(), 187u);
    // The count is taken after the conversion: the name has 13 bytes in UTF-8 but 11 in CP437,
    // hence 0x0B.
    EXPECT_EQ(header.substr(78, 1 + 11), "\x0B" "J\x81rgen Wei\xE1");
    EXPECT_EQ(header.substr(114, 1 + 5), "\x05" "Gr\x81\xE1" "e");
    const std::string blocks = board.Read("HUDSON/MSGTXT.BBS");
    std::string text;
    for (unsigned block = 0; block < Word(header, 10); ++block)
        text += blocks.substr(block * 256 + 1, static_cast<unsigned char>(blocks[block * 256]));
    const size_t body = text.find('\r') + 1;  // after the MSGID line
    // Each LF has become a CR, the box-drawing dash is 0xC4, and the euro sign, which CP437 lacks,
    // is a question mark.
    EXPECT_EQ(text.substr(body), "Hallo John,\r\r\xC4 J\x81rgen Wei\xE1 ?\r\x01PID: ZEMOT 1.05\r");
}

// Each case breaks the opening of the message base in another way. The failure line keeps the path
// as configured, and the line after it gives the reason with the path on the host.
TEST(HostText, FailuresWithoutACauseGetOneLineWithItAndTheHostPath) {
    struct Case {
        const char* what;
        std::vector<std::string> config;
        std::string failure;  // the failure's own line
        std::string cause;    // the line after it; ROOT stands for the board's directory
    };
    // The failure names the base as the program writes it: H, the board in three digits and the
    // path for Hudson, but J and the path alone for JAM. An unmapped drive has no host path, so
    // the DOS path is shown.
    const Case cases[] = {
        {"Hudson base with some of its files", {"USERMSGBASE=C:\\PART"}, "!  Unable to open msg base: H001C:\\PART",
         "?  a Hudson base with some of its files; missing MSGIDX.BBS, MSGTOIDX.BBS, MSGHDR.BBS, MSGTXT.BBS: "
         "ROOT/PART/"},
        {"board outside 1 to 200", {"USERBOARD=201"}, "!  Unable to open msg base: H201C:\\HUDSON",
         "?  board 201 is outside 1 to 200: ROOT/HUDSON/"},
        {"JAM base that does not exist", {"USERBASETYPE=J", "USERMSGBASE=C:\\JAM\\USERS"},
         "!  Unable to open msg base: JC:\\JAM\\USERS", "?  no JAM base (its .JHR file does not exist): ROOT/JAM/USERS.JHR"},
        {"drive without a variable", {"USERMSGBASE=Q:\\HUDSON"}, "!  Unable to open msg base: H001Q:\\HUDSON",
         "?  drive Q: has no ZEMOT_DRIVE_Q: Q:\\HUDSON\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Board board;
        LayOutDrop(board, c.config);
        // Only MSGINFO.BBS is put into PART, which is why the first case lists the other four
        // files as missing. The remaining cases do not point there.
        board.Write("PART/MSGINFO.BBS", std::string(406, '\0'));
        RunResult run = board.Run({});
        EXPECT_EQ(run.exitCode, 0);
        std::string cause = c.cause;
        if (size_t at = cause.find("ROOT"); at != std::string::npos) cause.replace(at, 4, board.root);
        // Searching for both lines as one string proves that the cause follows the failure
        // directly.
        EXPECT_NE(run.output.find(c.failure + "\n" + cause + "\n"), std::string::npos) << run.output;
        // The log keeps its entry as it was, without the cause.
        const std::string log = board.Read("zemot/ZEMOT.LOG");
        // The first three characters are the console's mark, "!" and two spaces, which the log
        // does not carry.
        EXPECT_NE(log.find(" : " + c.failure.substr(3) + "\r\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("?  "), std::string::npos) << log;
    }
}

// CONFIG.RA is looked for in the directory named by the RA variable. Failing to open it is
// reported but leaves the exit code at 0.
TEST(HostText, ConfigRaThatCannotBeOpenedIsExplained) {
    struct Case {
        const char* what;
        std::string ra;     // the RA variable; ROOT stands for the board's directory
        std::string shown;  // the failure's path
        std::string cause;
    };
    // The program joins the name with a backslash, so the failure line shows ROOT/ra\CONFIG.RA,
    // while the cause shows the translated ROOT/ra/CONFIG.RA.
    const Case cases[] = {
        {"missing file", "ROOT/ra", "ROOT/ra\\CONFIG.RA", "?  DOS error 2 (file not found): ROOT/ra/CONFIG.RA"},
        {"drive without a variable", "Q:\\RA", "Q:\\RA\\CONFIG.RA", "?  drive Q: has no ZEMOT_DRIVE_Q: Q:\\RA\\CONFIG.RA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Board board;
        LayOutDrop(board, {});
        std::filesystem::remove(board.system + "/CONFIG.RA");
        // Puts the board's directory, known only once the board exists, in place of ROOT. The
        // drive case has none and passes through unchanged.
        const auto rooted = [&](std::string text) {
            for (size_t at; (at = text.find("ROOT")) != std::string::npos;) text.replace(at, 4, board.root);
            return text;
        };
        board.environment["RA"] = rooted(c.ra);
        RunResult run = board.Run({});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_NE(run.output.find("!  Error opening " + rooted(c.shown) + " notify Author.\n" + rooted(c.cause) + "\n"),
                  std::string::npos)
            << run.output;
    }
}
