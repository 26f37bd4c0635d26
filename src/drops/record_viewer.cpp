#include "drops/record_viewer.h"

#include "base/bytes.h"
#include "base/text.h"
#include "console/console.h"
#include "console/entry_prompt.h"
#include "console/pick_list.h"
#include "drops/shared_record_file.h"
#include "drops/user_drop_file.h"
#include "platform/dos_files.h"
#include "platform/file_retry.h"
#include "runtime/activity_log.h"
#include "runtime/file_failure.h"
#include "runtime/run_end.h"
#include "runtime/run_state.h"

namespace {

constexpr int kLabelColumn = 17;
constexpr int kRecordLabelRow = 7;
constexpr int kMaxDropsColumn = 42;
constexpr int kStatusRow = 16;
constexpr int kStatusColumn = 27;
constexpr int kSpaceBarRow = 17;
constexpr int kEscRow = 18;
constexpr int kPromptRow = 20;
constexpr int kPromptWidth = 47;
constexpr int kKeyEchoColumn = 62;

// The viewer's run: the file held open for the whole view, the number of user
// records, the record the list last asked for, and the edited flag.
struct Viewer {
    platform::File file;
    uint32_t records = 0;
    uint32_t current = 0;
    bool edited = false;
};
Viewer viewer;

void ReadRecord(uint32_t index, unsigned char* bytes) {
    uint16_t error = platform::SeekFile(viewer.file, uint64_t{index} * kUserDropRecordSize);
    if (!error) error = platform::ReadExact(viewer.file, bytes, kUserDropRecordSize);
    if (error) FailOnFile(error, "reading", viewer.file.name);
}

void WriteStatus(bool deleted) {
    using namespace console;
    WriteAt(kLabelColumn, kStatusRow, kCyan, "Status  :");
    if (deleted) WriteAt(kStatusColumn, kStatusRow, kBlinkingLightRed, "DELETED");
    else WriteAt(kStatusColumn, kStatusRow, kWhite, "ACTIVE ");
    SetColor(kCyan);
}

std::string ItemText(uint32_t item) {
    viewer.current = item;
    console::WriteAt(kLabelColumn, kRecordLabelRow, console::kCyan,
                     PadRight("Record (" + Decimal(item) + " of " + Decimal(viewer.records) + ")", 20));
    unsigned char bytes[kUserDropRecordSize];
    ReadRecord(item, bytes);
    const UserDropRecord record = DecodeUserDropRecord(bytes);
    WriteStatus(record.deleted);
    std::string text(1, ' ');
    text += PadRight(record.name, 29);
    text += Decimal(record.drops);
    return text;
}

// One record changed: read again and written back under the drop file's
// lock, which is never held while a key is waited for. Gives the record.
UserDropRecord ChangeCurrentRecord(const std::function<void(unsigned char*)>& change) {
    if (uint16_t error = ::LockRange(viewer.file, kRecordFileLockOffset, kRecordFileLockLength))
        FailOnFile(error, "locking", viewer.file.name);
    unsigned char bytes[kUserDropRecordSize];
    ReadRecord(viewer.current, bytes);
    change(bytes);
    WriteRecordAt(viewer.file, kUserDropRecordSize, viewer.current, bytes);
    if (uint16_t error = ::UnlockRange(viewer.file, kRecordFileLockOffset, kRecordFileLockLength))
        FailOnFile(error, "unlocking", viewer.file.name);
    return DecodeUserDropRecord(bytes);
}

void ClearPromptLine() { console::WriteAt(kLabelColumn, kPromptRow, console::kCyan, std::string(kPromptWidth, ' ')); }

void EditCount() {
    uint32_t count = 0;
    const bool accepted = console::PromptNumber(kLabelColumn, kPromptRow, "New Count: ", 5, count, 0, 65535);
    console::BeginBatch();
    ClearPromptLine();
    console::EndBatch();
    if (!accepted) return;
    const UserDropRecord record = ChangeCurrentRecord(
        [&](unsigned char* bytes) { PutU16(bytes + kUserDropDropsOffset, static_cast<uint16_t>(count)); });
    viewer.edited = true;
    LogActivity("EDIT DROP COUNT: " + TrimRightBlanks(record.name));
    // Closes the list at once; the viewer opens it again at this record.
    console::PushKey(console::kKeyEnter);
}

// The space bar.
void KeyHandler() {
    using namespace console;
    BeginBatch();
    WriteAt(kLabelColumn, kPromptRow, kCyan, "<D>elete/Undelete or <E>dit Current Record? [ ]");
    WriteAt(kLabelColumn + 1, kPromptRow, kLightCyan, "D");
    WriteAt(kLabelColumn + 22, kPromptRow, kLightCyan, "E");
    SetColor(kCyan);
    GotoScreen(kKeyEchoColumn, kPromptRow);
    EndBatch();
    int key = ReadKey();
    if (key >= 'a' && key <= 'z') key = key - 'a' + 'A';
    BeginBatch();
    if (key >= 0 && key < 256) WriteAt(kKeyEchoColumn, kPromptRow, kWhite, std::string(1, static_cast<char>(key)));
    ClearPromptLine();
    if (key == 'D') {
        const UserDropRecord record = ChangeCurrentRecord(
            [](unsigned char* bytes) { bytes[kUserDropDeletedOffset] = bytes[kUserDropDeletedOffset] ? 0 : 1; });
        WriteStatus(record.deleted);
    }
    EndBatch();
    if (key == 'E') EditCount();
}

}  // namespace

