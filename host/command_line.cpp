/*
 * Picks the arguments that remain after Qt has taken its own and turns each into UTF-8. Bytes are
 * first decoded to UTF-16, so that utf8FromUtf16 applies the same length limit to them as to
 * native UTF-16 text. Text that fails a check becomes an empty string instead of being dropped, so
 * the arguments after it keep their positions.
 */
#include "host/command_line.h"

#include <QtGlobal>
#include <algorithm>

#ifdef Q_OS_WIN
#include "host/win32/host_win32.h"
#endif

namespace host {
namespace {

bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Strict UTF-8: no overlong forms, no encoded surrogates, nothing above U+10FFFF.
bool decodeUtf8(std::string_view in, std::u16string& out) {
    size_t i = 0;
    while (i < in.size()) {
        const unsigned char b0 = static_cast<unsigned char>(in[i]);
        char32_t cp = 0;
        size_t extra = 0;
        // Smallest code point that needs this many bytes; a lower result is an overlong form. E0
        // 80 80 decodes to 0, below 0x800, and is refused.
        char32_t min = 0;
        if (b0 < 0x80) {
            cp = b0;
        } else if (b0 >= 0xC2 && b0 <= 0xDF) {
            cp = b0 & 0x1F, extra = 1, min = 0x80;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            cp = b0 & 0x0F, extra = 2, min = 0x800;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            cp = b0 & 0x07, extra = 3, min = 0x10000;
        } else {
            return false;
        }
        // Checked before the inner loop reads ahead; i < in.size() holds here, so the unsigned
        // subtraction cannot wrap.
        if (in.size() - i - 1 < extra) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const unsigned char b = static_cast<unsigned char>(in[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: E2 82 AC goes through 0x2 and 0x82 to 0x20AC.
            cp = (cp << 6) | (b & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, whose upper and lower ten bits give D83D and DE00.
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
        i += extra + 1;
    }
    return true;
}

}  // namespace

std::string utf8FromUtf16(const char16_t* text) {
    if (!text) return {};
    int length = 0;
    while (length < kMaxArgumentUnits && text[length] != 0) ++length;
    std::string out;
    out.reserve(size_t(length));
    for (int i = 0; i < length; ++i) {
        const char16_t u = text[i];
        if (isHighSurrogate(u)) {
            if (i + 1 >= length || !isLowSurrogate(text[i + 1])) return {};
            appendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            ++i;
        } else if (isLowSurrogate(u)) {
            return {};
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

std::string utf8ArgumentFromBytes(std::string_view bytes) {
    std::u16string units;
    if (!decodeUtf8(bytes, units)) return {};
    return utf8FromUtf16(units.c_str());
}

// Both arrays keep the same order, so each search resumes after the last match and no position is
// used twice. With before = {till, -platform, xcb, --demo} and after = {till, --demo}, the result
// is {3}.
std::vector<int> survivingArgumentIndexes(const std::vector<char*>& before, char* const* after, int afterCount) {
    std::vector<int> indexes;
    int from = 1;
    for (int j = 1; j < afterCount; ++j) {
        for (int i = from; i < int(before.size()); ++i) {
            if (before[size_t(i)] == after[j]) {
                indexes.push_back(i);
                from = i + 1;
                break;
            }
        }
    }
    return indexes;
}

// before must be a copy made ahead of QApplication, which compacts the original array in place.
std::vector<std::string> forwardedArguments(const std::vector<char*>& before, char* const* after, int afterCount) {
    const std::vector<int> indexes = survivingArgumentIndexes(before, after, afterCount);
#ifdef Q_OS_WIN
    // The narrow vector is in the ANSI code page; the UTF-16 command line is the exact one.
    const std::vector<std::u16string> wide = commandLineUtf16();
    // An index fits both vectors only when they have equal length; otherwise the narrow bytes are
    // used.
    const bool useWide = wide.size() == before.size();
#endif
    std::vector<std::string> out;
    out.reserve(indexes.size());
    for (int i : indexes) {
#ifdef Q_OS_WIN
        if (useWide) {
            out.push_back(utf8FromUtf16(wide[size_t(i)].c_str()));
            continue;
        }
#endif
        out.push_back(utf8ArgumentFromBytes(before[size_t(i)] ? std::string_view(before[size_t(i)]) : std::string_view()));
    }
    return out;
}

}  // namespace host
