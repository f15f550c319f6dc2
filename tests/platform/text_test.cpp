#include "platform/text.h"

#include "common/shown_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::cp932_to_utf8;
using platform::member_output_path;
using platform::utf8_to_cp932;

struct round_trip_case {
  const char* what;
  std::string cp932;
  std::string utf8;
};

// Test names in listings show the case, not its bytes.
void PrintTo(const round_trip_case& c, std::ostream* os) { *os << c.what; }

class Cp932RoundTrip : public ::testing::TestWithParam<round_trip_case> {};

TEST_P(Cp932RoundTrip, ConvertsBothWays) {
  const auto& c = GetParam();
  EXPECT_EQ(cp932_to_utf8(c.cp932), c.utf8);
  auto back = utf8_to_cp932(c.utf8);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, c.cp932);
}

INSTANTIATE_TEST_SUITE_P(
    Text, Cp932RoundTrip,
    ::testing::Values(round_trip_case{"hyo", "\x95\x5C", "表"}, round_trip_case{"so", "\x83\x5C", "ソ"},
                      round_trip_case{"wave_dash", "\x81\x60", "～"}, round_trip_case{"roman_two", "\x87\x55", "Ⅱ"},
                      round_trip_case{"halfwidth_kana", "\xB1\xB2\xB3", "ｱｲｳ"},
                      round_trip_case{"ascii_backslash_tilde", "C:\\dir\\~x.txt", "C:\\dir\\~x.txt"},
                      round_trip_case{"mixed", "bgm\\\x95\x5C\x8E\xA6.ogg", "bgm\\表示.ogg"},
                      round_trip_case{"empty", "", ""}, round_trip_case{"percent", "100%", "100%25"},
                      // Invalid bytes: lone 0x80/0xA0/0xFF, a lead byte with a bad trail, a lead byte at the end.
                      round_trip_case{"invalid_single",
                                      "a\x80"
                                      "b\xA0"
                                      "c\xFF",
                                      "a%80b%A0c%FF"},
                      round_trip_case{"lead_with_bad_trail", "\x81/x", "%81/x"},
                      round_trip_case{"unassigned_pair", "\x85\x40", "%85@"},
                      round_trip_case{"dangling_lead", "ab\x95", "ab%95"},
                      round_trip_case{"escape_lookalike", "%81\x81", "%2581%81"}),
    [](const auto& info) { return std::string(info.param.what); });

// A converted name is valid UTF-8 without C1 controls whatever its bytes: shown on a
// terminal, only the bytes below 0x20 and 0x7F need escaping.
TEST(Cp932ToUtf8, MakesNoC1ControlAndNoInvalidUtf8) {
  auto check = [](const std::string& cp932) {
    const std::string utf8 = cp932_to_utf8(cp932);
    if (common::shown_text(utf8) != common::shown_control_bytes(utf8)) ADD_FAILURE() << common::shown_text(utf8);
  };
  for (int b = 0; b < 256; ++b) check(std::string(1, static_cast<char>(b)));
  for (int lead = 0x80; lead < 0x100; ++lead)
    for (int trail = 0; trail < 0x100; ++trail) check({static_cast<char>(lead), static_cast<char>(trail)});
}

TEST(MemberOutputPathLength, ShortensLongComponentsKeepingTheExtension) {
  std::string kanji;  // 表 120 times: 240 bytes of CP932, 360 of UTF-8
  for (int i = 0; i < 120; ++i) kanji += "\x95\x5C";
  struct row {
    std::string name;
    const char* ext;
  };
  for (const row& r :
       {row{kanji + ".bmp", ".bmp"}, row{"dir\\" + kanji, ""}, row{std::string(300, 'a') + ".ogg", ".ogg"}}) {
    bool shortened = false;
    auto p = member_output_path("/out", r.name, nullptr, &shortened);
    ASSERT_TRUE(p.has_value());
    EXPECT_TRUE(shortened);
    const std::string leaf = p->filename().native();
    EXPECT_LE(leaf.size(), 255u);
    EXPECT_EQ(leaf.substr(leaf.size() - std::strlen(r.ext)), r.ext);
    EXPECT_EQ(leaf[leaf.size() - std::strlen(r.ext) - 9], '~');
    EXPECT_TRUE(platform::utf8_to_cp932(leaf).has_value()) << "cut inside a character";
    // Two long names with one beginning stay apart.
    auto q = member_output_path("/out", "x" + r.name, nullptr, &shortened);
    ASSERT_TRUE(q.has_value());
    EXPECT_NE(q->filename(), p->filename());
  }
  bool shortened = true;
  EXPECT_TRUE(member_output_path("/out", std::string(255, 'a'), nullptr, &shortened).has_value());
  EXPECT_FALSE(shortened);
}

