/*
 * Tests strict UTF-8 validation, the quoted escaped form of undecodable byte names, the bracketed
 * listing of leading values and the SHA-256 digest of "abc".
 */
#include <gtest/gtest.h>

#include "common/log.h"
#include "common/sha256.h"
#include "common/utf8.h"
#include "support/test_support.h"

namespace vyn {
namespace {

TEST(Utf8, StrictDecodingRejectsMalformedForms) {
    // Cases sit at the edges of the valid ranges: U+10FFFF and U+D7FF pass, while the next value
    // above the range and the first surrogate fail.
    const std::pair<std::string, bool> cases[] = {
        {"plain", true},
        {"\xe6\x97\xa5\xe6\x9c\xac", true},
        {"\xf0\x9f\x98\x80", true},          // U+1F600
        {"\xf4\x8f\xbf\xbf", true},          // U+10FFFF
        {"\xf4\x90\x80\x80", false},         // above U+10FFFF
        {"\xc0\xaf", false},                 // overlong "/"
        {"\xe0\x80\xaf", false},             // overlong
        {"\xed\xa0\x80", false},             // surrogate U+D800
        {"\xed\x9f\xbf", true},              // U+D7FF
        {"\x80", false},                     // lone continuation
        {"\xe6\x97", false},                 // cut short
        {"\xff", false},
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(is_valid_utf8(as_view(text)), valid) << text;
}

TEST(Utf8, EscapedTextFormOfUndecodableNames) {
    // Single quotes are the default and double quotes are used when the text holds a single quote
    // but no double one. With both present, the single quote is escaped, while control bytes,
    // backslash and 0x7F are written as escapes.
    const std::pair<std::string, std::string> cases[] = {
        {"a\xff", "b'a\\xff'"},
        {"it's\xff", "b\"it's\\xff\""},
        {"'\"\xff", "b'\\'\"\\xff'"},
        {"\t\n\r\\\x7f", "b'\\t\\n\\r\\\\\\x7f'"},
        {"", "b''"},
    };
    for (const auto& [raw, text] : cases) EXPECT_EQ(escaped_bytes_text(as_view(raw)), text);
}

TEST(Log, FirstValuesAreListedInBrackets) {
    const Bytes bytes = {104, 105};
    EXPECT_EQ(format_first(bytes), "[104, 105]");
    EXPECT_EQ(format_first(Bytes{}), "[]");
    // Only the first 20 of 30 values are listed, with no mark for the rest.
    EXPECT_EQ(format_first(Bytes(30, 7)), "[7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7]");
}

TEST(Sha256, KnownDigest) {
    const Digest d = sha256(as_view(std::string("abc")));
    EXPECT_EQ(Bytes(d.begin(), d.end()),
              test::hex("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

}  // namespace
}  // namespace vyn