void RunViewerLoop(const std::function<int64_t(uint32_t start)>& showList) {
    using namespace console;
    for (;;) {
        // The labels and the list reach the screen in one write.
        BeginBatch();
        WriteAt(kMaxDropsColumn, kRecordLabelRow, kCyan, "Max Drops: " + Decimal(settings.maxDrops));
        WriteAt(kLabelColumn, kSpaceBarRow, kCyan, "SpaceBar: Delete or Edit");
        WriteAt(kLabelColumn, kEscRow, kCyan, "ESC     : Exit View");
        const uint32_t start = viewer.edited ? viewer.current : 1;
        viewer.edited = false;
        const int64_t result = showList(start);
        EndBatch();
        if (result == 0) return;
        if (result < 0) {
            // Showing it again would fail again: the view ends.
            SetColor(kLightRed);
            WriteLine("!  Unable to show the user list");
            SetColor(kCyan);
            return;
        }
    }
}

void ViewUserDropFile() {
    const std::string path = UserDropFilePath();
    if (!platform::FileExists(path)) {
        console::SetColor(console::kLightRed);
        console::WriteLine("!  User file not found to VIEW");
        console::SetColor(console::kCyan);
        return;
    }
    viewer = Viewer{};
    if (uint16_t error = platform::OpenFile(viewer.file, path, platform::OpenMode::ReadWrite)) {
        ReportUserFileOpenFailure(error, "DU488", "VIEW");
        return;
    }
    const uint64_t records = CountWholeRecords(viewer.file, kUserDropRecordSize);
    if (records <= 1) {
        console::SetColor(console::kLightRed);
        console::WriteLine("!  User File is EMPTY....");
        console::SetColor(console::kCyan);
        platform::CloseFile(viewer.file);
        ExitRun();
    }
    viewer.records = static_cast<uint32_t>(records - 1 > UINT32_MAX ? UINT32_MAX : records - 1);
    console::PickListLayout layout;
    layout.left = 15;
    layout.top = 8;
    layout.right = 55;
    layout.bottom = 15;
    layout.hotKeys = " ";
    LogActivity("VIEW: Entered Record Maintainence");
    RunViewerLoop([&](uint32_t start) { return console::RunPickList(layout, viewer.records, start, ItemText, KeyHandler); });
    console::ClearWindow();
    if (uint16_t error = platform::CloseFile(viewer.file)) FailOnFile(error, "closing", path);
    console::SetColor(console::kCyan);
    console::WriteLine(kStepMark + "Run -PURGE to remove any deleted users");
}
