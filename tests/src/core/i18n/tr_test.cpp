/*
 * Tests the text lookup tolv::tr, the AppLang codes and the Albanian table. The tr tests set the
 * process-wide language, pass an English text and compare the result, with and without arguments
 * for the numbered placeholders. The table tests walk the table itself, so a new entry is covered
 * without a new case; placeholdersOf serves them and has a test of its own.
 */
#include "core/i18n/tr.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>
#include <stdexcept>

#include "core/i18n/translations.h"

namespace tolv {
namespace {

// Restores the process-wide language after each test.
class TrTest : public ::testing::Test {
protected:
    void SetUp() override { saved_ = AppI18n::lang(); }
    void TearDown() override { AppI18n::setLang(saved_); }
    AppLang saved_;
};

// Offers nothing but toString(), which tr has to use to get the argument's text; the
// std::runtime_error case beside it expects the exception's message instead.
struct FakeRemoteError {
    QString toString() const { return QStringLiteral("[firebase_functions/unavailable] down"); }
};

TEST_F(TrTest, TranslatesByCurrentLanguage) {
    struct Case {
        AppLang lang;
        const char* english;
        const char* expected;
    };
    const Case cases[] = {
        {AppLang::sq, "Cancel", "Anulo"},
        {AppLang::en, "Cancel", "Cancel"},
        {AppLang::sq, "Incorrect PIN", "PIN i gabuar"},
        {AppLang::sq, "Letters ë ç €  (if they print wrong, try another pair)",
         "Shkronjat ë ç €  (nëse printohen gabim, provo një çift tjetër)"},
        // A text missing from the table stays English in Albanian too.
        {AppLang::sq, "Nothing like this is in the table", "Nothing like this is in the table"},
        // Keys are exact: other case or trailing space is another text.
        {AppLang::sq, "cancel", "cancel"},
        {AppLang::sq, "Cancel ", "Cancel "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.english);
        AppI18n::setLang(c.lang);
        // Both literals are decoded as UTF-8, since ë, ç and € take more than one byte each.
        EXPECT_EQ(tr(QString::fromUtf8(c.english)), QString::fromUtf8(c.expected));
    }
}

TEST_F(TrTest, FillsPlaceholdersInBothLanguages) {
    AppI18n::setLang(AppLang::sq);
    EXPECT_EQ(tr("Could not connect: {0}", FakeRemoteError{}),
              QString::fromUtf8("Lidhja dështoi: [firebase_functions/unavailable] down"));
    EXPECT_EQ(tr("Could not connect: {0}", std::runtime_error("socket closed")),
              QString::fromUtf8("Lidhja dështoi: socket closed"));
    // The Albanian sentence keeps both placeholders and fills them by index.
    EXPECT_EQ(tr("{0}× sold · {1}× already returned", 3, 1), QString::fromUtf8("3× shitur · 1× kthyer tashmë"));
    // Missing from the table: English with its placeholders filled.
    EXPECT_EQ(tr("Unknown {0} and {1}", "a", QStringLiteral("b")), QStringLiteral("Unknown a and b"));

    AppI18n::setLang(AppLang::en);
    // A placeholder without an argument stays as written, so {1} survives here. In the next case
    // the third argument, 9, has no placeholder and is dropped.
    EXPECT_EQ(tr("{0} of {1}", 2), QStringLiteral("2 of {1}"));
    EXPECT_EQ(tr("{0} of {1}", 2, 5, 9), QStringLiteral("2 of 5"));
    EXPECT_EQ(tr("Updating to version {0} in {1} s", "1.0.39", 10),
              QStringLiteral("Updating to version 1.0.39 in 10 s"));
    // Every occurrence of a placeholder is filled, not just the first.
    EXPECT_EQ(tr("Over by {0} and {0}", "x"), QStringLiteral("Over by x and x"));
    EXPECT_EQ(tr("Printer \"{0}\": {1}", "Bar", "timeout"), QStringLiteral("Printer \"Bar\": timeout"));
    // A list supplies arguments by position: its single entry fills {0}.
    EXPECT_EQ(tr("Refund: {0}", QStringList{QStringLiteral("12.50")}), QStringLiteral("Refund: 12.50"));
}

TEST_F(TrTest, ArgumentTextForms) {
    // Set before the table, because the tr calls run while it is being built.
    AppI18n::setLang(AppLang::en);
    struct Case {
        QString got;
        const char* expected;
    };
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so that case fails if integers
    // pass through floating point. Doubles print in short form: 3.0 gives "3" and 0.1 stays "0.1".
    const Case cases[] = {
        {tr("{0}", 2.5), "2.5"},
        {tr("{0}", 0.1), "0.1"},
        {tr("{0}", 3.0), "3"},
        {tr("{0}", -7), "-7"},
        {tr("{0}", qint64(9007199254740993)), "9007199254740993"},
        {tr("{0}", true), "true"},
        {tr("{0}", QVariant(42)), "42"},
        {tr("{0}", std::string("ç")), "ç"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, QString::fromUtf8(c.expected));
}

TEST_F(TrTest, ReplacementWorksOnTheResultOfTheStepBefore) {
    AppI18n::setLang(AppLang::en);
    // Argument 0 brings a "{1}" that step 1 then fills: replacement is sequential.
    EXPECT_EQ(tr("{0} / {1}", "{1}", "B"), QStringLiteral("B / B"));
}

TEST_F(TrTest, LanguageSwitchTakesEffectOnTheNextCall) {
    AppI18n::setLang(AppLang::en);
    EXPECT_EQ(tr("Sign out"), QStringLiteral("Sign out"));
    // The same key is asked for under each language, so a result kept from an earlier call would
    // show.
    AppI18n::setLang(AppLang::sq);
    EXPECT_EQ(tr("Sign out"), QStringLiteral("Dil"));
    AppI18n::setLang(AppLang::en);
    EXPECT_EQ(tr("Sign out"), QStringLiteral("Sign out"));
}

TEST(AppLangTest, CodesLabelsAndFallback) {
    EXPECT_EQ(AppLang(AppLang::en).code(), "en");
    EXPECT_EQ(AppLang(AppLang::sq).code(), "sq");
    EXPECT_EQ(AppLang(AppLang::sq).label(), "Shqip");
    EXPECT_EQ(AppLang(AppLang::en).label(), "English");
    EXPECT_EQ(AppLang(AppLang::sq).toString(), "AppLang.sq");
    EXPECT_EQ(AppLang::fromCode(QStringLiteral("sq")), AppLang::sq);
    // Codes match exactly, so wrong case or a trailing space falls back to en. A caller of
    // fromCode therefore cannot tell an unknown code from a stored "en"; tryFromCode returns no
    // value instead.
    for (const char* other : {"", "SQ", "de", "sq "}) EXPECT_EQ(AppLang::fromCode(QString(other)), AppLang::en) << other;
    EXPECT_EQ(AppLang::fromCode(std::nullopt), AppLang::en);
    EXPECT_FALSE(AppLang::tryFromCode(QStringLiteral("fr")).has_value());
}

// Returns a set, so order and repeats do not count: a translation may move a placeholder or use it
// twice. "{1} of {0} and {0}" gives {0} and {1}.
QSet<QString> placeholdersOf(const QString& text) {
    static const QRegularExpression re(QStringLiteral("\\{\\d+\\}"));
    QSet<QString> found;
    for (auto it = re.globalMatch(text); it.hasNext();) found.insert(it.next().captured());
    return found;
}

TEST(TranslationTable, EveryAlbanianTextHasTheSamePlaceholdersAsItsKey) {
    const auto& table = albanianTable();
    // With an empty table the loop would pass without checking anything.
    ASSERT_FALSE(table.isEmpty());
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_EQ(placeholdersOf(it.key()), placeholdersOf(it.value())) << it.value().toStdString();
    }
}

TEST(TranslationTable, KeysAreDistinctAndTextsFilledIn) {
    const QStringList keys = albanianTableKeys();
    // A key entered twice would merge into one entry in the set and in the table: with 10 listed
    // keys, one of them a repeat, both sizes would be 9.
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
    EXPECT_EQ(albanianTable().size(), keys.size());
    for (const QString& k : keys) {
        SCOPED_TRACE(k.toStdString());
        const QString sq = albanianTable().value(k);
        // Trimmed first, so a translation made of blanks alone counts as empty.
        EXPECT_FALSE(sq.trimmed().isEmpty());
        // Texts that are parts of a longer line keep their leading separator.
        EXPECT_EQ(k.startsWith(QStringLiteral(" · ")), sq.startsWith(QStringLiteral(" · ")));
        // No stray escape or encoding damage from the literals.
        EXPECT_FALSE(sq.contains(QChar::ReplacementCharacter));
        EXPECT_FALSE(sq.contains(QLatin1Char('\\')));
    }
}

// The placeholder check itself must notice a mismatch.
TEST(TranslationTable, PlaceholderComparisonSeesMissingAndExtraPlaceholders) {
    // The first pair lacks {1}; the second has the same number of placeholders but another index.
    // The last pair differs only in order and must compare equal.
    EXPECT_NE(placeholdersOf(QStringLiteral("{0} of {1}")), placeholdersOf(QStringLiteral("{0} nga")));
    EXPECT_NE(placeholdersOf(QStringLiteral("Table {0}")), placeholdersOf(QStringLiteral("Tavolina {1}")));
    EXPECT_EQ(placeholdersOf(QStringLiteral("{0}: {1}")), placeholdersOf(QStringLiteral("{1} — {0}")));
}

}  // namespace
}  // namespace tolv
