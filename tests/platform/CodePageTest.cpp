/*
 * Tests the platform code-page layer: conversion between UTF-8 and single-byte code pages in both
 * directions, the marks put in place of what cannot be converted, the choice of stored form for
 * texts, and the UTF-8 validity check. Each group of cases is a table fed to a gtest parameterised
 * suite, and each case type has a PrintTo overload so a failure is named by its label or text
 * rather than by raw bytes. Round-trip cases check FromUtf8 and ToUtf8 against the same pair, so
 * each pair must be exact in both directions. An unknown code page gives no value from
 * ConvertCodePage, while ToUtf8 and FromUtf8 then hand the input back unchanged.
 */
#include "CodePage.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

// The eighteen Polish letters with diacritics, nine lower case then nine upper case, shared by the
// IBM852 and Windows-1250 cases so both tables are checked against the same text.
const std::string kPolishLetters = "ąćęłńóśźżĄĆĘŁŃÓŚŹŻ";

// One text in UTF-8 and its byte form in the named code page; the pair has to convert both ways
// without loss.
struct CodePageCase {
    std::string CodePage;
    std::string Utf8;
    std::string Bytes;
};

// gtest finds this overload by argument-dependent lookup when it names a failing case; the byte
// form is left out because it is not printable text.
void PrintTo(const CodePageCase& c, std::ostream* os) {
    *os << c.CodePage << " \"" << c.Utf8 << "\"";
}

class CodePageRoundTrip : public testing::TestWithParam<CodePageCase> {};

// Both directions are checked against one pair, so a case passes only if the conversion is
// lossless and exact each way.
TEST_P(CodePageRoundTrip, EncodesAndDecodesExactly) {
    const CodePageCase& c = GetParam();
    EXPECT_EQ(platform::FromUtf8(c.Utf8, c.CodePage), c.Bytes);
    EXPECT_EQ(platform::ToUtf8(c.Bytes, c.CodePage), c.Utf8);
}

// Code page names appear in several spellings and in both cases ("IBM852" and "cp852",
// "WINDOWS-1250" and "windows-1250"), so lookup by name must accept each. ASCII passes through
// unchanged and the empty string gives the empty string. The embedded NUL is built with an
// explicit length of 3, because a plain literal would end the std::string at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Platform, CodePageRoundTrip,
    testing::Values(
        CodePageCase{"IBM852", kPolishLetters,
                     "\xA5\x86\xA9\x88\xE4\xA2\x98\xAB\xBE\xA4\x8F\xA8\x9D\xE3\xE0\x97\x8D\xBD"},
        CodePageCase{"cp852", "Zażółć gęślą jaźń", "Za\xBE\xA2\x88\x86 g\xA9\x98l\xA5 ja\xAB\xE4"},
        CodePageCase{"WINDOWS-1250", kPolishLetters,
                     "\xB9\xE6\xEA\xB3\xF1\xF3\x9C\x9F\xBF\xA5\xC6\xCA\xA3\xD1\xD3\x8C\x8F\xAF"},
        CodePageCase{"windows-1250", "Zażółć gęślą jaźń", "Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1"},
        CodePageCase{"CP437", "café", "caf\x82"},
        CodePageCase{"IBM852", "plain ASCII/name.txt", "plain ASCII/name.txt"},
        CodePageCase{"IBM852", std::string("a\0b", 3), std::string("a\0b", 3)},
        CodePageCase{"IBM852", "", ""}));

// "żółw " is 8 bytes in UTF-8 and 5 in the single-byte form, so 5000 repetitions give 40000 and
// 25000 bytes; the whole text must come out, not only a leading part of it.
TEST(CodePage, LongTextsConvertWhole) {
    std::string utf8, bytes;
    for (int i = 0; i < 5000; ++i) {
        utf8 += "żółw ";
        bytes += "\xBE\xA2\x88w ";
    }
    EXPECT_EQ(platform::FromUtf8(utf8, "IBM852"), bytes);
    EXPECT_EQ(platform::ToUtf8(bytes, "IBM852"), utf8);
}

