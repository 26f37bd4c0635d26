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

// Checks every value handed to it against the limits of the header fields
// and of a text line.
class CheckingArea : public MessageArea {
public:
    void AssignArea(const std::string&) override {}
    uint16_t OpenArea() override { return 0; }
    uint16_t CloseArea() override { return 0; }
    void SetDestAddress(const FidoAddress&) override {}
    void SetOrigAddress(const FidoAddress&) override {}
    void SetFromName(const std::string& name) override { fuzzing::Require(name.size() <= 50, "from of 50"); }
    void SetToName(const std::string& name) override { fuzzing::Require(name.size() <= 50, "to of 50"); }
    void SetSubject(const std::string& subject) override {
        fuzzing::Require(subject.size() <= 100, "subject of 100");
    }
    void SetDateText(const std::string& date) override { fuzzing::Require(date.size() <= 8, "date of 8"); }
    void SetTimeText(const std::string& time) override { fuzzing::Require(time.size() <= 8, "time of 8"); }
    void SetLocalAttr(bool) override {}
    void SetPrivateAttr(bool) override {}
    void SetFileAttachAttr(bool) override {}
    void SetAuxFlag(bool) override {}
    void SetMessageKind(MessageKind) override {}
    void WriteLine(const std::string& text) override { fuzzing::Require(text.size() <= 255, "line of 255"); }
    void WriteKludge(const std::string& text) override { fuzzing::Require(text.size() <= 255, "kludge of 255"); }
    void BeginMessage() override {}
    uint16_t SaveMessage() override { return 0; }
    uint32_t GetMessageNumber() override { return 1; }
};

const char* const kFile = "C:\\ZEMOT\\ZMTMSG.0";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::SilenceConsole();
    fuzzing::CatchProcessEnds();
    fuzzing::ServeMemoryFiles();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    auto& files = fuzzing::FreshMemoryFiles();
    files[kFile] = std::string(reinterpret_cast<const char*>(data) + 1, size - 1);

    ResetRunState();
    runSwitches.noActivityLog = true;
    settings.net = (data[0] & 1) != 0;
    settings.clipLogo = (data[0] & 2) != 0;
    settings.node = "2:250/3.7";
    settings.sysopName = std::string(255, 'S');
    settings.system = std::string(255, 'B');
    callRecord.callerName = (data[0] & 4) ? std::string(255, 'N') : "John Doe ";
    callRecord.handle = std::string(255, 'H');
    callRecord.dropTime = "22:01:00";
    callRecord.dropDate = "Sun 20 Dec 26";
    PostingState state = MakePostingState("ZEMOT 1.05", "Dropped Carrier!", callRecord.callerName, "X", kFile);
    CheckingArea area;
    platform::File file;
    if (platform::OpenFile(file, kFile, platform::OpenMode::Read) != 0) return 0;
    try {
        WriteMessageFile(area, state, file);
    } catch (const fuzzing::ProcessEnded&) {
    }
    platform::CloseFile(file);
    return 0;
}
