/*
 * Pins the exact printer bytes that EscPosBuilder produces. Calls on a builder append to one
 * buffer, and build() returns it with the start sequence in front, which body() strips so that
 * tests see only their own commands. The cases go from single commands through character encoding
 * and QR codes to the layout of rows, where width is counted in printed columns. The byte values
 * are ESC/POS commands, so a changed number means a different action on paper.
 */
#include "features/printing/domain/esc_pos_builder.h"

#include <gtest/gtest.h>

namespace tolv {
namespace {

// Takes int because byte values above 127 would be a narrowing error in a list of char.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) out.append(char(v));
    return out;
}

// The bytes a builder appended after its start sequence.
QByteArray body(const EscPosBuilder& b) { return b.build().mid(5); }

// Charset and code page keep their defaults, which give the 16 at the end of the start sequence.
PrinterConfig paper(int mm) {
    PrinterConfig p;
    p.id = QStringLiteral("p");
    p.paperWidthMm = mm;
    return p;
}

TEST(EscPosBuilder, StartSequenceAndWidthFollowThePrinter) {
    const EscPosBuilder wide = EscPosBuilder::forPrinter(paper(80));
    // ESC @ resets the printer and ESC t selects the code page: five bytes in all, the number that
    // body() skips.
    EXPECT_EQ(wide.build(), bytes({27, 64, 27, 116, 16}));
    EXPECT_EQ(wide.lineWidth(), 48);
    EXPECT_EQ(EscPosBuilder::forPrinter(paper(58)).lineWidth(), 32);
    // Paper widths other than 80 mm tested here, even an odd 40, get the narrow 32 columns.
    EXPECT_EQ(EscPosBuilder::forPrinter(paper(40)).lineWidth(), 32);
    // The code page is sent as a single byte, so 300 wraps to 300 - 256 = 44.
    EXPECT_EQ(EscPosBuilder(32, PrinterCharset::cp1252, 300).build(), bytes({27, 64, 27, 116, 44}));
}

TEST(EscPosBuilder, CommandsAppendTheirExactBytes) {
    EscPosBuilder b(32, PrinterCharset::cp1252, 16);
    b.align(EscAlign::center).align(EscAlign::left).bold(true).bold(false);
    // The size byte holds width - 1 in its upper half and height - 1 in its lower: 2 by 2 is 16 +
    // 1 = 17, 1 by 2 is 1, and size() returns to 0.
    b.size(2, 2).size(1, 2).size().feed(3).line(QStringLiteral("ab"));
    EXPECT_EQ(body(b), bytes({27, 97, 1, 27, 97, 0, 27, 69, 1, 27, 69, 0, 29, 33, 17, 29, 33, 1, 29, 33, 0, 27, 100,
                              3, 'a', 'b', 10}));
}

TEST(EscPosBuilder, CutEndsWithFooterFeedAndPartialCut) {
    EscPosBuilder b(32, PrinterCharset::cp1252, 16);
    b.cut();
    // Size and bold are reset first, so the footer looks the same whatever state the receipt ended
    // in. The feed of 4 lines then carries it past the blade before the cut.
    QByteArray expected = bytes({27, 97, 1, 29, 33, 0, 27, 69, 0});
    expected += encode(kReceiptFooter) + char(10);
    expected += bytes({27, 97, 0, 27, 100, 4, 29, 86, 1});
    EXPECT_EQ(body(b), expected);
    // The expected bytes above use the same encode(), so a wrongly encoded ë would go unnoticed
    // without this fixed value.
    EXPECT_TRUE(encode(kReceiptFooter).contains(char(0xEB)));  // the ë of "Mundësuar"
}

TEST(EscPosBuilder, CodePagesMapTheirSpecialCharacters) {
    struct Case {
        QString text;
        QByteArray cp1252;
        QByteArray cp858;
    };
    // A character that has no byte in the chosen mapping becomes one '?'. The emoji also gives
    // one, although it takes two UTF-16 units, and 0x81 has no character in cp1252.
    const Case cases[] = {
        {QStringLiteral("€"), bytes({0x80}), bytes({0xD5})},
        {QStringLiteral("ë"), bytes({0xEB}), bytes({0x89})},
        {QStringLiteral("Ë"), bytes({0xCB}), bytes({0xD3})},
        {QStringLiteral("ç"), bytes({0xE7}), bytes({0x87})},
        {QStringLiteral("Ç"), bytes({0xC7}), bytes({0x80})},
        {QStringLiteral("°"), bytes({0xB0}), bytes({0xF8})},
        {QStringLiteral("ß"), bytes({0xDF}), bytes({'?'})},
        {QStringLiteral("Š—™"), bytes({0x8A, 0x97, 0x99}), bytes({'?', '?', '?'})},
        {QString(QChar(0x81)), bytes({'?'}), bytes({'?'})},
        {QStringLiteral("\u00A0"), bytes({0xA0}), bytes({'?'})},
        {QStringLiteral("a😀b"), bytes({'a', '?', 'b'}), bytes({'a', '?', 'b'})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(encode(c.text), c.cp1252);
        EXPECT_EQ(encode(c.text, PrinterCharset::cp858), c.cp858);
        EXPECT_EQ(body(EscPosBuilder(32, PrinterCharset::cp858, 19).text(c.text)), c.cp858);
    }
}

TEST(EscPosBuilder, ControlCharactersInTextPrintAsBlanks) {
    EscPosBuilder b(32, PrinterCharset::cp1252, 16);
    // Left in place, ESC @ inside an item name would reset the printer and GS V would cut the
    // paper. Each control character becomes exactly one blank, so \x01 and \n together leave two
    // and the columns still add up.
    b.text(QStringLiteral("A\x1b@B\x1dV\x01\nC\tD"));
    EXPECT_EQ(body(b), QByteArray("A @B V  C D"));
    EscPosBuilder r(32, PrinterCharset::cp1252, 16);
    r.row(QStringLiteral("x\x1b"), QStringLiteral("\x1d!1"));
    EXPECT_EQ(body(r), QByteArray("x ") + QByteArray(27, ' ') + " !1\n");
}

TEST(EscPosBuilder, QrCodeCommandsCarryTheSizeBytes) {
    const QString link = QStringLiteral("https://e.example/ë0");  // 20 characters
    EscPosBuilder b(48, PrinterCharset::cp858, 19);
    b.qr(link);
    // Four commands set model, size and error correction and then store the data, and a fifth
    // prints it. The stored length counts three command bytes as well: 20 + 3 = 23.
    QByteArray expected = bytes({29, 40, 107, 4, 0, 49, 65, 50, 0, 29, 40, 107, 3, 0, 49, 67, 4, 29, 40, 107, 3, 0,
                                 49, 69, 49, 29, 40, 107, 23, 0, 49, 80, 48});
    expected += encode(link, PrinterCharset::cp1252);  // the ë as 0xEB even on a cp858 printer
    expected += bytes({29, 40, 107, 3, 0, 49, 81, 48, 10});
    EXPECT_EQ(body(b), expected);

    EscPosBuilder longer(48, PrinterCharset::cp1252, 16);
    longer.qr(QString(300, QLatin1Char('x')));
    // The first three commands take 9 + 8 + 8 = 25 bytes, so the store command starts there. 300 +
    // 3 = 303 is sent low byte first, as 47 and 1.
    EXPECT_EQ(body(longer).mid(25, 8), bytes({29, 40, 107, 303 % 256, 1, 49, 80, 48}));

    // The two length bytes hold at most 65,535, three of which the command takes.
    EscPosBuilder largest(48, PrinterCharset::cp1252, 16);
    largest.qr(QString(int(kMaxQrBytes), QLatin1Char('x')));
    EXPECT_EQ(body(largest).mid(25, 8), bytes({29, 40, 107, 255, 255, 49, 80, 48}));
    EscPosBuilder over(48, PrinterCharset::cp1252, 16);
    const QByteArray before = body(over);
    EXPECT_THROW(over.qr(QString(int(kMaxQrBytes) + 1, QLatin1Char('x'))), std::invalid_argument);
    EXPECT_EQ(body(over), before) << "nothing of a refused code is written";
}

TEST(EscPosBuilder, RowsPadWrapAndOverflow) {
    struct Case {
        const char* name;
        QString left;
        QString right;
        QList<QByteArray> lines;
    };
    const QString seventy(70, QLatin1Char('a'));
    const QString longWords = QStringLiteral("Pica margarita e madhe me djath shtesë");
    // The left text may use the width less the right text and one blank: 32 - 4 - 1 = 27 beside
    // "9.99". The right text goes on the last line. With 31 characters on the right nothing is
    // left over, so it moves to a line of its own, and a cut at a leading blank would only print
    // an empty line.
    const Case cases[] = {
        {"fits", QStringLiteral("Kafe ekspres"), QStringLiteral("120.00"),
         {QByteArray("Kafe ekspres").leftJustified(26, ' ') + "120.00"}},
        {"empty right wraps at 31", QString(40, QLatin1Char('b')), QString(),
         {QByteArray(31, 'b'), QByteArray(9, 'b').leftJustified(32, ' ')}},
        {"long right goes below", QStringLiteral("Left"), QString(31, QLatin1Char('r')),
         {"Left", " " + QByteArray(31, 'r')}},
        {"no blank cuts at the limit", seventy, QStringLiteral("9.99"),
         {QByteArray(27, 'a'), QByteArray(27, 'a'), QByteArray(16, 'a').leftJustified(28, ' ') + "9.99"}},
        {"only a leading blank is no cut point", QStringLiteral(" ") + QString(30, QLatin1Char('c')),
         QStringLiteral("1.00"),
         {" " + QByteArray(26, 'c'), QByteArray(4, 'c').leftJustified(28, ' ') + "1.00"}},
        {"cut at the last blank", longWords, QStringLiteral("12.50"),
         {"Pica margarita e madhe me", encode(QStringLiteral("djath shtesë")).leftJustified(27, ' ') + "12.50"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EscPosBuilder b(32, PrinterCharset::cp1252, 16);
        b.row(c.left, c.right);
        QByteArray expected;
        for (const QByteArray& l : c.lines) expected += l + '\n';
        EXPECT_EQ(body(b), expected);
        // One byte is one column here, so a longer line would be broken by the printer itself.
        for (const QByteArray& l : c.lines) EXPECT_LE(l.size(), 32);
    }
}

TEST(EscPosBuilder, WidthsCountCodePointsAndNeverSplitAPair) {
    // Each emoji is two UTF-16 units but one column and one byte on the paper.
    const QString emoji = QStringLiteral("😀");
    EscPosBuilder b(32, PrinterCharset::cp1252, 16);
    // 40 emoji at 27 to a line leave 13 for the second. Counting UTF-16 units would wrap too early
    // and could cut a pair into two '?'.
    b.row(emoji.repeated(40), QStringLiteral("1.00"));
    const QList<QByteArray> lines = body(b).split('\n');
    ASSERT_EQ(lines.size(), 3);  // two printed lines and the rest after the last line end
    EXPECT_EQ(lines[0], QByteArray(27, '?'));
    EXPECT_EQ(lines[1], QByteArray(13, '?').leftJustified(28, ' ') + "1.00");
    EscPosBuilder sep(32, PrinterCharset::cp1252, 16);
    sep.separator(QStringLiteral("ë"));
    EXPECT_EQ(body(sep), QByteArray(32, char(0xEB)) + '\n');
}

TEST(EscPosBuilder, WideTextHalvesRowsAndSeparators) {
    EscPosBuilder b(48, PrinterCharset::cp1252, 16);
    // Double width halves the 48 columns to 24, while double height alone leaves them at 48. The
    // row therefore has 20 columns beside "9.00".
    b.size(2, 2).separator();
    b.size(1, 2).separator(QStringLiteral("="));
    b.size(2, 1).row(QStringLiteral("TOTAL"), QStringLiteral("9.00"));
    const QByteArray out = body(b);
    EXPECT_TRUE(out.contains(QByteArray(24, '-') + '\n'));
    EXPECT_TRUE(out.contains(QByteArray(48, '=') + '\n'));
    EXPECT_TRUE(out.endsWith(QByteArray("TOTAL").leftJustified(20, ' ') + "9.00\n"));
}

TEST(EscPosBuilder, BuildCopiesAndTheBuilderKeepsGrowing) {
    EscPosBuilder b(32, PrinterCharset::cp1252, 16);
    const QByteArray first = b.line(QStringLiteral("a")).build();
    b.line(QStringLiteral("b"));
    // The later line adds 'b' and a line end to the builder and must leave the copy taken earlier
    // untouched.
    EXPECT_EQ(first.size() + 2, b.build().size());
    EXPECT_TRUE(b.build().startsWith(first));
}

}  // namespace
}  // namespace tolv
