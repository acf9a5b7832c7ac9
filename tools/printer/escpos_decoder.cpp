/*
 * Turns printer command bytes into text lines and finds where one document ends and the next
 * begins. EscPosDecoder collects incoming bytes, endOfFirstCut looks for a complete cut in them,
 * and a fresh Renderer turns each finished piece into a DecodedDocument. The Renderer walks the
 * bytes once, keeping the current modes and one open line, and hands lead bytes to its command
 * method. Both walkers must agree on the length of every command, or a document would be split at
 * a place the rendering does not see as a cut.
 */
#include "tools/printer/escpos_decoder.h"

#include <array>

namespace printer {

namespace {

constexpr unsigned char ESC = 27;
constexpr unsigned char GS = 29;
constexpr unsigned char LF = 10;

// Windows-1252 at 0x80-0x9F; 0 marks the five bytes it leaves undefined.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Code page 858 at 0x80-0xFF.
constexpr std::array<char16_t, 128> kCp858High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x20AC, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C,
    0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, 0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6,
    0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0};

// Gives spaced upper-case pairs, for example 1B 7A for the bytes 27 and 122.
QString hex(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex(' ').toUpper()); }

// Renders one document's bytes; the printer's modes start from their power-on state.
class Renderer {
public:
    explicit Renderer(CodePage page) : page_(page) {}

    // Every branch moves the index forward, so the walk ends on any input. A line left open by the
    // last byte is still written out, as if a line feed had followed.
    DecodedDocument run(const QByteArray& bytes) {
        doc_.raw = bytes;
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
        const qsizetype n = bytes.size();
        qsizetype i = 0;
        while (i < n) {
            const unsigned char b = p[i];
            if (b == LF) {
                endLine();
                ++i;
            } else if (b == ESC || b == GS) {
                i = command(p, n, i);
            } else if (b < 32 || b == 127) {
                problem(QStringLiteral("unknown control byte %1").arg(hex(QByteArray(1, char(b)))));
                ++i;
            } else {
                // The prefix is taken at a line's first character, so a mode change in the middle
                // of a line shows only from the next line on.
                if (!lineOpen_) startLine();
                line_ += decodeByte(b, page_);
                ++i;
            }
        }
        if (lineOpen_) endLine();
        return doc_;
    }

private:
    // Returns the index after the command at i.
    qsizetype command(const unsigned char* p, qsizetype n, qsizetype i) {
        // Each read of a parameter is preceded by this check; count is measured from the lead
        // byte, not from the parameter.
        const auto need = [&](qsizetype count) { return i + count <= n; };
        const auto truncated = [&] {
            problem(QStringLiteral("truncated command %1").arg(hex(QByteArray(reinterpret_cast<const char*>(p + i), n - i))));
            // Returning n ends the walk: with its length unknown or its bytes incomplete, nothing
            // after the lead byte can be told apart from parameters.
            return n;
        };
        if (!need(2)) return truncated();
        const unsigned char lead = p[i];
        const unsigned char c = p[i + 1];
        // The reset leaves an open line open with its old prefix, and keeps any stored QR data.
        if (lead == ESC && c == '@') {
            align_ = 'L';
            bold_ = false;
            width_ = height_ = 1;
            return i + 2;
        }
        if (lead == ESC && (c == 't' || c == 'a' || c == 'E' || c == 'd')) {
            if (!need(3)) return truncated();
            const unsigned char v = p[i + 2];
            if (c == 't') {
                codeTable_ = v;
            } else if (c == 'a') {
                // The parameter may be the number or its ASCII digit: 1 and 49 both centre, 2 and
                // 50 both align right, and any other value aligns left.
                align_ = v == 1 || v == '1' ? 'C' : v == 2 || v == '2' ? 'R' : 'L';
            } else if (c == 'E') {
                // Only the lowest bit counts, so 1 and the digit '1' (49) switch bold on, while 0
                // and '0' (48) switch it off.
                bold_ = (v & 1) != 0;
            } else {
                if (lineOpen_) endLine();
                // The feed lines are written after the open line is closed and carry the current
                // modes, not those of the line just ended.
                for (int k = 0; k < v; ++k) put(prefix() + QStringLiteral(" |"));
            }
            return i + 3;
        }
        if (lead == GS && c == '!') {
            if (!need(3)) return truncated();
            // The upper four bits hold width minus one and the lower four height minus one: 0x11
            // gives 2x2, 0x01 gives 1x2, and the range is 1 to 16 each.
            width_ = (p[i + 2] >> 4) + 1;
            height_ = (p[i + 2] & 0x0F) + 1;
            return i + 3;
        }
        if (lead == GS && c == 'V') {
            if (!need(3)) return truncated();
            qsizetype end = i + 3;
            // These two cut forms carry one more byte, which has to be consumed here or it would
            // be rendered as text.
            if (p[i + 2] == 65 || p[i + 2] == 66) {
                if (!need(4)) return truncated();
                end = i + 4;
            }
            if (lineOpen_) endLine();
            put(QStringLiteral("======== cut ========"));
            doc_.cut = true;
            return end;
        }
        if (lead == GS && c == '(' ) {
            if (!need(5)) return truncated();
            // The length is sent low byte first and counts what follows the five header bytes: 4,
            // 0 means 4 bytes, so the whole command takes 9.
            const int length = p[i + 3] + 256 * p[i + 4];
            if (!need(5 + length)) return truncated();
            // The length test has to come before the read of p[i + 5]: with a length of 0 that
            // byte may lie past the end. A length of at least 2 also covers the function byte at
            // p[i + 6].
            if (p[i + 2] != 'k' || length < 2 || p[i + 5] != 49) {
                unknown(p, i, 5 + length);
            } else {
                qr(p[i + 6], QByteArray(reinterpret_cast<const char*>(p + i + 7), length - 2));
            }
            return i + 5 + length;
        }
        // A command without a known length is taken as two bytes; whatever follows is rendered as
        // ordinary input.
        unknown(p, i, 2);
        return i + 2;
    }

