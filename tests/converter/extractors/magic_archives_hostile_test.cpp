// Hostile archives with magic signatures: cut and scrambled indexes, index
// positions and name ranges outside the file, ranges that wrap 32 bits, names
// that leave the folder, unpacked sizes no stream can make. None may crash,
// hang, write outside the output folder or reserve more than the file allows.
#include "converter/extractors/magic_archives.h"
#include "converter/toolkit/lzss.h"
#include "current_ui_archive_fixture.h"
#include "tests/support/converter/hostile_variants.h"
#include "tests/support/converter/magic_archive_writers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace plain_archive_test {
namespace {

using test_support::archive_entry;

// Workers that show their boxes on the current ui.
using magic_hostile = current_ui_archive_test;

// Runs the extraction workers on damaged archives and checks the limits they must keep: a result
// of 0 or 1, bounded output sizes and nothing outside the output folder. A table joins each
// single-file format's sample builder to its worker, and one parameterised test takes its rows by
// index. The format split into .hed and .pac has its own test, because either half can be damaged.
// The remaining tests pin exact outcomes: a bad member is skipped while the others come out, but a
// bad index refuses the whole archive.
struct format {
  const char* label;
  const char* file;
  std::function<bytes()> sample;
  std::function<int(platform::ui&, const qm::command_args&)> run;
  std::size_t grows = 0;  // how much larger than the file an output may be
};

// Built on first use and then shared by reference. One name has a folder in it, so the workers
// also have to create directories from a damaged index.
const std::vector<archive_entry>& members() {
  static const std::vector<archive_entry> m = {
      {"a.ogg", pattern(40, 1)}, {"d\\b.bin", pattern(30, 2)}, {"c.bin", pattern(300, 3)}};
  return m;
}

// The order and number of rows matter: the parameterised test picks them by index, and its range
// has to cover them all.
const std::vector<format>& formats() {
  using namespace test_support;
  static const std::vector<format> f = {
      {"morapk", "a.dat",
       [] {
         // One stored and two packed members. 3000 equal bytes pack into far less, so an output
         // may rightly be larger than the archive; this row therefore sets grows, which is 0 in
         // the others.
         return morapk_pack({morapk_stored("a.bin", pattern(40, 1)), morapk_packed("d\\b.bin", bytes(3000, 7)),
                             morapk_packed("c.bin", pattern(300, 3))});
       },
       qm::extract_morapk_pack, qm::lzss_max_output(4096)},
      {"myk", "a.dat", [] { return cherrysoft_archive("MYK00", members()); }, qm::extract_cherrysoft_myk_archive},
      {"che", "a.dat", [] { return cherrysoft_archive("CHE00", members()); }, qm::extract_cherrysoft_che_archive},
      {"ykc", "a.dat", [] { return ykc_archive(members()); },
       [](platform::ui& ui, const qm::command_args& a) { return qm::extract_feng_ykc_archive(ui, a, 0, 0, 0); }},
      {"ykc_titles", "a.dat",
       [] {
         // Both names have titles in the YKC001 title rule, and this row passes 1 where the plain
         // ykc row passes 0.
         return ykc_archive({{"BGM\\m1.ogg", pattern(30)}, {"BGM\\op.ogg", pattern(9)}});
       },
       [](platform::ui& ui, const qm::command_args& a) { return qm::extract_feng_ykc_archive(ui, a, 1, 0, 0); }},
  };
  return f;
}

// The parameter is a position in formats(), not the format itself.
class hostile_magic : public magic_hostile, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(hostile_magic, truncated_and_scrambled_indexes) {
  const format& f = formats()[GetParam()];
  const bytes sample = f.sample();
  // Each variant is a damaged copy of the one valid sample and goes through the same worker into
  // the same output folder.
  for (const auto& v : test_support::hostile_variants(
           sample, {.cut_stride = 29, .scramble_from = 5, .fine_scrambles = 64, .scramble_stride = 7})) {
    auto input = write(f.file, v);
    const int r = f.run(ui_, {.input = input, .output = output()});
    // Both results are allowed, since damage may hit member data, which still extracts, or the
    // index, which may not.
    EXPECT_TRUE(r == 0 || r == 1);
    // Where members are stored as they are, no output can rightly exceed the archive; only a row
    // with grows set may go beyond it.
    for (const auto& [name, b] : outputs()) EXPECT_LE(b.size(), std::max(v.size(), f.grows)) << name;
  }
  expect_nothing_outside({f.file});
}

// The range excludes its end, giving 0 to 4, so a new row in formats() is not run until the 5 is
// raised. Labels become test names and may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(every_format, hostile_magic, ::testing::Range<std::size_t>(0, 5),
                         [](const auto& info) { return std::string(formats()[info.param].label); });

