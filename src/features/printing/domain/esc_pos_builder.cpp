/*
 * Turns text and layout calls into one growing byte array that build() hands out. Printable text
 * is measured in code points and then encoded to one byte each, so the widths computed in row and
 * separator match the bytes sent. The only layout state kept here is whether text is wide; bold,
 * alignment and height live in the printer, so the order of calls decides how later text looks.
 * The constructor's start sequence has to stay at the front, and cut() normally comes last.
 */
#include "features/printing/domain/esc_pos_builder.h"

#include <stdexcept>

#include <QChar>
#include <QHash>

namespace tolv {

namespace {

constexpr char ESC = 27;
constexpr char GS = 29;

// The characters Windows-1252 puts at 0x80-0x9F.
const QHash<char32_t, char>& cp1252High() {
    // Built once on first use and then only read. The keys are Unicode code points and the values
    // printer bytes.
    static const QHash<char32_t, char> table = [] {
        const std::pair<char32_t, unsigned char> pairs[] = {
            {0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85}, {0x2020, 0x86},
            {0x2021, 0x87}, {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A}, {0x2039, 0x8B}, {0x0152, 0x8C},
            {0x017D, 0x8E}, {0x2018, 0x91}, {0x2019, 0x92}, {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95},
            {0x2013, 0x96}, {0x2014, 0x97}, {0x02DC, 0x98}, {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B},
            {0x0153, 0x9C}, {0x017E, 0x9E}, {0x0178, 0x9F},
        };
        QHash<char32_t, char> t;
        for (const auto& [cp, b] : pairs) t.insert(cp, char(b));
        return t;
    }();
    return table;
}

// The accented letters, the euro sign and the degree sign of code page 858 that the
// receipts use; the rest of that code page is deliberately left unmapped.
const QHash<char32_t, char>& cp858Table() {
    static const QHash<char32_t, char> table = [] {
        const std::pair<char32_t, unsigned char> pairs[] = {
            {0xC7, 0x80}, {0xFC, 0x81}, {0xE9, 0x82}, {0xE2, 0x83}, {0xE4, 0x84}, {0xE0, 0x85}, {0xE5, 0x86},
            {0xE7, 0x87}, {0xEA, 0x88}, {0xEB, 0x89}, {0xE8, 0x8A}, {0xEF, 0x8B}, {0xEE, 0x8C}, {0xEC, 0x8D},
            {0xC4, 0x8E}, {0xC5, 0x8F}, {0xC9, 0x90}, {0xF4, 0x93}, {0xF6, 0x94}, {0xF2, 0x95}, {0xFB, 0x96},
            {0xF9, 0x97}, {0xD6, 0x99}, {0xDC, 0x9A}, {0xE1, 0xA0}, {0xED, 0xA1}, {0xF3, 0xA2}, {0xFA, 0xA3},
            {0xF1, 0xA4}, {0xD1, 0xA5}, {0xC1, 0xB5}, {0xC2, 0xB6}, {0xC0, 0xB7}, {0xCA, 0xD2}, {0xCB, 0xD3},
            {0xC8, 0xD4}, {0x20AC, 0xD5}, {0xCD, 0xD6}, {0xCE, 0xD7}, {0xCF, 0xD8}, {0xD3, 0xE0}, {0xD4, 0xE2},
            {0xD2, 0xE3}, {0xDA, 0xE9}, {0xDB, 0xEA}, {0xD9, 0xEB}, {0xB0, 0xF8},
        };
        QHash<char32_t, char> t;
        for (const auto& [cp, b] : pairs) t.insert(cp, char(b));
        return t;
    }();
    return table;
}

// ASCII is the same in both code pages, and 160 to 255 have the same numbers in Unicode and
// cp1252. So "ë" (0xEB) stays 0xEB in cp1252 but becomes 0x89 in cp858. Code points 128 to 159 are
// control characters in Unicode and are no keys of the table, so they give "?".
char encodeCodePoint(char32_t cp, PrinterCharset charset) {
    if (cp < 128) return char(cp);
    if (charset == PrinterCharset::cp1252) {
        if (cp >= 160 && cp <= 255) return char(cp);
        return cp1252High().value(cp, '?');
    }
    return cp858Table().value(cp, '?');
}

// A character outside the basic plane takes two QChars but one code point and prints as one "?",
// so QString::size() would give row too large a width.
std::vector<char32_t> codePoints(const QString& s) {
    std::vector<char32_t> out;
    out.reserve(s.size());
    for (char32_t cp : s.toUcs4()) out.push_back(cp);
    return out;
}

bool isWhiteSpace(char32_t cp) { return QChar::isSpace(cp); }

}  // namespace

// Control characters pass through unchanged here, unlike in text(). Text meant for the paper goes
// through appendCodePoints instead.
QByteArray encode(const QString& text, PrinterCharset charset) {
    QByteArray out;
    out.reserve(text.size());
    for (char32_t cp : text.toUcs4()) out.append(encodeCodePoint(cp, charset));
    return out;
}

EscPosBuilder::EscPosBuilder(int lineWidth, PrinterCharset charset, int codeTable)
    : lineWidth_(lineWidth), charset_(charset), codeTable_(codeTable) {
    bytes_.reserve(2048);
    // ESC @ resets the printer, clearing bold or size left by an earlier document. The code table
    // is selected after it because the reset would undo the choice.
    bytes_.append(ESC).append('@');
    bytes_.append(ESC).append('t').append(char(codeTable_ & 0xFF));
}

EscPosBuilder EscPosBuilder::forPrinter(const PrinterConfig& printer) {
    return EscPosBuilder(printer.lineWidth(), printer.charset, printer.codeTable);
}

// A line feed or ESC inside a description becomes one blank, so it neither breaks the line nor
// starts a command, and the column count still holds.
void EscPosBuilder::appendCodePoints(const std::vector<char32_t>& cps) {
    for (char32_t cp : cps) bytes_.append(cp < 32 ? ' ' : encodeCodePoint(cp, charset_));
}

EscPosBuilder& EscPosBuilder::text(const QString& s) {
    appendCodePoints(codePoints(s));
    return *this;
}

EscPosBuilder& EscPosBuilder::line(const QString& s) {
    text(s);
    lineEnd();
    return *this;
}

EscPosBuilder& EscPosBuilder::align(EscAlign a) {
    // The enum's numeric value is the command's parameter, so EscAlign must keep its numbers.
    bytes_.append(ESC).append('a').append(char(a));
    return *this;
}

EscPosBuilder& EscPosBuilder::bold(bool on) {
    bytes_.append(ESC).append('E').append(char(on ? 1 : 0));
    return *this;
}

EscPosBuilder& EscPosBuilder::size(int width, int height) {
    // Width goes in the high four bits and height in the low four, each less one: size(2, 2) sends
    // 16 + 1 = 17, and size() sends 0 for normal text.
    bytes_.append(GS).append('!').append(char(((width - 1) * 16 + (height - 1)) & 0xFF));
    wide_ = width > 1;
    return *this;
}

EscPosBuilder& EscPosBuilder::feed(int lines) {
    bytes_.append(ESC).append('d').append(char(lines & 0xFF));
    return *this;
}

EscPosBuilder& EscPosBuilder::separator(const QString& ch) {
    return line(ch.repeated(effectiveWidth()));
}

// With 16 columns and a right text of 5, room is 11 and limit 10, which keeps at least one blank
// between the texts. "Coffee with milk" is cut at the blank at index 6; "with milk" follows on the
// next line with two blanks and the right text, 16 columns in all.
EscPosBuilder& EscPosBuilder::row(const QString& left, const QString& right) {
    const int w = effectiveWidth();
    const std::vector<char32_t> r = codePoints(right);
    std::vector<char32_t> l = codePoints(left);
    const int room = w - int(r.size());
    const int limit = room - 1;
    // The right text leaves no column for the left one, so each gets its own line. The left text
    // is not wrapped here, and a right text wider than the line gets no padding.
    if (limit <= 0) {
        appendCodePoints(l);
        lineEnd();
        bytes_.append(QByteArray(std::max(0, w - int(r.size())), ' '));
        appendCodePoints(r);
        lineEnd();
        return *this;
    }
    while (int(l.size()) > limit) {
        int blank = -1;
        // The search starts at limit itself, since a blank there still leaves limit characters
        // before it. The index is valid because the text is longer than limit.
        for (int i = limit; i >= 0; --i) {
            if (l[i] == U' ') {
                blank = i;
                break;
            }
        }
        // A word longer than the room is cut hard at limit. A blank at index 0 doesn't count, as
        // cutting there would print an empty line.
        const int cut = blank >= 1 ? blank : limit;
        appendCodePoints(std::vector<char32_t>(l.begin(), l.begin() + cut));
        lineEnd();
        auto rest = l.begin() + cut;
        while (rest != l.end() && isWhiteSpace(*rest)) ++rest;
        l.erase(l.begin(), rest);
    }
    appendCodePoints(l);
    bytes_.append(QByteArray(room - int(l.size()), ' '));
    appendCodePoints(r);
    lineEnd();
    return *this;
}

EscPosBuilder& EscPosBuilder::qr(const QString& data) {
    // The payload is cp1252 whatever the printer's charset. The size check comes before the first
    // append, so a throw leaves the document unchanged.
    const QByteArray payload = encode(data, PrinterCharset::cp1252);
    // The store command's length is two bytes and counts three of its own.
    if (payload.size() > kMaxQrBytes)
        throw std::invalid_argument(
            QStringLiteral("QR code data of %1 bytes (at most %2)").arg(payload.size()).arg(kMaxQrBytes).toStdString());
    const int k = int(payload.size()) + 3;
    const auto gsk = [this] { bytes_.append(GS).append('(').append('k'); };
    gsk();
    // The lengths are passed explicitly because the commands contain zero bytes, at which a plain
    // C string would end.
    bytes_.append("\x04\x00\x31\x41\x32\x00", 6);  // model 2
    gsk();
    bytes_.append("\x03\x00\x31\x43\x04", 5);  // module size 4
    gsk();
    bytes_.append("\x03\x00\x31\x45\x31", 5);  // error correction M
    gsk();
    // The length goes low byte first: 300 bytes of data give k = 303, sent as 47 and 1. The
    // largest payload gives 65535, the most two bytes hold. Storing must come before the print
    // command below.
    bytes_.append(char(k % 256)).append(char((k / 256) & 0xFF)).append("\x31\x50\x30", 3).append(payload);
    gsk();
    bytes_.append("\x03\x00\x31\x51\x30", 5);  // print
    lineEnd();
    return *this;
}

// Sets size and bold itself, so the footer looks the same whatever state the caller left, and text
// after it starts left-aligned, normal and not bold.
EscPosBuilder& EscPosBuilder::footer() {
    align(EscAlign::center);
    size();
    bold(false);
    line(kReceiptFooter);
    return align(EscAlign::left);
}

EscPosBuilder& EscPosBuilder::cut() {
    footer();
    feed(4);
    bytes_.append(GS).append('V').append(char(1));
    return *this;
}

}  // namespace tolv
