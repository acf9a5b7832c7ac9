#pragma once
// One ESC/POS document under construction for one printer: commands and text in the
// printer's single-byte code page, appended in call order. Every receipt, order slip,
// report and test page is built with it, so a document built on one till prints the
// same on any other.
//
// Text from outside (descriptions, notes, names, fiscal numbers) never reaches the
// printer as commands: text() and line() print control characters as blanks. Widths
// count one column per code point, which is one byte on the paper.
#include <QByteArray>
#include <QString>
#include <vector>

#include "features/printing/domain/printer_config.h"

namespace tolv {

inline constexpr qsizetype kMaxQrBytes = 65532;

enum class EscAlign { left = 0, center = 1 };

// The footer line every document ends with, before the cut.
inline const QString kReceiptFooter = QStringLiteral("Mundësuar nga TOLV POS");

class EscPosBuilder {
public:
    // Appends the start sequence ESC @, ESC t codeTable.
    EscPosBuilder(int lineWidth, PrinterCharset charset, int codeTable);
    // 48 characters a line when the paper is wider than 58 mm, else 32.
    static EscPosBuilder forPrinter(const PrinterConfig& printer);

    int lineWidth() const { return lineWidth_; }
    // The width that row and separator use: half the line width while text is wide.
    int effectiveWidth() const { return wide_ ? lineWidth_ / 2 : lineWidth_; }
    PrinterCharset charset() const { return charset_; }

    EscPosBuilder& text(const QString& s);
    EscPosBuilder& line(const QString& s = {});
    EscPosBuilder& align(EscAlign a);
    EscPosBuilder& bold(bool on);
    // Double width halves the width of rows and separators until the next size().
    EscPosBuilder& size(int width = 1, int height = 1);
    EscPosBuilder& feed(int lines);
    EscPosBuilder& separator(const QString& ch = QStringLiteral("-"));
    // The left text wrapped at its last blank that leaves room, the right text ending at
    // the last column.
    EscPosBuilder& row(const QString& left, const QString& right);
    // A QR code (model 2, module size 4, level M) of the text, then a line end. Data over
    // kMaxQrBytes (in cp1252) cannot be stored in the printer: std::invalid_argument.
    EscPosBuilder& qr(const QString& data);
    // Centred footer line in normal text, then left alignment.
    EscPosBuilder& footer();
    // Footer, feed 4, partial cut.
    EscPosBuilder& cut();

    QByteArray build() const { return bytes_; }

private:
    void appendCodePoints(const std::vector<char32_t>& cps);
    void lineEnd() { bytes_.append(char(10)); }

    int lineWidth_;
    PrinterCharset charset_;
    int codeTable_;
    bool wide_ = false;
    QByteArray bytes_;
};

// The text as bytes of the code page, one per code point; "?" for anything the code page
// (as this system maps it) lacks.
QByteArray encode(const QString& text, PrinterCharset charset = PrinterCharset::cp1252);

}  // namespace tolv
