/*
 * Edits an unsigned number in a fixed-width screen field, one key at a time. The digits are held
 * as text in a NumberEntry; NumberEntryKey changes them without touching the screen, and
 * PromptNumber redraws the field before each key it reads. The caller's value is written only once
 * Enter is accepted.
 */
#include "console/entry_prompt.h"

#include "console/console.h"
#include "console/pick_list.h"

namespace console {

NumberEntry StartNumberEntry(const std::string& caption, size_t width, uint32_t value, uint32_t low,
                             uint32_t high) {
    NumberEntry entry;
    entry.caption = caption;
    entry.width = width;
    entry.low = low;
    entry.high = high;
    entry.digits = std::to_string(value);
    if (entry.digits.size() > width) entry.digits.resize(width);
    return entry;
}

EntryOutcome NumberEntryKey(NumberEntry& entry, int key) {
    if (key == kKeyEsc) return EntryOutcome::Abandoned;
    if (key == kKeyEnter) {
        // Enter on an emptied field counts as 0, which must still pass the range; if refused, the
        // 0 stays in the field.
        if (entry.digits.empty()) entry.digits.assign(1, '0');
        const uint32_t value = NumberEntryValue(entry);
        if (value < entry.low || value > entry.high) return EntryOutcome::Refused;
        return EntryOutcome::Accepted;
    }
    if (key >= '0' && key <= '9') {
        // Over a shown 250, typing 7 first gives 7, while backspace first gives 25 and later
        // digits are added to that.
        if (entry.untouched) entry.digits.clear();
        entry.untouched = false;
        // A lone zero is replaced, so 0 then 7 gives 7 and no leading zero uses up width.
        if (entry.digits == "0") entry.digits.clear();
        if (entry.digits.size() < entry.width) entry.digits += static_cast<char>(key);
    } else if (key == kKeyBackspace || key == kKeyDelete) {
        entry.untouched = false;
        if (!entry.digits.empty()) entry.digits.pop_back();
    }
    return EntryOutcome::Editing;
}

uint32_t NumberEntryValue(const NumberEntry& entry) {
    uint64_t value = 0;
    for (char c : entry.digits) value = value * 10 + static_cast<uint64_t>(c - '0');
    // The sum is 64-bit and capped, so ten digits such as 9999999999 become UINT32_MAX instead of
    // wrapping into the allowed range.
    return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

std::string NumberEntryField(const NumberEntry& entry) {
    std::string field = entry.digits;
    field.resize(entry.width, ' ');
    return field;
}

bool PromptNumber(int column, int row, const std::string& caption, size_t width, uint32_t& value, uint32_t low,
                  uint32_t high) {
    NumberEntry entry = StartNumberEntry(caption, width, value, low, high);
    for (;;) {
        BeginBatch();
        WriteAt(column, row, kCyan, entry.caption);
        const int fieldColumn = column + static_cast<int>(entry.caption.size());
        WriteAt(fieldColumn, row, kBlackOnCyan, NumberEntryField(entry));
        // In a full field the cursor stays on the last cell instead of moving past the field.
        GotoScreen(fieldColumn + static_cast<int>(entry.digits.size() < width ? entry.digits.size() : width - 1),
                   row);
        SetColor(kCyan);
        EndBatch();
        switch (NumberEntryKey(entry, ReadKey())) {
            case EntryOutcome::Accepted: value = NumberEntryValue(entry); return true;
            case EntryOutcome::Abandoned: return false;
            case EntryOutcome::Refused: Beep(); break;
            case EntryOutcome::Editing: break;
        }
    }
}

}  // namespace console