TEST(Cp932, Utf8WithoutCp932FormOrBrokenIsRefused) {
  EXPECT_FALSE(utf8_to_cp932("😀").has_value());
  EXPECT_FALSE(utf8_to_cp932("a\xC3").has_value());
  EXPECT_FALSE(utf8_to_cp932("\xFF").has_value());
}

TEST(Cp932, OneWayMappingsIntoCp932AreAccepted) {
  // WAVE DASH and MINUS SIGN have a CP932 code although that code reads back
  // as FULLWIDTH TILDE and FULLWIDTH HYPHEN-MINUS.
  EXPECT_EQ(utf8_to_cp932("〜−"), std::optional<std::string>("\x81\x60\x81\x7C"));
  EXPECT_EQ(cp932_to_utf8("\x81\x60\x81\x7C"), "～－");
}

TEST(Cp932, BarePercentTypedAsTextStays) {
  EXPECT_EQ(utf8_to_cp932("50% off"), std::optional<std::string>("50% off"));
  EXPECT_EQ(utf8_to_cp932("%"), std::optional<std::string>("%"));
  EXPECT_EQ(utf8_to_cp932("%4"), std::optional<std::string>("%4"));
  EXPECT_EQ(utf8_to_cp932("%fe"), std::optional<std::string>("\xFE"));
}

TEST(Cp932, LeadBytes) {
  int leads = 0;
  for (int b = 0; b < 256; ++b) leads += platform::is_cp932_lead_byte(static_cast<unsigned char>(b));
  EXPECT_EQ(leads, (0x9F - 0x81 + 1) + (0xFC - 0xE0 + 1));
  EXPECT_TRUE(platform::is_cp932_lead_byte(0x81));
  EXPECT_TRUE(platform::is_cp932_lead_byte(0xFC));
  EXPECT_FALSE(platform::is_cp932_lead_byte(0xA0));
  EXPECT_FALSE(platform::is_cp932_lead_byte(0xDF));
  EXPECT_FALSE(platform::is_cp932_lead_byte(0xFD));
}

TEST(Cp932, EveryByteStringSurvivesTheRoundTrip) {
  // Every lead byte with every following byte, plus every single byte.
  std::string all;
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      all += static_cast<char>(a);
      all += static_cast<char>(b);
      all += ' ';
    }
  }
  std::string utf8 = cp932_to_utf8(all);
  auto back = utf8_to_cp932(utf8);
  ASSERT_TRUE(back.has_value());
  // Characters that CP932 encodes twice come back in their preferred form,
  // so compare after one more trip instead of byte for byte.
  EXPECT_EQ(cp932_to_utf8(*back), utf8);
  EXPECT_EQ(back->size(), all.size());
}