// Label becomes the test name through the name generator below; From and To are the code page
// names passed to ConvertCodePage.
struct ReplacementCase {
    const char* Label;
    std::string From;
    std::string To;
    std::string Input;
    std::string Expected;
};

void PrintTo(const ReplacementCase& c, std::ostream* os) {
    *os << c.Label;
}

class CodePageReplacement : public testing::TestWithParam<ReplacementCase> {};

// Bad input must still produce a value: the conversion puts a mark in place of what it cannot
// convert and carries on rather than failing.
TEST_P(CodePageReplacement, ReplacesWhatCannotBeConvertedAndGoesOn) {
    const ReplacementCase& c = GetParam();
    std::optional<std::string> result = platform::ConvertCodePage(c.Input, c.From, c.To);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, c.Expected);
}

// Converting into UTF-8 marks a byte that has no mapping with U+FFFD (the three bytes EF BF BD),
// while converting into a single-byte page marks it with '?'. A character missing from the target
// is one mark, even a four-byte one, but the invalid overlong sequence gives two. In the CP437
// case the literal is split after "\xA2" because a hex escape would otherwise swallow the
// following 'd' as another hex digit. UTF-8 to UTF-8 is still checked and marked.
INSTANTIATE_TEST_SUITE_P(
    Platform, CodePageReplacement,
    testing::Values(
        ReplacementCase{"byte_undefined_in_windows_1250", "WINDOWS-1250", "UTF-8", "a\x81z",
                        "a\xEF\xBF\xBDz"},
        ReplacementCase{"stray_continuation_byte", "UTF-8", "IBM852", "a\x80z", "a?z"},
        ReplacementCase{"lead_byte_without_continuation", "UTF-8", "IBM852", "a\xC5z", "a?z"},
        ReplacementCase{"sequence_cut_off_at_the_end", "UTF-8", "IBM852", "ab\xE2\x82", "ab?"},
        ReplacementCase{"overlong_form", "UTF-8", "IBM852", "\xC0\xAFx", "??x"},
        ReplacementCase{"character_missing_in_target_is_one_mark", "UTF-8", "IBM852", "1€2", "1?2"},
        ReplacementCase{"polish_letter_missing_in_cp437", "UTF-8", "CP437", "łódź",
                        "?\xA2"
                        "d?"},
        ReplacementCase{"four_byte_character_is_one_mark", "UTF-8", "WINDOWS-1250", "a😀b", "a?b"},
        ReplacementCase{"invalid_utf8_to_utf8", "UTF-8", "UTF-8", "ok\xFFok", "ok\xEF\xBF\xBDok"}),
    [](const testing::TestParamInfo<ReplacementCase>& info) { return std::string(info.param.Label); });

// Text is the UTF-8 original; Stored is what ToAnsiOrUtf8 must produce for it.
struct StoredTextCase {
    const char* Label;
    std::string Text;
    std::string Stored;
};

class StoredText : public testing::TestWithParam<StoredTextCase> {};

// A text is stored in Windows-1250 only where it comes back exactly; otherwise it stays UTF-8.
TEST_P(StoredText, IsStoredInTheShortestFormThatReadsBack) {
    const StoredTextCase& c = GetParam();
    // Reading back needs no side flag: FromAnsiOrUtf8 must recover the text from the stored bytes
    // alone.
    EXPECT_EQ(platform::ToAnsiOrUtf8(c.Text), c.Stored);
    EXPECT_EQ(platform::FromAnsiOrUtf8(c.Stored), c.Text);
}

