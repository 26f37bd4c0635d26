#include "drops/purge.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/bytes.h"
#include "base/text.h"
#include "console/console.h"
#include "drops/shared_record_file.h"
#include "platform/dos_files.h"
#include "platform/file_swap.h"
#include "platform/file_view.h"
#include "platform/host_process.h"
#include "runtime/activity_log.h"
#include "runtime/file_failure.h"
#include "runtime/run_end.h"
#include "runtime/run_state.h"

namespace {

constexpr size_t kRecordsPerBlock = 16384;
constexpr int kMarksPerLine = 15;

// The progress marks "∙" along one console line, begun again after every
// 15th. Marks are gathered and written once per block of records: the text
// as it stands (marks and carriage returns), or on a terminal, where a block
// is drawn in one write, what the line shows at its end.
struct ProgressMarks {
    int counter = 0;      // marks on the line
    std::string text;     // marks and carriage returns not yet written
    bool cleared = false; // the line was begun again since the last write

    void Mark(size_t count = 1) {
        while (count > 0) {
            const size_t take = std::min(count, static_cast<size_t>(kMarksPerLine - counter));
            text.append(take, '\xF9');
            counter += static_cast<int>(take);
            count -= take;
            if (counter == kMarksPerLine) {
                text += '\r';
                counter = 0;
                cleared = true;
            }
        }
    }
    void Flush() {
        if (console::IsTerminal() && cleared) {
            console::Write("\r");
            console::ClearToEndOfLine();
            console::Write(std::string(static_cast<size_t>(counter), '\xF9'));
        } else if (!text.empty()) {
            console::Write(text);
        }
        text.clear();
        cleared = false;
    }
};

std::string TemporaryPath() { return programDir + "ZMTUSR.$$$"; }

// What a failure takes back before it ends the run: the new file not yet in
// place, and ZMTUSR.$$$ while it is only a second name of ZEMOT.USR.
struct Undo {
    std::string freshPath;
    bool linked = false;
};
Undo undo;

void Check(const platform::Status& status, const char* operation, const std::string& path) {
    if (!status) return;
    // The take-back is all that can be done; the failure is the one to tell.
    if (!undo.freshPath.empty()) platform::EraseFile(undo.freshPath).Ignore();
    if (undo.linked) platform::EraseFile(TemporaryPath()).Ignore();
    FailOnFile(status.During(operation, path));
}

// Copies the header and the kept records of `from` into `to`, from the
// start of each; gives the number of records left out. The file is read in
// place where the host can show it so, else through a buffer; a block whose
// records all stay is written straight from where it was read, and in any
// other the kept records close up in the buffer.
uint64_t CopyKeptRecords(platform::File& from, platform::File& to, ProgressMarks& marks) {
    uint64_t size = 0;
    Check(platform::FileSize(from, size), "reading", from.name);
    platform::FileView view;
    // A file the host cannot show in place is read through the buffer.
    const bool inPlace = platform::OpenFileView(from, size, view).ok() && view.bytes;
    std::vector<unsigned char> block(kUserDropRecordSize * kRecordsPerBlock);
    uint64_t removed = 0;
    bool header = true;
    uint64_t at = 0;      // in place: the offset of the next block
    size_t carried = 0;   // through the buffer: bytes of a record begun in the last block
    console::BeginBatch();
    for (;;) {
        const unsigned char* in = block.data();
        size_t records = 0, got = 0;
        if (inPlace) {
            records = static_cast<size_t>(std::min<uint64_t>(kRecordsPerBlock, (size - at) / kUserDropRecordSize));
            in = view.bytes + at;
            at += records * kUserDropRecordSize;
            got = records;
        } else {
            Check(platform::ReadFile(from, block.data() + carried, block.size() - carried, got), "reading",
                  from.name);
            records = (carried + got) / kUserDropRecordSize;
        }
        // One mark per record read, and one more for the header's write.
        marks.Mark(records + (header && records ? 1 : 0));
        size_t kept = 0;
        // Only plain values change here: a file cut short under the view
        // leaves this at any byte.
        auto judge = [&] {
            for (size_t i = 0; i < records; ++i) {
                const unsigned char* record = in + i * kUserDropRecordSize;
                // The header is copied byte for byte, whatever it holds.
                const bool keep = header || KeepsUserDropRecord(record);
                header = false;
                if (!keep) {
                    // The first left out: the records before it go to the buffer.
                    if (kept == i && in != block.data()) std::memcpy(block.data(), in, kept * kUserDropRecordSize);
                    ++removed;
                    continue;
                }
                if (kept != i)
                    std::memmove(block.data() + kept * kUserDropRecordSize, record, kUserDropRecordSize);
                ++kept;
            }
        };
        if (inPlace) Check(platform::ReadFromView(view, judge), "reading", from.name);
        else judge();
        if (kept) {
            const unsigned char* out = kept == records ? in : block.data();
            Check(platform::WriteFile(to, out, kept * kUserDropRecordSize), "writing", to.name);
            platform::StartWritingToDisk(to);
        }
        marks.Flush();
        console::EndBatch();
        console::BeginBatch();
        if (!inPlace) {
            // A part of a record at the very end of the file is no record.
            const size_t bytes = carried + got;
            carried = bytes - records * kUserDropRecordSize;
            std::memmove(block.data(), block.data() + records * kUserDropRecordSize, carried);
        }
        if (got == 0) break;
    }
    console::EndBatch();
    platform::CloseFileView(view);
    if (header) {
        // A file without even a header gets one.
        unsigned char bytes[kUserDropRecordSize];
        EncodeUserDropHeader(bytes);
        Check(platform::WriteFile(to, bytes, sizeof bytes), "writing", to.name);
    }
    return removed;
}

}  // namespace

