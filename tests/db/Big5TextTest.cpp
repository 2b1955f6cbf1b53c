// Byte-exact Big5 helpers: cutting to a width in bytes and the conversion at the window's edge.
#include <gtest/gtest.h>

#include <string>

#include "platform/db/Big5Text.h"
#include "tests/support/TestDb.h"

namespace {

using testdb::Big5;

// True when every lead byte of `text` has its trail byte.
bool WholeCharacters(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (big5::IsLeadByte(static_cast<unsigned char>(text[i]))) {
            if (i + 1 >= text.size()) return false;
            ++i;
        }
    }
    return true;
}

struct CutCase {
    const char* what;
    std::string text;
    int width;
    std::string expected;
};

class CutToWidthTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutToWidthTest, CutsByWholeCharacters) {
    const CutCase& c = GetParam();
    const std::string cut = big5::CutToWidth(c.text, c.width);
    EXPECT_EQ(cut, c.expected) << c.what;
    EXPECT_LE(cut.size(), static_cast<size_t>(std::max(c.width, 0))) << c.what;
    EXPECT_TRUE(WholeCharacters(cut)) << c.what;
}

// 15 Chinese characters: 30 bytes.
const std::string kThirty = Big5("統一麥香紅茶大瓶裝家庭號特價品");

INSTANTIATE_TEST_SUITE_P(
    Cases, CutToWidthTest,
    ::testing::Values(
        CutCase{"30-byte Chinese name cut to 20", kThirty, 20, Big5("統一麥香紅茶大瓶裝家")},
        CutCase{"odd cut point drops the split character", kThirty, 19, Big5("統一麥香紅茶大瓶裝")},
        CutCase{"one ASCII byte shifts the pairs", "A" + kThirty, 20,
                "A" + Big5("統一麥香紅茶大瓶裝")},
        CutCase{"one ASCII byte, odd width", "A" + kThirty, 21, "A" + Big5("統一麥香紅茶大瓶裝家")},
        CutCase{"text that fits is unchanged", Big5("紅茶"), 10, Big5("紅茶")},
        CutCase{"exact fit", Big5("紅茶"), 4, Big5("紅茶")},
        CutCase{"width 1 before a double-byte character", Big5("紅茶"), 1, ""},
        CutCase{"ASCII cut anywhere", "ABCDEFGHIJKL", 10, "ABCDEFGHIJ"},
        CutCase{"zero width", "ABC", 0, ""},
        CutCase{"trail byte in the ASCII range", Big5("功能表") + "XYZ", 5, Big5("功能")},
        CutCase{"mixed code", "A01" + Big5("飲料") + "B", 6, "A01" + Big5("飲")}));

TEST(Big5Text, ToUtf8ConvertsCodePage950) {
    EXPECT_EQ(big5::ToUtf8(Big5("商品編號")), "商品編號");
    EXPECT_EQ(big5::ToUtf8("plain ASCII"), "plain ASCII");
    EXPECT_EQ(big5::ToUtf8(""), "");
    // "功" has the trail byte 0x5C ('\'), which must not be taken for a backslash.
    EXPECT_EQ(big5::ToUtf8(Big5("功能") + "\\x"), "功能\\x");
}

TEST(Big5Text, ToUtf8ReplacesMalformedBytesAndGoesOn) {
    const std::string replacement = "\xEF\xBF\xBD";
    const std::string tea = Big5("茶");
    struct Case {
        const char* what;
        std::string bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"lone lead byte at the end", "AB" + tea.substr(0, 1), "AB" + replacement},
        {"lead byte before ASCII", tea.substr(0, 1) + "!" + tea, replacement + "!茶"},
        {"0xFF", std::string("\xFF", 1) + tea, replacement + "茶"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(big5::ToUtf8(c.bytes), c.expected) << c.what;
    }
}

TEST(Big5Text, FromUtf8RoundTripsAndMarksWhatCodePage950Lacks) {
    EXPECT_EQ(big5::FromUtf8("分類代號錯誤..!"), Big5("分類代號錯誤..!"));
    EXPECT_EQ(big5::ToUtf8(big5::FromUtf8("類別名稱 ABC")), "類別名稱 ABC");
    // An emoji and a simplified-only character have no code page 950 form.
    EXPECT_EQ(big5::FromUtf8("A\xF0\x9F\x98\x80"
                             "B"),
              "A?B");
    EXPECT_EQ(big5::FromUtf8("茶这"), Big5("茶") + "?");  // the simplified 这 is not in Big5
    // Invalid UTF-8 does not stop the conversion.
    EXPECT_EQ(big5::FromUtf8(std::string("x\xC3", 2)), "x?");
}

}  // namespace
