/*
 * Trims, pads, cuts and converts text byte by byte, without any state kept between calls.
 */
#include "base/text.h"

#include <cstdio>
#include <limits>

std::string Trim(const std::string& text) {
    // The comparisons below go through unsigned char, since CP437 bytes from 0x80 up could
    // otherwise count as negative and be trimmed. A text of nothing but blanks gives an empty one.
    size_t start = 0;
    size_t end = text.size();
    while (start < end && static_cast<unsigned char>(text[start]) <= 32) ++start;
    while (end > start && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
    return text.substr(start, end - start);
}

std::string TrimRightBlanks(const std::string& text) {
    size_t end = text.size();
    while (end > 0 && text[end - 1] == ' ') --end;
    return text.substr(0, end);
}

std::string TrimBlanks(const std::string& text) {
    size_t start = 0;
    size_t end = text.size();
    while (start < end && text[start] == ' ') ++start;
    while (end > start && text[end - 1] == ' ') --end;
    return text.substr(start, end - start);
}

std::string BlankControlBytes(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    return text;
}

std::string PadRight(const std::string& text, size_t width) {
    if (text.size() >= width) return text;
    return text + std::string(width - text.size(), ' ');
}

std::string Cut(const std::string& text, size_t length) {
    return text.size() <= length ? text : text.substr(0, length);
}

std::string TwoDigits(int value) {
    char text[8];
    // The remainder lies between -99 and 99, so the buffer suffices: 1996 gives "96" and 7 gives
    // "07".
    std::snprintf(text, sizeof text, "%02d", value % 100);
    return text;
}

std::string Decimal(int64_t value) { return std::to_string(value); }

std::string DropDateText(const std::string& date) {
    constexpr size_t kCommaIndex = 3;  // the blank after the weekday
    std::string text = date;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == ' ') text[i] = i == kCommaIndex ? ',' : '-';
    return text;
}

// "-$1F" gives -31. A sign or "$" with no digit after it fails, and value is then 0.
bool ParseWholeNumber(const std::string& text, int64_t& value) {
    value = 0;
    size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    int base = 10;
    if (pos < text.size() && text[pos] == '$') {
        base = 16;
        ++pos;
    }
    if (pos >= text.size()) return false;
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    int64_t result = 0;
    bool saturated = false;
    for (; pos < text.size(); ++pos) {
        char c = text[pos];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return false;
        // Once saturated, the loop still runs on, so that a bad character further along makes the
        // whole text fail.
        if (!saturated) {
            // Tests before multiplying, because signed overflow is undefined. In decimal, a result
            // of 922337203685477580 may still take the digit 7 but not 8.
            if (result > (kMax - digit) / base) saturated = true;
            else result = result * base + digit;
        }
    }
    if (saturated) result = kMax;
    // Negating cannot overflow, as result is at most kMax; the lowest value returned is therefore
    // -kMax, one above the int64 minimum.
    value = negative ? -result : result;
    return true;
}