// The euro case shows that the whole Windows-1250 table is used, not only letters. One character
// outside the page keeps the whole text in UTF-8, the Polish letters included. In the last case
// the Windows-1250 bytes would read back as a different UTF-8 text, so the UTF-8 form is kept.
INSTANTIATE_TEST_SUITE_P(
    Platform, StoredText,
    testing::Values(StoredTextCase{"ascii", "Instalator 1.0", "Instalator 1.0"},
                    StoredTextCase{"empty", "", ""},
                    StoredTextCase{"polish", "Zażółć gęślą jaźń",
                                   "Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1"},
                    StoredTextCase{"euro_sign", "Cena 5 €", "Cena 5 \x80"},
                    StoredTextCase{"outside_windows_1250", "Привет, Łódź", "Привет, Łódź"},
                    // "PÓŁ" in Windows-1250 is "P\xD3\xA3", which reads as the UTF-8 letter U+04E3.
                    StoredTextCase{"ansi_form_that_looks_like_utf8", "PÓŁ", "PÓŁ"}),
    [](const testing::TestParamInfo<StoredTextCase>& info) { return std::string(info.param.Label); });

// Stored bytes that are not valid UTF-8 are read as Windows-1250, and a byte with no mapping there
// becomes U+FFFD instead of failing the whole text.
TEST(CodePage, AStoredByteThatWindows1250LeavesUndefinedIsMarked) {
    EXPECT_EQ(platform::FromAnsiOrUtf8("\xB3\x81"), "ł\xEF\xBF\xBD");
}

// ConvertCodePage reports an unknown name in either position as an empty optional, while ToUtf8
// and FromUtf8 fall back to returning their input.
TEST(CodePage, UnknownCodePage) {
    EXPECT_FALSE(platform::ConvertCodePage("abc", "NO-SUCH-CODEPAGE", "UTF-8").has_value());
    EXPECT_FALSE(platform::ConvertCodePage("abc", "UTF-8", "NO-SUCH-CODEPAGE").has_value());
    EXPECT_EQ(platform::ToUtf8("\xBE", "NO-SUCH-CODEPAGE"), "\xBE");
    EXPECT_EQ(platform::FromUtf8("ż", "NO-SUCH-CODEPAGE"), "ż");
}

// Valid tells whether IsValidUtf8 must accept Text; Label names the test.
struct Utf8Case {
    const char* Label;
    std::string Text;
    bool Valid;
};

void PrintTo(const Utf8Case& c, std::ostream* os) {
    *os << c.Label;
}

class Utf8Validity : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Validity, IsJudgedCorrectly) {
    EXPECT_EQ(platform::IsValidUtf8(GetParam().Text), GetParam().Valid);
}

// Accepted: the highest code point, four-byte sequences and an embedded NUL. Rejected: overlong
// forms at each length, a surrogate, a value above the highest code point, byte FF, stray
// continuation bytes and cut sequences. The last two cases are names in the byte forms of the
// round-trip tests, and they must be rejected so such bytes are not taken for UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Platform, Utf8Validity,
    testing::Values(
        Utf8Case{"empty", "", true}, Utf8Case{"ascii", "readme.txt", true},
        Utf8Case{"polish", "Zażółć gęślą jaźń", true}, Utf8Case{"four_bytes", "\xF0\x9F\x98\x80", true},
        Utf8Case{"highest_code_point", "\xF4\x8F\xBF\xBF", true},
        Utf8Case{"embedded_nul", std::string("a\0b", 3), true}, Utf8Case{"stray_continuation", "\x80", false},
        Utf8Case{"cut_two_byte", "a\xC5", false}, Utf8Case{"cut_three_byte", "\xE2\x82", false},
        Utf8Case{"overlong_two_byte", "\xC0\x80", false},
        Utf8Case{"overlong_three_byte", "\xE0\x80\x80", false},
        Utf8Case{"overlong_four_byte", "\xF0\x80\x80\x80", false},
        Utf8Case{"surrogate", "\xED\xA0\x80", false},
        Utf8Case{"above_highest_code_point", "\xF4\x90\x80\x80", false}, Utf8Case{"byte_ff", "\xFF", false},
        Utf8Case{"cp1250_name", "\xBF\xF3\xB3w", false}, Utf8Case{"cp852_name", "\xBE\xA2\x88w", false}),
    [](const testing::TestParamInfo<Utf8Case>& info) { return std::string(info.param.Label); });

} // namespace
