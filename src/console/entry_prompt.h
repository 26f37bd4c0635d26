// The one-field data-entry prompt: a caption and a numeric field of a given
// width with an allowed range. Like a "@K" picture, the first character typed
// replaces the value shown instead of adding to it.
#pragma once

#include <cstdint>
#include <string>

namespace console {

struct NumberEntry {
    std::string caption;
    size_t width = 5;
    uint32_t low = 0, high = 65535;
    std::string digits;       // what the field holds
    bool untouched = true;    // no key typed yet: the first one clears the field
};

enum class EntryOutcome {
    Editing,    // the field goes on
    Refused,    // Enter with a value out of range: a beep, the field goes on
    Accepted,   // Enter
    Abandoned,  // Esc
};

// A new entry showing `value`.
NumberEntry StartNumberEntry(const std::string& caption, size_t width, uint32_t value, uint32_t low,
                             uint32_t high);
// One key: digits, backspace, Enter, Esc; other keys do nothing.
EntryOutcome NumberEntryKey(NumberEntry& entry, int key);
uint32_t NumberEntryValue(const NumberEntry& entry);
// The field as it stands on the screen: the digits padded to its width.
std::string NumberEntryField(const NumberEntry& entry);

// Shows the prompt at an absolute screen position and edits `value` until
// Enter (true, `value` set) or Esc (false, `value` unchanged).
bool PromptNumber(int column, int row, const std::string& caption, size_t width, uint32_t& value, uint32_t low,
                  uint32_t high);

}  // namespace console