    void qr(unsigned char function, const QByteArray& args) {
        switch (function) {
            case 65:  // model
            case 67:  // module size
            case 69:  // error correction
                return;
            case 80:  // store
                // The first argument byte is a parameter, not payload. A later store replaces the
                // earlier data, and printing does not clear it.
                stored_ = args.mid(1);
                return;
            case 81:  // print
                if (!stored_) {
                    problem(QStringLiteral("QR print without stored data"));
                    return;
                }
                if (lineOpen_) endLine();
                {
                    QString payload;
                    // Payload bytes go through cp1252 whatever page_ is, so 0xEB reads as ë even
                    // when the text lines use cp858.
                    for (char ch : *stored_) payload += decodeByte(static_cast<unsigned char>(ch), CodePage::cp1252);
                    put(prefix() + QStringLiteral(" | [QR] ") + payload);
                }
                return;
            default:
                problem(QStringLiteral("unknown QR function %1").arg(function));
        }
    }

    void unknown(const unsigned char* p, qsizetype i, qsizetype length) {
        problem(QStringLiteral("unknown command %1").arg(hex(QByteArray(reinterpret_cast<const char*>(p + i), length))));
    }

    // The open line is closed first, so the report stands after the text that preceded it, and
    // later text starts a new line.
    void problem(const QString& what) {
        doc_.problems << what;
        if (lineOpen_) endLine();
        put(QStringLiteral("!! ") + what);
    }

    QString prefix() const {
        return QStringLiteral("%1 %2 %3x%4").arg(QChar(align_)).arg(bold_ ? QChar('B') : QChar('-')).arg(width_).arg(height_);
    }
    void startLine() {
        lineOpen_ = true;
        linePrefix_ = prefix();
    }
    void endLine() {
        // A line feed with no open line still prints: it opens an empty line under the current
        // modes and closes it at once.
        if (!lineOpen_) startLine();
        put(line_.isEmpty() ? linePrefix_ + QStringLiteral(" |") : linePrefix_ + QStringLiteral(" | ") + line_);
        line_.clear();
        lineOpen_ = false;
    }
    void put(const QString& l) { doc_.text += l + QLatin1Char('\n'); }

