/*
 * Holds the help text as blocks of lines and turns them into screen pages or into the text of
 * ZEMOT.HLP. A table of pages says which blocks belong together, in what order, and where the
 * screen pauses. The menu finds a page by its key, while the file text walks the whole table and
 * takes the pages marked for it. Blocks are functions that receive the output form, so the few
 * that differ can adapt and the rest ignore it. The menu loop has no exit of its own: quitting and
 * writing the file both end the run.
 */
#include "help/help.h"

#include <vector>

#include "console/console.h"
#include "platform/dos_files.h"
#include "runtime/file_failure.h"
#include "runtime/run_end.h"
#include "runtime/run_state.h"

namespace {

enum class Form { Screen, File };

// The switch lines of the screen begin with a blank and have one blank after
// the colon; in the file they begin with the slash and have two.
std::string SwitchLine(Form form, const std::string& switchName, const std::string& text) {
    // Both forms put six characters before the text of a two-character switch: " /S : " on the
    // screen, "/S :  " in the file. The text therefore starts in the same column, and continuation
    // lines indented by six blanks line up in both.
    return form == Form::Screen ? " " + switchName + " : " + text : switchName + " :  " + text;
}

std::vector<std::string> SwitchesHeading(Form) {
    // The round brackets matter for the underline: with braces, 48 and '~' would be taken as two
    // characters and give "0~".
    return {" ZEMOT Startup Commands:", std::string(48, '~'),
            "Switches must be preceeded by a minus (-), or a slash (/)", "and seperated by one or more spaces.",
            ""};
}

// Ends without an empty line. On the screen a pause follows this block; in the file the
// maintenance switches come directly after it.
std::vector<std::string> RunSwitchLines(Form form) {
    return {SwitchLine(form, "/P", "Pause for 10 seconds after run. Any key clears pause."),
            SwitchLine(form, "/S", "Disable creation/update of Screen Files."),
            SwitchLine(form, "/Z", "Erase the ZEMOT.DAT file in the EXE directory."),
            "      If configured to do so, will first post a message to Sysop",
            "      listing Dropped Calls in the data file.",
            SwitchLine(form, "/N", "Create new, empty screen files."),
            SwitchLine(form, "/C", "Alternate config file, supply FULL pathname of an alternate"),
            "      config file, IMMEDIATLY following the \"C\", no spaces!",
            "      If used, this should be the FIRST command, default is ZEMOT.CFG",
            "      in the programs directory."};
}

// The empty line at the end separates this block from the next one, as no pause stands between
// them.
std::vector<std::string> MaintenanceSwitchLines(Form) {
    return {"/SCAN:",
            "      Scan ZEMOT USer File for callers who have passed the Drop Limit",
            "      Lower their Security and Send message.",
            "      Must be ONLY command given, no others will be run.",
            "",
            "/PURGE:",
            "      Check ZEMOT User File, and remove any user with ZERO drops,",
            "      or marked DELETED with the View module.",
            "      Run this occasionaly to keep file size down.",
            "      No other commands will be run.",
            "",
            "/VIEW :",
            "      Allows you to view the users currently in the ZEMOT.USR file,",
            "      and optionaly mark them to be removed from the file. You can",
            "      also edit the users drop count.",
            ""};
}

// Here the forms differ in whole lines and not only in spacing, so each has its own list.
std::vector<std::string> HelpFileSwitchLines(Form form) {
    if (form == Form::Screen)
        return {"/HLPTEXT:", " Creates ZEMOT.HLP in current directory, printable version of all help.", ""};
    return {"/HELPTXT ", " Creates ZEMOT.HLP in current directory, a printable version of this", " online help.",
            ""};
}

std::vector<std::string> KeywordsHeading(Form) { return {" ZEMOT  Configuration Keywords", std::string(32, '~')}; }

// The keywords are spread over several blocks because a pause can only follow a whole block. To
// move a "[-More-]" break, move lines from one block to another.
std::vector<std::string> UserKeywordLines(Form) {
    return {"UserMsgBase   : Path to HUD/JAM message base AND user index file",
            "UserBaseType  : Type of above msgbase, H or J",
            "UserBoard     : Board number, zero padded to three digits",
            "UserFile      : Points DIRECTLY to your RA USERS.BBS",
            "SysopName     : Name to use for Sysop",
            "UsePrgName    : If defined, message will be from Program Name, else Sysop Name",
            "UseHandle     : Write users Handle for messages, reports, screens",
            "BadNameMask   : Supply more characters to scan for to detect Bad Connection"};
}

std::vector<std::string> SystemKeywordLines(Form) {
    return {"System        : Name of your BBS",
            "NoDrop        : Up to 10 seperate NoDrop, string to clear Dropped flag",
            "ZMTLogFile    : Log file for ZEMOT to create/maintain",
            "RALogFile     : Will read THIS log, regardless of %TASK% or %NODE% settings.",
            "ExpandedLog   : Tell ZEMOT you use the EXPANDED RA.LOG format",
            "CopyColumn    : Column position to start parsing User Name",
            "DoScreen      : Tells ZEMOT to create/update BBS screen display files",
            "ScreenFile    : Name(s) or display file(s) to create/update",
            "ZapMsg        : Create a Sysop Report when Data file Zapped",
            "MaxDrops      : Maximum Drops a caller is allowed",
            "DropSec       : New security level if user has passed MaxDrops",
            "ClipLogo      : Do not add Created By text to messages/reports"};
}

std::vector<std::string> ReportKeywordLines(Form) {
    return {"Net           : Write Sysop Report as Netmail",
            "Node          : Your netmail addresse",
            "MailPath      : Where the netmail report should be written (*.MSG)",
            "SysopMsgBase  : MsgBase path for report if not going to Netmail",
            "SysopMsgBoard : Message Board for Sysop Report",
            "SysopBaseType : H or J - for Hudson or JAM"};
}

// The @ codes are plain text here; neither ShowPage nor HelpFileText replaces them.
std::vector<std::string> MacroLines(Form) {
    return {" ZEMOT Message Macros",
            std::string(22, '~'),
            "If you need to use @ in text, do it like: @@ ",
            "",
            "          ----ZMTMSG.* Macros----------",
            "          @F : User's First Name",
            "          @L : User's Last Name",
            "          @N : User's Full Name",
            "          @B : BBS System Name",
            "          @S : Sysop Name",
            "          @T : Time of Drop",
            "          @D : Date of Drop",
            "          ----DROP.RPT Macros-----------",
            "          @U : User Name (only valid here)",
            "          ----SECDOWN.* Macros----------",
            "          @M : Configured Maximum Drops Allowed",
            "          @! : Configured Security to be Set",
            "          @C : Total Drops for user"};
}

// An empty line as a block of its own, put around the macros. Unlike `openingBlank`, it reaches
// the file too.
std::vector<std::string> EmptyLine(Form) { return {""}; }

// Brings its own empty first line, so its page leaves `openingBlank` off.
std::vector<std::string> ContactLines(Form) {
    return {"",
            " ZEMOT Author Contact",
            std::string(20, '~'),
            "ZEMOT 1.05 is kept by the ZEMOT team.",
            "Faults, wishes and thanks are welcome through the project's",
            "issue list, or through the sysop of the board that gave you ZEMOT.",
            ""};
}

using Block = std::vector<std::string> (*)(Form);

// A run of blocks, then the pause that follows it on the screen (0: none).
struct Section {
    // A plain function pointer is enough, since a block builds its lines from the form alone and
    // keeps no state.
    Block block;
    // Any nonzero value is passed to WaitForKey. HelpFileText ignores it.
    int pauseKind;
};

struct Page {
    char key;
    bool inFile;           // part of ZEMOT.HLP
    bool openingBlank;     // an empty line before it on the screen only
    std::vector<Section> sections;
};

// The menu's pages in the order of ZEMOT.HLP.
const std::vector<Page>& Pages() {
    // Built on the first call and kept for the rest of the run, so the pointers PageOf returns
    // stay valid. Each page ends with a kind 2 pause; without it the menu would clear the window
    // before the page could be read. A page added here answers to its key at once, but ShowMenu
    // has its own list of labels, which needs an entry as well.
    static const std::vector<Page> pages = {
        {'A', false, false, {{ContactLines, 2}}},
        {'S', true, true,
         {{SwitchesHeading, 0}, {RunSwitchLines, 1}, {MaintenanceSwitchLines, 0}, {HelpFileSwitchLines, 2}}},
        {'C', true, true,
         {{KeywordsHeading, 0}, {UserKeywordLines, 1}, {SystemKeywordLines, 1}, {ReportKeywordLines, 2}}},
        {'M', true, false, {{EmptyLine, 0}, {MacroLines, 0}, {EmptyLine, 2}}},
    };
    return pages;
}

// Null means that the key names no page, and ShowHelpMenu then tries its commands. The key is
// compared as an int, so a code too large for a character is not cut down to a matching letter.
const Page* PageOf(int key) {
    for (const Page& page : Pages())
        if (page.key == key) return &page;
    return nullptr;
}

void ShowPage(const Page& page) {
    console::ClearWindow();
    console::SetColor(console::kCyan);
    if (page.openingBlank) console::WriteLine();
    for (const Section& section : page.sections) {
        // The loop keeps the returned list alive until its last line is written.
        for (const std::string& line : section.block(Form::Screen)) console::WriteLine(line);
        if (section.pauseKind) WaitForKey(section.pauseKind);
    }
}

// Up to the first blank; a name without one gives none.
std::string FirstName(const std::string& name) {
    // A name that starts with a blank gives an empty result too: the blank is found at 0 and
    // nothing stands before it.
    const size_t blank = name.find(' ');
    return blank == std::string::npos ? std::string() : name.substr(0, blank);
}

void ShowMenu() {
    using namespace console;
    ClearWindow();
    SetColor(kLightCyan);
    WriteLine("  ZEMOT Help Menu");
    WriteLine(std::string(19, '~'));
    // A key of 0 marks an empty line between groups. For the others `rest` starts with the closing
    // bracket, so 'A' and ">uthor Contact" show as "<A>uthor Contact" with the letter in a lighter
    // colour.
    struct Item {
        char key;
        const char* rest;
    };
    const Item items[] = {{'A', ">uthor Contact"}, {'S', ">tartup Commands"}, {'C', ">onfiguration Keywords"},
                          {'M', ">essage Macros"}, {'W', ">rite out Help File"}, {0, nullptr},
                          {'Q', ">uit"},           {0, nullptr}};
    for (const Item& item : items) {
        // Tested before `rest` is used, because a spacer holds a null pointer there, which must
        // not be made into a string.
        if (!item.key) {
            WriteLine();
            continue;
        }
        SetColor(kCyan);
        Write("<");
        SetColor(kLightCyan);
        Write(std::string(1, item.key));
        SetColor(kCyan);
        WriteLine(item.rest);
    }
    // No line end, so the key echoed by ShowHelpMenu appears right after the prompt.
    Write("Your Choice " + FirstName(settings.sysopName) + " : ");
}

}  // namespace

