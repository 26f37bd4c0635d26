#include "drops/record_viewer.h"

#include <algorithm>

#include "base/bytes.h"
#include "base/text.h"
#include "console/console.h"
#include "console/entry_prompt.h"
#include "console/pick_list.h"
#include "drops/record_file_locks.h"
#include "drops/shared_record_file.h"
#include "drops/user_drop_file.h"
#include "platform/dos_files.h"
#include "platform/file_retry.h"
#include "platform/file_swap.h"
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
    bool followed = false;  // a change took the file a purge put in place
};
Viewer viewer;

// Input that ends during the view ends the run, with the file held for the
// view closed first. It stays the handler after the view, whose file is
// closed by then.
void EndOfInputInTheView() {
    if (viewer.file.IsOpen())
        if (platform::Status status = platform::CloseFile(viewer.file)) FailOnFile(status);
    ExitRun();
}

void ReadRecord(uint32_t index, unsigned char* bytes) {
    platform::Status status = platform::SeekFile(viewer.file, uint64_t{index} * kUserDropRecordSize);
    if (!status) status = platform::ReadExact(viewer.file, bytes, kUserDropRecordSize);
    if (status) FailOnFile(status.During("reading", viewer.file.name));
}

void WriteStatus(bool deleted) {
    using namespace console;
    WriteAt(kLabelColumn, kStatusRow, kCyan, "Status  :");
    if (deleted) WriteAt(kStatusColumn, kStatusRow, kBlinkingLightRed, "DELETED");
    else WriteAt(kStatusColumn, kStatusRow, kWhite, "ACTIVE ");
    SetColor(kCyan);
}

std::string ItemText(uint32_t item) {
    // The list of the old file is about to close: its items are not read
    // from the new one, whose records stand elsewhere.
    if (viewer.followed) return std::string();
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

// Under the drop file's lock: when a purge has put a new file in place of
// the one the viewer holds, the viewer takes the new one, where the current
// record is the last of its name at or before its old place (the purge only
// closes records up); a record the purge took off comes back at the end.
// Gives the bytes of the current record, and whether the file was changed.
bool FollowPurgedFile(unsigned char* bytes) {
    const std::string path = UserDropFilePath();
    ReadRecord(viewer.current, bytes);
    if (platform::NameStillOpensFile(viewer.file, path)) return false;
    const std::string name = TrimRightBlanks(GetLengthText(bytes + kUserDropNameOffset, kUserDropNameCapacity));
    const std::string oldName = viewer.file.name;
    if (platform::Status status = ::UnlockRange(viewer.file, kRecordFileLockOffset, kRecordFileLockLength))
        FailOnFile(status.During("unlocking", oldName));
    if (platform::Status status = platform::CloseFile(viewer.file)) FailOnFile(status.During("closing", oldName));
    if (platform::Status status = OpenRecordFileLocked(viewer.file, path)) FailOnFile(status.During("opening", path));
    const uint64_t records = CountWholeRecords(viewer.file, kUserDropRecordSize);
    uint64_t found = 0;
    FindRecord(viewer.file, kUserDropRecordSize, kFirstUserDropIndex, [&](uint64_t index, const unsigned char* record) {
        if (index > viewer.current) return true;
        if (TrimRightBlanks(GetLengthText(record + kUserDropNameOffset, kUserDropNameCapacity)) == name) found = index;
        return false;
    });
    const uint64_t index = found ? found : std::max<uint64_t>(records, kFirstUserDropIndex);
    if (found) ReadRecord(static_cast<uint32_t>(index), bytes);
    viewer.current = static_cast<uint32_t>(std::min<uint64_t>(index, UINT32_MAX));
    const uint64_t users = std::max<uint64_t>(records, index + 1) - 1;
    viewer.records = static_cast<uint32_t>(std::min<uint64_t>(users, UINT32_MAX));
    return true;
}

// One record changed: read again and written back under the drop file's
// lock, which is never held while a key is waited for. Gives the record.
// After a purge the list is to be shown anew, from the new file (`followed`).
UserDropRecord ChangeCurrentRecord(const std::function<void(unsigned char*)>& change) {
    if (platform::Status status = ::LockRange(viewer.file, kRecordFileLockOffset, kRecordFileLockLength))
        FailOnFile(status.During("locking", viewer.file.name));
    unsigned char bytes[kUserDropRecordSize];
    if (FollowPurgedFile(bytes)) {
        viewer.edited = true;
        viewer.followed = true;
    }
    change(bytes);
    WriteRecordAt(viewer.file, kUserDropRecordSize, viewer.current, bytes);
    if (platform::Status status = ::UnlockRange(viewer.file, kRecordFileLockOffset, kRecordFileLockLength))
        FailOnFile(status.During("unlocking", viewer.file.name));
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
        // The list closes at once and opens again over the new file.
        if (viewer.followed) console::PushKey(console::kKeyEnter);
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
        viewer.followed = false;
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
    if (platform::Status status = platform::OpenFile(viewer.file, path, platform::OpenMode::ReadWrite)) {
        ReportUserFileOpenFailure(status, "DU488", "VIEW");
        return;
    }
    const uint64_t records = CountWholeRecords(viewer.file, kUserDropRecordSize);
    if (records <= 1) {
        console::SetColor(console::kLightRed);
        console::WriteLine("!  User File is EMPTY....");
        console::SetColor(console::kCyan);
        platform::CloseFile(viewer.file).Ignore();  // nothing was read or written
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
    console::SetEndOfInputHandler(EndOfInputInTheView);
    RunViewerLoop([&](uint32_t start) { return console::RunPickList(layout, viewer.records, start, ItemText, KeyHandler); });
    console::ClearWindow();
    if (platform::Status status = platform::CloseFile(viewer.file)) FailOnFile(status);
    console::SetColor(console::kCyan);
    console::WriteLine(kStepMark + "Run -PURGE to remove any deleted users");
}
