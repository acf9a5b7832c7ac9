/*
 * Feeds hand-built byte sequences to the decoder and compares the rendered text, the problem list
 * and the document boundaries. Most tests go through decodeDocument, which renders one buffer at
 * once; the last drives an EscPosDecoder through feed and finish to check what it holds back
 * between reads. Command bytes are written as decimal numbers, so 27 and 29 are the two lead bytes
 * that open a command.
 */
#include "tools/printer/escpos_decoder.h"

#include <gtest/gtest.h>

namespace printer {
namespace {

QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) out.append(char(v));
    return out;
}

// Neither command here prints anything, so a document's text begins with its first printable byte
// or line feed.
const QByteArray kStart = bytes({27, 64, 27, 116, 16});
// The feed of 4 comes before the cut, which is why expected texts show four empty lines ahead of
// the cut marker.
const QByteArray kCut = bytes({27, 100, 4, 29, 86, 1});

TEST(EscPosDecoder, ShowsAlignmentEmphasisAndSizePerLine) {
    QByteArray doc = kStart;
    // Size byte 17 is 0x11: each half is 1 and means one more than its value, giving 2x2. The
    // later byte 1 sets only the lower half, giving 1x2.
    doc += bytes({27, 97, 1, 27, 69, 1, 29, 33, 17}) + "TITLE\n";
    doc += bytes({29, 33, 0, 27, 69, 0}) + "Shop\n";
    doc += bytes({27, 97, 0, 29, 33, 1}) + "tall\n" + bytes({29, 33, 0}) + "Kafe      1.00\n";
    doc += kCut;
    const DecodedDocument d = decodeDocument(doc);
    EXPECT_EQ(d.text,
              "C B 2x2 | TITLE\n"
              "C - 1x1 | Shop\n"
              "L - 1x2 | tall\n"
              "L - 1x1 | Kafe      1.00\n"
              "L - 1x1 |\nL - 1x1 |\nL - 1x1 |\nL - 1x1 |\n"
              "======== cut ========\n");
    EXPECT_TRUE(d.cut);
    EXPECT_TRUE(d.problems.isEmpty());
}

TEST(EscPosDecoder, DecodesBothCodePages) {
    EXPECT_EQ(decodeDocument(bytes({0x80, 0xEB, 0xC7, 0x8A}), CodePage::cp1252).text, "L - 1x1 | €ëÇŠ\n");
    EXPECT_EQ(decodeDocument(bytes({0xD5, 0x89, 0x80, 0xE1}), CodePage::cp858).text, "L - 1x1 | €ëÇß\n");
}

TEST(EscPosDecoder, ShowsTheQrPayloadOnAMarkedLine) {
    const QByteArray link = "https://verify.example/?iic=AB\xEB";
    // The length counts the three bytes 49, 80, 48 as well as the link: 31 + 3 = 34, sent low byte
    // first as 34, 0.
    const int k = int(link.size()) + 3;
    QByteArray doc = bytes({27, 97, 1, 29, 40, 107, 4, 0, 49, 65, 50, 0, 29, 40, 107, 3, 0, 49, 67, 4, 29, 40, 107,
                            3, 0, 49, 69, 49, 29, 40, 107, k % 256, k / 256, 49, 80, 48});
    doc += link + bytes({29, 40, 107, 3, 0, 49, 81, 48, 10});
    const DecodedDocument d = decodeDocument(doc, CodePage::cp858);
    // The payload is read in the Windows-1252 rule whatever the printer's code page.
    EXPECT_EQ(d.text, "C - 1x1 | [QR] https://verify.example/?iic=ABë\nC - 1x1 |\n");
    EXPECT_TRUE(d.problems.isEmpty());
}

TEST(EscPosDecoder, ReportsWhatItDoesNotKnow) {
    struct Case {
        QByteArray doc;
        QString problem;
    };
    // The last case announces 9 bytes but holds one, so everything from its lead byte to the end
    // is reported as truncated.
    const Case cases[] = {
        {bytes({'a', 27, 'z', 'b', 10}), "unknown command 1B 7A"},
        {bytes({29, 40, 108, 2, 0, 48, 65}), "unknown command 1D 28 6C 02 00 30 41"},
        {bytes({29, 40, 107, 3, 0, 49, 81, 48}), "QR print without stored data"},
        {bytes({'x', 9, 'y'}), "unknown control byte 09"},
        {bytes({'x', 29, 40, 107, 9, 0, 49}), "truncated command 1D 28 6B 09 00 31"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem.toStdString());
        const DecodedDocument d = decodeDocument(c.doc);
        ASSERT_EQ(d.problems, QStringList{c.problem});
        EXPECT_TRUE(d.text.contains("!! " + c.problem));
    }
    // Text after an unknown command still prints.
    EXPECT_TRUE(decodeDocument(bytes({'a', 27, 'z', 'b', 10})).text.contains("| b"));
}

TEST(EscPosDecoder, SplitsAStreamAtEachCut) {
    EscPosDecoder decoder;
    const QByteArray one = kStart + "one\n" + kCut;
    const QByteArray two = kStart + "two\n" + kCut;
    // A cut split across reads, and a cut byte pattern inside a QR payload, are no cut.
    const QByteArray qrWithCutBytes = bytes({29, 40, 107, 6, 0, 49, 80, 48, 29, 86, 1});
    // Holding back the final byte leaves the second cut without its parameter, so only the first
    // document may come out.
    std::vector<DecodedDocument> docs = decoder.feed(one + two.left(two.size() - 1));
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0].raw, one);
    docs = decoder.feed(two.right(1) + kStart + qrWithCutBytes + "tail\n");
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_TRUE(docs[0].text.contains("| two"));
    const auto rest = decoder.finish();
    ASSERT_TRUE(rest.has_value());
    EXPECT_FALSE(rest->cut);
    EXPECT_TRUE(rest->text.contains("| tail"));
    // The first finish emptied the buffer, so a second one has nothing to return.
    EXPECT_FALSE(decoder.finish().has_value());
}

}  // namespace
}  // namespace printer