TEST_F(magic_hostile, cafe_cut_and_scrambled_hed) {
  const auto pair = test_support::ppac_archive(members());
  write("a.pac", pair.pac);
  // Entries start at 16, so the magic before them stays whole and each altered index must still
  // give 1. The XOR changes the byte whatever it was, and each round starts from a fresh copy, so
  // there is one wrong byte at a time.
  for (std::size_t at = 16; at < pair.hed.size(); ++at) {
    bytes hed = pair.hed;
    hed[at] ^= 0xA5;
    EXPECT_EQ(qm::extract_cafe_littlewish_pac(ui_, {.input = write("a.hed", hed), .output = output()}), 1);
    for (const auto& [name, b] : outputs()) EXPECT_LE(b.size(), 2 * pair.pac.size()) << name;
  }
  // The index stays as the loop above last wrote it, while the data file is shortened, from empty
  // upwards in steps of five bytes.
  for (std::size_t cut = 0; cut < pair.pac.size(); cut += 5) {
    write("a.pac", slice(pair.pac, 0, cut));
    const int r = qm::extract_cafe_littlewish_pac(ui_, {.input = dir_ / "a.hed", .output = output()});
    EXPECT_TRUE(r == 0 || r == 1);
  }
  expect_nothing_outside({"a.hed", "a.pac"});
}

// Names that leave the folder and ranges that wrap 32 bits are listed; the
// other members come out of the file's own bytes.
TEST_F(magic_hostile, hostile_entries_listed_and_skipped) {
  // Three names lead out of the folder: by a leading "..", by a leading separator, and by climbing
  // two levels after entering one. ok.bin stands between them, so the worker has to go on after a
  // refusal.
  const std::vector<archive_entry> hostile = {{"..\\up.bin", pattern(5, 1)},
                                              {"ok.bin", pattern(6, 2)},
                                              {"\\root.bin", pattern(3, 3)},
                                              {"a\\..\\..\\b.bin", pattern(4, 4)}};
  auto ykc = test_support::ykc_archive(hostile);
  ASSERT_EQ(qm::extract_feng_ykc_archive(ui_, {.input = write("a.dat", ykc), .output = output()}, 0, 0, 0), 1);
  EXPECT_EQ(outputs(), (file_map{{"ok.bin", pattern(6, 2)}}));
  expect_nothing_outside({"a.dat"});

  // ok.bin is expected from the second archive too, so the first one's copy must be gone.
  std::filesystem::remove_all(out_);
  std::filesystem::create_directories(out_);
  auto pack = test_support::morapk_pack(
      {test_support::morapk_stored("ok.bin", pattern(6, 2)), test_support::morapk_stored("wrap.bin", pattern(8, 5))});
  // wrap.bin: offset 0xFFFFFFF8, stored size 0x10.
  test_support::byte_writer w;
  for (auto b : pack) w.u8(b);
  // A 12-byte header and one 268-byte entry precede the second entry, at 280; its offset field
  // lies 256 bytes in, at 536, followed by the stored and unpacked sizes. 0xFFFFFFF8 + 0x10 is
  // 0x100000008, which in 32 bits is 8 and would look like a position inside the file.
  w.patch_le32(12 + 268 + 256, 0xFFFFFFF8);
  w.patch_le32(12 + 268 + 260, 0x10);
  w.patch_le32(12 + 268 + 264, 0x10);
  ui_.boxes.clear();
  ASSERT_EQ(qm::extract_morapk_pack(ui_, {.input = write("b.dat", w.take()), .output = output()}), 1);
  EXPECT_EQ(outputs(), (file_map{{"ok.bin", pattern(6, 2)}}));
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_NE(ui_.boxes[0].text.find("wrap.bin"), std::string::npos);
}

TEST_F(magic_hostile, index_positions_and_counts_outside_the_file) {
  struct damage_case {
    const char* label;
    bytes data;
    std::function<int(const std::filesystem::path&)> run;
  };
  auto myk = test_support::cherrysoft_archive("MYK00", members());
  bytes myk_p = myk;
  // Byte 13 is the highest of the four that hold P, so P becomes at least 0x80000000.
  myk_p[13] = 0x80;  // P far past the end
  bytes myk_count = myk;
  myk_count[8] = 0xFF;  // 0xFFFF entries: past the file and the table
  myk_count[9] = 0xFF;
  auto ykc = test_support::ykc_archive(members());
  bytes ykc_name = ykc;
  // Three entries of 20 bytes close the file, so the first begins 60 bytes before its end. Setting
  // the lowest and highest bytes of its position gives at least 0x7F0000F0.
  ykc_name[ykc.size() - 60] = 0xF0;  // first entry's name position
  ykc_name[ykc.size() - 57] = 0x7F;
  auto run_myk = [this](const std::filesystem::path& in) {
    return qm::extract_cherrysoft_myk_archive(ui_, {.input = in, .output = in.parent_path() / "out"});
  };
  auto run_ykc = [this](const std::filesystem::path& in) {
    return qm::extract_feng_ykc_archive(ui_, {.input = in, .output = in.parent_path() / "out"}, 1, 1, 0);
  };
  const damage_case cases[] = {
      {"myk index position", myk_p, run_myk},
      {"myk count", myk_count, run_myk},
      {"ykc name range", ykc_name, run_ykc},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ui_.boxes.clear();
    // Unlike a single bad name, a bad index stops the whole archive: result 0, one warning box and
    // no file at all.
    EXPECT_EQ(c.run(write("x.dat", c.data)), 0);
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_EQ(ui_.boxes[0].text, "ファイルに問題があります");
    EXPECT_EQ(ui_.boxes[0].flags, platform::mb_iconwarning);
    EXPECT_TRUE(outputs().empty());
  }
}

}  // namespace
}  // namespace plain_archive_test