void WaitForKey(int kind) {
    console::SetColor(console::kLightCyan);
    // Any kind other than 1 gives the longer prompt. The carriage return puts the cursor back at
    // the start of the line, so that the clearing below wipes the prompt and the next text takes
    // its place.
    console::Write(kind == 1 ? "[-More-]\r" : "<Hit yer favorite key now to continue>\r");
    console::SetColor(console::kCyan);
    console::ReadKey();
    // Keys still waiting are dropped, so that they do not answer the next pause or the menu.
    console::DiscardWaitingKeys();
    console::ClearToEndOfLine();
}

void ShowHelpMenu() {
    for (;;) {
        ShowMenu();
        int key = console::ReadKey();
        // Page keys and commands are capitals, so small letters are raised first: 's' is 115, and
        // 115 - 97 + 65 is 83, 'S'.
        if (key >= 'a' && key <= 'z') key = key - 'a' + 'A';
        // Only codes that fit in one byte are echoed; the cast would turn 321, for example, into
        // 65 and show an 'A' that was not typed.
        if (key >= 0 && key < 256) console::Write(std::string(1, static_cast<char>(key)));
        // Pages are tried before the commands, so a page given the key 'W' or 'Q' would hide that
        // command.
        if (const Page* page = PageOf(key)) {
            ShowPage(*page);
        } else if (key == 'W') {
            console::WriteLine();
            // Does not return, so the menu is not drawn again after the file is written.
            WriteHelpFile();
        } else if (key == 'Q') {
            console::WriteLine();
            ExitRun();
        } else {
            // An unknown key only sounds two tones; the loop then clears the window and draws the
            // menu afresh.
            console::Tone(100, 150);
            console::Tone(50, 200);
        }
    }
}

// Pauses and `openingBlank` are left out here, so the gaps between pages come from the blocks' own
// empty lines: the one ending the switches page, and the one opening the macros page.
std::string HelpFileText() {
    std::string text;
    for (const Page& page : Pages()) {
        if (!page.inFile) continue;
        for (const Section& section : page.sections)
            for (const std::string& line : section.block(Form::File)) text += line + "\r\n";
    }
    return text + "<eof> ZEMOT.HLP\r\n";
}

void WriteHelpFile() {
    console::WriteLine("!  Creating Help Text File ZEMOT.HLP in current directory...");
    const std::string path = "ZEMOT.HLP";
    // The whole text is built before the file is opened, so the file is filled by a single write.
    const std::string text = HelpFileText();
    platform::File file;
    if (platform::Status status = platform::OpenFile(file, path, platform::OpenMode::Create))
        FailOnFile(status.During("creating", path));
    if (platform::Status status = platform::WriteFile(file, text.data(), text.size()))
        FailOnFile(status.During("writing", path));
    // The close is checked like the other steps, since a failure to store the data may show only
    // here.
    if (platform::Status status = platform::CloseFile(file)) FailOnFile(status.During("closing", path));
    ExitRun();
}
