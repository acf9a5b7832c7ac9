#include "host/command_line.h"

#include <gtest/gtest.h>

using host::kMaxArgumentUnits;
using host::utf8ArgumentFromBytes;
using host::utf8FromUtf16;

namespace {

std::u16string repeat(char16_t c, int n) { return std::u16string(size_t(n), c); }

}  // namespace

TEST(Utf8FromUtf16, ConvertsCutsAndRejectsAsTheRulesSay) {
    struct Case {
        const char* name;
        std::u16string in;
        std::string out;
    };
    const std::u16string grin = u"\U0001F600";  // a surrogate pair
    const Case cases[] = {
        {"empty", u"", ""},
        {"ascii", u"--demo", "--demo"},
        {"two and three byte forms", u"Çaj në €", "\xC3\x87" "aj n\xC3\xAB \xE2\x82\xAC"},
        {"surrogate pair", u"a" + grin, "a\xF0\x9F\x98\x80"},
        {"lone high surrogate", u"ab\xD800" u"cd", ""},
        {"lone low surrogate", u"\xDC00", ""},
        {"high surrogate at the end", u"ok\xD83D", ""},
        {"swapped pair", u"\xDE00\xD83D", ""},
        {"exactly the limit", repeat(u'a', kMaxArgumentUnits), std::string(size_t(kMaxArgumentUnits), 'a')},
        {"40 000 units cut to the limit", repeat(u'b', 40000), std::string(size_t(kMaxArgumentUnits), 'b')},
        {"pair whole before the cut", repeat(u'c', kMaxArgumentUnits - 2) + grin + u"zz",
         std::string(size_t(kMaxArgumentUnits - 2), 'c') + "\xF0\x9F\x98\x80"},
        {"cut falls inside a pair", repeat(u'd', kMaxArgumentUnits - 1) + grin, ""},
        {"stops at the terminator", std::u16string(u"ab\0cd", 5), "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8FromUtf16(c.in.c_str()), c.out);
    }
    EXPECT_EQ(utf8FromUtf16(nullptr), "");
}

TEST(Utf8ArgumentFromBytes, AcceptsOnlyValidUtf8AndKeepsTheUnitLimit) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"ascii", "alpha", "alpha"},
        {"valid multibyte", "\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"stray continuation byte", "a\x80" "b", ""},
        {"invalid lead byte", "x\xFFy", ""},
        {"overlong slash", "\xC0\xAF", ""},
        {"overlong three-byte", "\xE0\x80\xAF", ""},
        {"encoded surrogate", "\xED\xA0\x80", ""},
        {"above U+10FFFF", "\xF4\x90\x80\x80", ""},
        {"truncated sequence", "ok\xE2\x82", ""},
        {"40 000 bytes cut to the limit", std::string(40000, 'q'), std::string(size_t(kMaxArgumentUnits), 'q')},
        // 32 766 ASCII units and a four-byte character: its pair straddles the cut.
        {"cut inside a pair", std::string(size_t(kMaxArgumentUnits - 1), 'r') + "\xF0\x9F\x98\x80", ""},
        // Units, not bytes, are counted: 20 000 two-byte characters fit.
        {"units not bytes", [] {
             std::string s;
             for (int i = 0; i < 20000; ++i) s += "\xC3\xA9";
             return s;
         }(),
         [] {
             std::string s;
             for (int i = 0; i < 20000; ++i) s += "\xC3\xA9";
             return s;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8ArgumentFromBytes(c.in), c.out);
    }
}

TEST(ForwardedArguments, KeepWhatQtLeftInOrderAndNeverTheProgramPath) {
    // Qt compacts argv in place, dropping the options it consumed; the survivors keep
    // their pointers, which is how they are told apart from equal-looking text.
    char program[] = "tolv_pos";
    char platformOpt[] = "-platform";
    char platformVal[] = "offscreen";
    char a[] = "alpha";
    char bad[] = "x\xFFy";
    char sameAsA[] = "alpha";
    std::vector<char*> before = {program, platformOpt, platformVal, a, bad, sameAsA};
    char* after[] = {program, a, bad, sameAsA, nullptr};

    EXPECT_EQ(host::survivingArgumentIndexes(before, after, 4), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(host::forwardedArguments(before, after, 4), (std::vector<std::string>{"alpha", "", "alpha"}));

    char* onlyProgram[] = {program, nullptr};
    EXPECT_TRUE(host::forwardedArguments({program}, onlyProgram, 1).empty());
    EXPECT_TRUE(host::forwardedArguments(before, onlyProgram, 1).empty());
}