    CodePage page_;
    DecodedDocument doc_;
    char align_ = 'L';
    bool bold_ = false;
    int width_ = 1;
    int height_ = 1;
    int codeTable_ = 0;
    bool lineOpen_ = false;
    QString linePrefix_;
    QString line_;
    // Empty until a store command arrives, which keeps "nothing stored" distinct from a stored
    // payload of no bytes.
    std::optional<QByteArray> stored_;
};

// The index just after the first cut command at or after from, or -1. Walks whole
// commands so that a cut's bytes inside a QR payload or a parameter never count.
qsizetype endOfFirstCut(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b != ESC && b != GS) {
            ++i;
            continue;
        }
        // A lead byte at the very end may be the start of a cut, so the answer waits for more
        // input.
        if (i + 1 >= n) return -1;
        const unsigned char c = p[i + 1];
        if (b == ESC) {
            // These lengths mirror Renderer::command. A step past the end simply ends the loop
            // with -1, and the next call walks again from the start with more bytes.
            i += (c == 't' || c == 'a' || c == 'E' || c == 'd') ? 3 : 2;
        } else if (c == '!') {
            i += 3;
        } else if (c == 'V') {
            if (i + 2 >= n) return -1;
            const qsizetype end = (p[i + 2] == 65 || p[i + 2] == 66) ? i + 4 : i + 3;
            return end <= n ? end : -1;
        } else if (c == '(') {
            if (i + 4 >= n) return -1;
            i += 5 + p[i + 3] + 256 * p[i + 4];
        } else {
            i += 2;
        }
    }
    return -1;
}

}  // namespace

std::optional<CodePage> parseCodePage(const QString& name) {
    if (name == QLatin1String("cp1252")) return CodePage::cp1252;
    if (name == QLatin1String("cp858")) return CodePage::cp858;
    return std::nullopt;
}

// For cp1252, bytes from 0xA0 up equal their Unicode values, so only 0x80 to 0x9F need the table:
// 0x8A is entry 10, Š, and 0x81 is a 0 entry and becomes the replacement character. For cp858,
// 0xD5 is entry 85, the euro sign.
QChar decodeByte(unsigned char byte, CodePage page) {
    if (byte < 128) return QChar(byte);
    if (page == CodePage::cp858) return QChar(kCp858High[byte - 128]);
    if (byte >= 160) return QChar(byte);
    const char16_t c = kCp1252High[byte - 128];
    return c ? QChar(c) : QChar(QChar::ReplacementCharacter);
}

std::vector<DecodedDocument> EscPosDecoder::feed(const QByteArray& bytes) {
    pending_ += bytes;
    std::vector<DecodedDocument> done;
    // The buffer begins at a document boundary each time, so the search never starts inside a
    // command. One call may complete several documents or none.
    for (qsizetype end = endOfFirstCut(pending_); end > 0; end = endOfFirstCut(pending_)) {
        // A new Renderer per document keeps modes and stored QR data from leaking into the next
        // one.
        done.push_back(Renderer(page_).run(pending_.left(end)));
        pending_.remove(0, end);
    }
    return done;
}

std::optional<DecodedDocument> EscPosDecoder::finish() {
    if (pending_.isEmpty()) return std::nullopt;
    DecodedDocument doc = Renderer(page_).run(pending_);
    pending_.clear();
    return doc;
}

// A single Renderer covers the whole buffer, so unlike in feed, modes and stored QR data carry on
// past a cut inside it.
DecodedDocument decodeDocument(const QByteArray& bytes, CodePage page) { return Renderer(page).run(bytes); }

}  // namespace printer
