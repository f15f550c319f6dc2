/*
 * Checks the parser for numbered message files and the table it fills. The parser works on raw
 * CP932 bytes from the read position of a file_data, and a successful parse replaces the texts
 * held before, while a failed one changes nothing. The highest number seen is kept apart from the
 * texts and outlasts both a new file and a clear. The final test takes the whole path, from a file
 * in the game folder through the serializer into the table.
 */
#include "runner/core/message_texts.h"

#include "runner/core/file_serializer.h"
#include "tests/support/runner/mkpack.h"
#include "tests/support/shared/scratch_folder.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <map>
#include <string>

namespace vespra {
namespace {

using namespace std::string_literals;
using texts = std::map<std::int32_t, std::string>;

bool parse(message_text_table& table, std::string_view bytes) {
  file_data f;
  f.assign_text(bytes);
  return table.parse(f);
}

// Every text of the numbers in want plus how many the table holds.
void expect_texts(const message_text_table& table, const texts& want, const std::string& what) {
  // The size is compared too, so an entry the parser should not have made is caught even though
  // only expected numbers are looked up.
  EXPECT_EQ(table.size(), want.size()) << what;
  for (const auto& [n, text] : want) EXPECT_EQ(table.text(n).str(), text) << what << " #" << n;
}

TEST(message_text_table, file_format) {
  struct row {
    std::string bytes;
    bool ok;
    texts want;
  };
  // One comma, or a run of blanks and line ends, is dropped after the number: "13, x" keeps the
  // blank and "8,,x" keeps the second comma. A line end closes an entry and is dropped, while a
  // ";" outside quotes closes it and stays in the text. \E in either case, or anything but a
  // digit, ends the reading with success; another backslash at the start of an entry is an error.
  // A number too large becomes INT32_MAX, and of two equal numbers the later text stays.
  const row rows[] = {
      {"", true, {}},
      {" \t\r\n", true, {}},
      {"12 \"hello\"\n", true, {{12, "\"hello\""}}},
      {"13, \"a;b\"; 14 \"c\"\n", true, {{13, " \"a;b\";"}, {14, "\"c\""}}},
      {"1 a\r\n2 b\r\n", true, {{1, "a"}, {2, "b"}}},
      {"1 a\n2 b\n", true, {{1, "a"}, {2, "b"}}},
      {"1 a\rb\r\n", true, {{1, "ab"}}},
      {"1 a;\r\n2 b;\n3 c", true, {{1, "a;"}, {2, "b;"}, {3, "c"}}},
      {"1 a;2 b", true, {{1, "a;"}, {2, "b"}}},
      {"1 a;\n\n2 b", true, {{1, "a;"}, {2, "b"}}},
      {"7 first\n7 second\n", true, {{7, "second"}}},
      {"1 a\n\\E\n2 b\n", true, {{1, "a"}}},
      {"1 a\n\\e", true, {{1, "a"}}},
      {"1 a\nx 2 b\n3 c\n", true, {{1, "a"}}},
      {"1 a\n\0 2 b\n"s, true, {{1, "a"}}},
      {"1 a\n-2 b\n", true, {{1, "a"}}},
      {"1 a\n\\x\n2 b\n", false, {}},
      {"1 a\n\\", false, {}},
      // After the number every blank and line end is skipped.
      {"5\n6 b\n", true, {{5, "6 b"}}},
      {"5", true, {{5, ""}}},
      {"5 \r\n ", true, {{5, ""}}},
      {"5,", true, {{5, ""}}},
      {"8,,x", true, {{8, ",x"}}},
      {"00009 x", true, {{9, "x"}}},
      {"99999999999 x", true, {{INT32_MAX, "x"}}},
      // A trail byte never counts as ";", a quote or a backslash: 0x95 0x5C is 表.
      {"1 \"\x95\x5C\";2 b", true, {{1, "\"\x95\x5C\";"}, {2, "b"}}},
      {"1 \x81;x\n2 b", true, {{1, "\x81;x"}, {2, "b"}}},
      {"1 \x81\"x;2 b", true, {{1, "\x81\"x;"}, {2, "b"}}},
      {"1 \x95\\\x95\\;2", true, {{1, "\x95\\\x95\\;"}, {2, ""}}},
      {"1 a\x95", true, {{1, "a\x95"}}},
      // Quoting decides only where ";" ends the entry.
      {"1 \"a\\\";b\";2 c", true, {{1, "\"a\\\";b\";"}, {2, "c"}}},
      {"1 \"\\#(\";\")x;\";2 y", true, {{1, "\"\\#(\";\")x;\";"}, {2, "y"}}},
      {"1 \"\\c(a;b)\";2 y", true, {{1, "\"\\c(a;b)\";"}, {2, "y"}}},
      {"1 \"\\C\";x\n2 y", true, {{1, "\"\\C\";x"}, {2, "y"}}},
      {"1 \"\\\x95\\\";2 y", true, {{1, "\"\\\x95\\\";"}, {2, "y"}}},
      {"1 \"open;\n2 y", true, {{1, "\"open;"}, {2, "y"}}},
  };
  for (const row& r : rows) {
    message_text_table table;
    EXPECT_EQ(parse(table, r.bytes), r.ok) << r.bytes;
    // Contents are compared only for rows that parse; the next test covers what a failure leaves
    // behind.
    if (r.ok) expect_texts(table, r.want, r.bytes);
  }
}

TEST(message_text_table, a_failed_parse_keeps_the_table_as_it_was) {
  message_text_table table;
  ASSERT_TRUE(parse(table, "1 first\n3 third\n"));
  table.set_file_name("a.txt");
  // Entries 2 and 900 are well formed and come before the bad one, yet neither may show
  // afterwards, nor may 900 raise the highest number. Results can be taken over only once the
  // whole input has been read.
  EXPECT_FALSE(parse(table, "2 other\n900 high\n\\?\n"));
  expect_texts(table, {{1, "first"}, {3, "third"}}, "after the failure");
  EXPECT_EQ(table.file_name().view(), "a.txt");
  EXPECT_EQ(table.highest_number(), 3);
}

TEST(message_text_table, the_highest_number_is_never_lowered) {
  message_text_table table;
  EXPECT_EQ(table.highest_number(), 0);
  // The count is the highest number plus one, since 0 counts too; an empty table therefore has 1.
  EXPECT_EQ(table.number_count(), 1);
  ASSERT_TRUE(parse(table, "50 a\n3 b\n"));
  EXPECT_EQ(table.highest_number(), 50);
  ASSERT_TRUE(parse(table, "4 c\n"));
  expect_texts(table, {{4, "c"}}, "second file");
  EXPECT_EQ(table.highest_number(), 50);
  EXPECT_EQ(table.number_count(), 51);

  table.set_file_name("b.txt");
  // Clearing drops the texts but keeps the file name and the highest number.
  table.clear();
  EXPECT_EQ(table.size(), 0u);
  EXPECT_EQ(table.text(4).view(), "");
  EXPECT_EQ(table.file_name().view(), "b.txt");
  EXPECT_EQ(table.highest_number(), 50);

  ASSERT_TRUE(parse(table, "2147483647 last\n"));
  // Adding one to 2147483647 would overflow, so the count stays at INT32_MAX.
  EXPECT_EQ(table.number_count(), INT32_MAX);
}

TEST(message_text_table, reading_starts_at_the_read_position) {
  message_text_table table;
  file_data f;
  f.assign_text("1 skipped\n2 read\n");
  // "1 skipped" and its line feed take ten bytes, so offset 10 is the start of the second entry.
  f.seek(10, 0);
  ASSERT_TRUE(table.parse(f));
  expect_texts(table, {{2, "read"}}, "from offset 10");
}

TEST(message_text_table, a_message_file_from_the_game_folder) {
  test_support::scratch_folder dir;
  const std::string body = "1, \"\x95\x5C\\n\";\r\n2 \"b\"\r\n\\E\r\n";
  test_support::write_unpack_folder(dir.path(), {{"MES\\\x95\x5C.TXT", body}});
  file_serializer files;
  files.base_dir = dir.path();
  files.add_game_sources();
  file_data f;
  // The file was written in upper case and is asked for in lower case with a backslash; the folder
  // lookup has to bridge both. The 0x5C inside the two-byte character is not a separator.
  ASSERT_TRUE(files.load_file_data(f, normalize_pack_key("mes\\\x95\x5C.txt"), area_game));
  message_text_table table;
  ASSERT_TRUE(table.parse(f));
  // The blank after the comma is kept, and the CR LF left over after ";" is skipped before the
  // next number.
  expect_texts(table, {{1, " \"\x95\x5C\\n\";"}, {2, "\"b\""}}, "game file");
}

}  // namespace
}  // namespace vespra