bool KeepsUserDropRecord(const unsigned char* record) {
    return GetU16(record + kUserDropDropsOffset) > 0 && record[kUserDropDeletedOffset] == 0;
}

void PurgeUserDropFile() {
    const std::string path = UserDropFilePath();
    const std::string temporary = TemporaryPath();
    console::SetColor(console::kYellow);
    console::Write(kStepMark + "Purging User File: ");
    console::SetColor(console::kLightCyan);
    console::WriteLine(path);
    console::SetColor(console::kCyan);
    if (!platform::FileExists(path)) {
        ShowErrorAndLog("!  No User File to purge...", "PURGE Error: " + path + " Not Found!");
        ExitRun();
    }
    // Under the drop file's lock from first to last, so that no node counts
    // a drop in the old file meanwhile: a node waiting for the lock finds
    // the new file in its place once it has it. ZMTUSR.$$$ holds the old
    // file until the new one stands whole, and ZEMOT.USR never goes
    // missing: a purge cut off anywhere leaves ZEMOT.USR complete.
    // A failure before the new file is in place takes the new file and the
    // second name back, and ZEMOT.USR stays as it was; the ending signals wait
    // until the swap is over.
    platform::File old, fresh;
    Check(OpenRecordFileLocked(old, path), "opening", path);
    platform::HoldEndingSignals();
    platform::Status linked = platform::LinkFile(path, temporary);
    // A purge cut off just after it made the second name left ZMTUSR.$$$ as
    // one more name of ZEMOT.USR: it holds nothing of its own and goes. Any
    // other ZMTUSR.$$$ may be the only copy of older data and stops the purge.
    if (linked && platform::FileExists(temporary) && platform::NameStillOpensFile(old, temporary) &&
        platform::EraseFile(temporary).ok())
        linked = platform::LinkFile(path, temporary);
    Check(linked, "renaming", path);
    undo.linked = true;
    std::string freshPath;
    Check(platform::CreateUniqueFile(programDir, fresh, freshPath), "creating", programDir);
    undo.freshPath = freshPath;
    ProgressMarks marks;
    const uint64_t removed = CopyKeptRecords(old, fresh, marks);
    Check(platform::FlushFile(fresh), "flushing", freshPath);
    Check(platform::CloseFile(fresh), "closing", freshPath);
    // The second name goes before the new file takes the place of the old
    // one, and both under the lock: a node that gets the lock next finds the
    // old file without a name, never under ZMTUSR.$$$ alone, and a purge cut
    // off between the two leaves ZEMOT.USR as it was.
    marks.Mark();
    Check(platform::EraseFile(temporary), "erasing", temporary);
    undo.linked = false;
    Check(platform::ReplaceFile(freshPath, path), "renaming", freshPath);
    undo = Undo{};
    CloseRecordFileLocked(old);
    marks.Flush();
    platform::ReleaseEndingSignals();
    console::WriteLine("\xF9");
    console::WriteLine(kStepMark + "User File Purged....");
    console::WriteLine(kStepMark + "Removed " + Decimal(static_cast<int64_t>(removed)) + " records.");
    LogActivity("PURGE: Removed " + Decimal(static_cast<int64_t>(removed)) + " record(s)");
}
