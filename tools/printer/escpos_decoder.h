#pragma once
// The virtual printer's decoder: ESC/POS bytes in, a readable text rendering out. Each
// printed line shows its alignment, emphasis and size before a bar; a QR code shows
// its payload on a marked line; commands it does not know are reported where they
// occur, never guessed at.
//
//   C B 2x2 | FATURË TATIMORE
//   L - 1x1 | Kafe ekspres                              120.00
//   C - 1x1 | [QR] https://verify.example/...
//   ======== cut ========
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace printer {

enum class CodePage { cp1252, cp858 };

// "cp1252" or "cp858"; none for anything else.
std::optional<CodePage> parseCodePage(const QString& name);
// The character a byte of the code page prints (the full code page, as a printer has it).
QChar decodeByte(unsigned char byte, CodePage page);

struct DecodedDocument {
    QByteArray raw;        // the bytes as received
    QString text;          // the rendering
    QStringList problems;  // unknown commands, truncated commands
    bool cut = false;      // ended by a cut (else by the end of the connection)
};

// Splits a stream of bytes into documents, one per cut.
class EscPosDecoder {
public:
    explicit EscPosDecoder(CodePage page = CodePage::cp1252) : page_(page) {}

    // The documents completed by these bytes (each ended by a cut).
    std::vector<DecodedDocument> feed(const QByteArray& bytes);
    // The rest at the end of the connection, when any byte is left.
    std::optional<DecodedDocument> finish();
    // Bytes received since the last completed document.
    qsizetype pendingSize() const { return pending_.size(); }

private:
    CodePage page_;
    QByteArray pending_;
};

// Decodes one whole document (or several, rendered one after the other).
DecodedDocument decodeDocument(const QByteArray& bytes, CodePage page = CodePage::cp1252);

}  // namespace printer
