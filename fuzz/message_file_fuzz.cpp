// The message-file grammar and its macros over any file: what reaches the
// message area stays within its fields.
#include <cstddef>
#include <cstdint>
#include <string>

#include "memory_files.h"
#include "msgbase/message_area.h"
#include "notices/message_file.h"
#include "runtime/run_state.h"

namespace {

// Checks every message handed to it against the limits of the header fields
// and of a text line.
class CheckingArea : public MessageArea {
public:
    platform::Status OpenArea() override { return platform::Succeeded(); }
    platform::Status CloseArea() override { return platform::Succeeded(); }
    platform::Status CreateArea() override { return platform::Succeeded(); }
    bool AreaExists() override { return true; }
    // Stands in for a real message base: it checks the finished message and stores nothing. A
    // field that is too long aborts the run on the spot.
    platform::Status SaveMessage(const OutgoingMessage& message, uint32_t& number) override {
        fuzzing::Require(message.fromName.size() <= 50, "from of 50");
        fuzzing::Require(message.toName.size() <= 50, "to of 50");
        fuzzing::Require(message.subject.size() <= 100, "subject of 100");
        fuzzing::Require(message.dateText.size() <= 8, "date of 8");
        fuzzing::Require(message.timeText.size() <= 8, "time of 8");
        for (const MessageLine& line : message.lines)
            fuzzing::Require(line.text.size() <= 255, line.control ? "control line of 255" : "line of 255");
        // Every message gets the same number, as none is kept.
        number = 1;
        return platform::Succeeded();
    }
};

const char* const kFile = "C:\\ZEMOT\\ZMTMSG.0";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::SilenceConsole();
    fuzzing::CatchProcessEnds();
    fuzzing::ServeMemoryFiles();
    return 0;
}

// The low three bits of the first byte pick the options and the remaining bytes become the message
// file. A first byte of 5, for example, turns on net and the long caller name and leaves clipLogo
// off.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    auto& files = fuzzing::FreshMemoryFiles();
    files[kFile] = std::string(reinterpret_cast<const char*>(data) + 1, size - 1);

    ResetRunState();
    runSwitches.noActivityLog = true;
    settings.net = (data[0] & 1) != 0;
    settings.clipLogo = (data[0] & 2) != 0;
    settings.node = "2:250/3.7";
    // The 255-character texts below are longer than the 50 and 100 characters allowed in the
    // header fields, so the checks hold only if the code in between cuts them.
    settings.sysopName = std::string(255, 'S');
    settings.system = std::string(255, 'B');
    // The short name ends in a blank, which gives the code a name that is not trimmed.
    callRecord.callerName = (data[0] & 4) ? std::string(255, 'N') : "John Doe ";
    callRecord.handle = std::string(255, 'H');
    callRecord.dropTime = "22:01:00";
    callRecord.dropDate = "Sun 20 Dec 26";
    PostingState state = MakePostingState("ZEMOT 1.05", "Dropped Carrier!", callRecord.callerName, "X", kFile);
    CheckingArea area;
    platform::File file;
    if (!platform::OpenFile(file, kFile, platform::OpenMode::Read).ok()) return 0;
    try {
        WriteMessageFile(area, state, file);
    } catch (const fuzzing::ProcessEnded&) {
    }
    // Reached after a normal return and after a caught end of the process alike.
    platform::CloseFile(file).Ignore();
    return 0;
}