TEST(Cp932, ConvertsOnManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::vector<int> ok(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&ok, t] {
      for (int i = 0; i < 500; ++i) {
        if (cp932_to_utf8("\x95\x5C\x8E\xA6%\x80") == "表示%25%80" &&
            utf8_to_cp932("表示%25%80") == std::optional<std::string>("\x95\x5C\x8E\xA6%\x80")) {
          ++ok[t];
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int n : ok) EXPECT_EQ(n, 500);
}

struct member_case {
  const char* what;
  std::string name;
  const char* expected;       // relative to the folder; nullptr when refused
  const char* why = nullptr;  // the reason of a refusal, where the case is about it
};

// Test names in listings show the case, not its bytes.
void PrintTo(const member_case& c, std::ostream* os) { *os << c.what; }

class MemberOutputPath : public ::testing::TestWithParam<member_case> {};

TEST_P(MemberOutputPath, MapsOrRefuses) {
  const auto& c = GetParam();
  const std::filesystem::path folder = "/out/dir";
  std::string why;
  auto p = member_output_path(folder, c.name, &why);
  if (c.expected == nullptr) {
    EXPECT_FALSE(p.has_value()) << *p;
    EXPECT_FALSE(why.empty());
    if (c.why) {
      EXPECT_EQ(why, c.why);
    }
  } else {
    ASSERT_TRUE(p.has_value()) << why;
    EXPECT_EQ(*p, folder / std::filesystem::path(c.expected));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Text, MemberOutputPath,
    ::testing::Values(
        member_case{"parent_first", "..\\x", nullptr}, member_case{"absolute_backslash", "\\x", nullptr},
        member_case{"absolute_slash", "/x", nullptr}, member_case{"unc", "\\\\server\\share\\x", nullptr},
        member_case{"drive", "C:x", nullptr}, member_case{"drive_lower_root", "d:\\x", nullptr},
        member_case{"parent_inside", "a\\..\\..\\x", nullptr}, member_case{"parent_last", "a/..", nullptr},
        member_case{"dot_dropped", "a\\.\\x", "a/x"}, member_case{"dot_first_dropped", ".\\x", "x"},
        member_case{"only_dots", ".\\.", nullptr}, member_case{"empty", "", nullptr},
        member_case{"empty_component", "a\\\\b", nullptr}, member_case{"trailing_separator", "a\\", nullptr},
        member_case{"nul", std::string("a\0b", 3), nullptr},
        // 0x81 0x2F is not a character, so the slash still separates.
        member_case{"bad_trail_slash", "\x81/..", nullptr}, member_case{"bgm", "bgm\\01.ogg", "bgm/01.ogg"},
        member_case{"slash", "se/a.wav", "se/a.wav"}, member_case{"hyoji", "\x95\x5C\x8E\xA6.txt", "表示.txt"},
        member_case{"so_in_folder", "\x83\x5C\x83\x74\x83\x67\\\x95\x5C.bmp", "ソフト/表.bmp"},
        member_case{"invalid_bytes_kept", "a\x80\\b%.txt", "a%80/b%25.txt"},
        member_case{"dots_in_name", "...\\..a", ".../..a"}, member_case{"colon_later", "a\\C:x", "a/C:x"},
        // No game names a file with a control character; a terminal would obey one.
        member_case{"escape_title",
                    "a\x1b]0;PWNED\x07"
                    "b.txt",
                    nullptr, "control character in name"},
        member_case{"line_break", "line1\nline2.txt", nullptr, "control character in name"},
        member_case{"carriage_return", "a\rb", nullptr, "control character in name"},
        member_case{"tab", "a\tb.txt", nullptr, "control character in name"},
        member_case{"del", "a\x7f.txt", nullptr, "control character in name"},
        member_case{"control_first", "\x01", nullptr, "control character in name"},
        member_case{"control_in_folder", "bg\x1b\\a.bmp", nullptr, "control character in name"},
        member_case{"control_after_japanese", "\x95\x5C\x1b[1m", nullptr, "control character in name"},
        // 0x81 0x1B is no character: the lead byte stands alone and the ESC is refused.
        member_case{"control_after_lead", "\x81\x1b[1m", nullptr, "control character in name"},
        // A name that leaves the folder is refused for that, whatever else it holds.
        member_case{"parent_and_escape", "..\\..\\esc\x1b[1m.txt", nullptr, "\".\" or \"..\" in name"},
        // Trail bytes 0x40 (@) and 0x7E (~) are the edges next to the refused range; 0x20 is no control.
        member_case{"trail_edges", "\x81\x40\x81\x7E", "　×"}, member_case{"space", "a b.txt", "a b.txt"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(MemberOutputPathFolder, WorksUnderRelativeAndTrailingSlashFolders) {
  EXPECT_EQ(member_output_path("out/", "a\\b"), std::optional<std::filesystem::path>("out/a/b"));
  EXPECT_EQ(member_output_path(".", "a"), std::optional<std::filesystem::path>("./a"));
  EXPECT_FALSE(member_output_path(".", "..").has_value());
}

}  // namespace
