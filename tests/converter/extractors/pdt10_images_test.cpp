// PDT10 decoding, the BMP it becomes, and the folder worker through its
// commands: token streams laid out by hand, pictures through the encoder, and
// hostile headers and data.
#include "converter/extractors/pdt10_images.h"

#include "common/ordered_ahead.h"
#include "converter/app/command_table.h"
#include "platform/headless_ui.h"
#include "tests/support/converter/pdt10_writer.h"
#include "tests/support/shared/address_space_limit.h"
#include "tests/support/shared/byte_writer.h"
#include "tests/support/shared/failing_ahead.h"
#include "tests/support/shared/scratch_folder.h"
#include "tests/support/shared/whole_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace pdt10_test {
namespace {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;
using test_support::expected_pdt10_bmp;
using test_support::pdt10_file;
using test_support::pdt10_token_writer;
using test_support::pdt_pixel;
using pixels = std::vector<pdt_pixel>;

pdt_pixel px(std::uint8_t v) { return {v, static_cast<std::uint8_t>(v ^ 0x5A), static_cast<std::uint8_t>(v + 0x80)}; }

template <class Lay>
bytes tokens(Lay&& lay) {
  pdt10_token_writer w;
  lay(w);
  return w.bytes();
}

// The BMP a PDT10 file becomes, read back; empty when none was written.
class pdt10_files : public test_support::scratch_test {
 protected:
  pdt10_files() : test_support::scratch_test("pdt10") {}
  bytes convert(const bytes& pdt, std::string* why = nullptr) {
    test_support::write_file(dir_ / "in.pdt", pdt);
    fs::remove(dir_ / "in.bmp");
    if (qm::convert_pdt10_to_bmp(dir_ / "in.pdt", dir_ / "in.bmp", why) != 0) {
      EXPECT_FALSE(fs::exists(dir_ / "in.bmp"));
      return {};
    }
    return test_support::read_file(dir_ / "in.bmp");
  }
};

// Literals, overlapping references, references across a row end, before the
// first pixel and 4096 back, pixels past the last.
TEST_F(pdt10_files, token_streams) {
  for (const auto& c : test_support::pdt10_token_cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(convert(pdt10_file(c.width, c.height, c.data)), expected_pdt10_bmp(c.width, c.height, c.expected));
  }
}

TEST_F(pdt10_files, pictures_of_several_widths_through_the_encoder) {
  for (std::uint32_t width : {1u, 3u, 256u, 4100u}) {
    SCOPED_TRACE(width);
    const std::uint32_t height = width == 1 ? 5 : 3;
    const pixels picture = test_support::pdt10_picture(width, height, width);
    const bytes bmp = convert(pdt10_file(width, height, test_support::pdt10_encode(picture)));
    EXPECT_EQ(bmp, expected_pdt10_bmp(width, height, picture));
    if (width == 256) {
      EXPECT_EQ(bytes(bmp.begin() + 18, bmp.begin() + 22), (bytes{0x00, 0x01, 0x00, 0x00}));
    }
  }
}

// References 16 and more back, of every length, in groups that end where the picture
// does or just short of it: what a reference writes past its own length never shows.
TEST_F(pdt10_files, far_references_up_to_the_last_pixel) {
  for (const unsigned distance : {16u, 17u, 40u}) {
    for (const unsigned tail : {0u, 1u, 7u}) {  // literals after the references
      SCOPED_TRACE(std::to_string(distance) + " back, " + std::to_string(tail) + " after");
      pixels expected;
      pdt10_token_writer w;
      for (unsigned i = 0; i < distance; ++i) {
        expected.push_back(px(static_cast<std::uint8_t>(i)));
        w.literal(expected.back());
      }
      for (unsigned round = 0; round < 3; ++round) {
        for (unsigned length = 1; length <= 16; ++length) {
          w.reference(distance, length);
          for (unsigned k = 0; k < length; ++k) expected.push_back(expected[expected.size() - distance]);
        }
      }
      for (unsigned i = 0; i < tail; ++i) {
        expected.push_back(px(static_cast<std::uint8_t>(200 + i)));
        w.literal(expected.back());
      }
      // One row: the picture ends at the last pixel the tokens make.
      const auto width = static_cast<std::uint32_t>(expected.size());
      EXPECT_EQ(convert(pdt10_file(width, 1, w.bytes())), expected_pdt10_bmp(width, 1, expected));
    }
  }
}

// The header and the row layout as bytes: bottom row first, each padded with zeros to 4 bytes.
TEST_F(pdt10_files, golden_bmp) {
  const bytes bmp = convert(pdt10_file(3, 2, tokens([](auto& w) {
                                         for (std::uint8_t v = 1; v <= 6; ++v) w.literal({v, v, v});
                                       })));
  const bytes golden = {
      'B',  'M',  78, 0, 0,    0,    0, 0, 0, 0, 54, 0, 0, 0,         // file header: size 78, offset 54
      40,   0,    0,  0, 3,    0,    0, 0, 2, 0, 0,  0, 1, 0, 24, 0,  // 40 bytes, 3 x 2, 1 plane, 24 bits
      0,    0,    0,  0, 0,    0,    0, 0,                            // no compression, image size 0
      0xB0, 0x36, 0,  0, 0xB0, 0x36, 0, 0,                            // 14000 pixels per metre
      0,    0,    0,  0, 0,    0,    0, 0,                            // colours used, important
      4,    4,    4,  5, 5,    5,    6, 6, 6, 0, 0,  0,               // bottom row
      1,    1,    1,  2, 2,    2,    3, 3, 3, 0, 0,  0,               // top row
  };
  EXPECT_EQ(bmp, golden);
}

TEST_F(pdt10_files, hostile_files_give_no_bmp) {
  const bytes two_pixels = tokens([](auto& w) {
    w.literal(px(1));
    w.literal(px(2));
  });
  bytes bad_magic = pdt10_file(2, 1, two_pixels);
  bad_magic[6] = 1;
  bad_magic[7] = 1;
  bytes short_file = pdt10_file(2, 1, two_pixels);
  short_file.resize(31);
  struct hostile_case {
    const char* what;
    bytes file;
    int status;
  };
  const hostile_case cases[] = {
      {"width 0", pdt10_file(0, 4, two_pixels), qm::pdt10_bad_header},
      {"height 0", pdt10_file(4, 0, two_pixels), qm::pdt10_bad_header},
      {"width x height = 2^32", pdt10_file(65536, 65536, two_pixels), qm::pdt10_bad_header},
      {"4G-wide BMP row", pdt10_file(0xFFFFFFFFu, 1, two_pixels), qm::pdt10_bad_header},
      {"more pixels than the data can make", pdt10_file(9, 8, bytes(8, 0)), qm::pdt10_bad_header},
      {"bytes 6 and 7 not zero", bad_magic, qm::pdt10_bad_header},
      {"31 bytes", short_file, qm::pdt10_bad_header},
      {"not PDT10 at all", bytes(64, 'x'), qm::pdt10_bad_header},
      {"cut after a flag byte", pdt10_file(3, 1, tokens([](auto& w) { w.flag_byte_only(0xFF); })), qm::pdt10_data_cut},
      {"cut mid-pixel", pdt10_file(3, 1, bytes{0x80, 1, 2}), qm::pdt10_data_cut},
      {"cut mid-word", pdt10_file(3, 1, bytes{0x80, 1, 2, 3, 0x10}), qm::pdt10_data_cut},
      {"cut before the last row", pdt10_file(2, 2, two_pixels), qm::pdt10_data_cut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    qm::bmp_image image;
    EXPECT_EQ(qm::decode_pdt10_image(c.file, image), c.status);
    EXPECT_EQ(image.pixels, nullptr);
    std::string why;
    EXPECT_TRUE(convert(c.file, &why).empty());
    EXPECT_FALSE(why.empty());
  }
}

TEST(pdt10_image, a_record_with_a_size_must_match_the_file) {
  const bytes file = pdt10_file(2, 1, tokens([](auto& w) {
                                  w.literal(px(1));
                                  w.literal(px(2));
                                }));
  struct record_case {
    std::uint32_t width, height;
    std::uint16_t bits;
    int status;
  };
  for (const auto& c :
       {record_case{2, 1, 24, qm::pdt10_ok}, record_case{3, 1, 24, qm::pdt10_size_mismatch},
        record_case{2, 1, 8, qm::pdt10_size_mismatch}, record_case{0, 1, 24, qm::pdt10_size_mismatch}}) {
    qm::bmp_image image;
    image.width = c.width;
    image.height = c.height;
    image.bits_per_pixel = c.bits;
    EXPECT_EQ(qm::decode_pdt10_image(file, image), c.status) << c.width << "x" << c.height << "x" << c.bits;
  }
}

TEST(pdt10_image, header_reads) {
  qm::pdt10_header h;
  EXPECT_EQ(qm::read_pdt10_header(h, pdt10_file(640, 480, {})), 0);
  EXPECT_EQ(h.width, 640u);
  EXPECT_EQ(h.height, 480u);
  EXPECT_EQ(qm::read_pdt10_header(h, fs::path("/nonexistent/x.pdt")), -1);
  EXPECT_EQ(qm::check_pdt10_file(bytes(40, 0)), -2);
}

// ---- The folder worker through its commands ----------------------------------

const int all_ids[] = {40029, 40030, 40031, 40032, 40033, 40041, 40048, 40066, 40067, 40087, 40199, 40240};

class pdt10_folder : public test_support::scratch_test {
 protected:
  pdt10_folder() : test_support::scratch_test("pdt10") {}
  void SetUp() override {
    test_support::scratch_test::SetUp();
    in_ = dir_ / "pdt";
    out_ = dir_ / "out";
    fs::create_directories(in_);
  }
  fs::path in_, out_;

  qm::command_result run(int id) {
    ui_ = platform::headless_ui();
    ui_.input_picks = {in_.string()};
    ui_.output_picks = {out_.string()};
    return qm::run_command(id, ui_);
  }
  void write_pdt(const std::string& name, std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
    const pixels p = test_support::pdt10_picture(w, h, seed);
    test_support::write_file(in_ / name, pdt10_file(w, h, test_support::pdt10_encode(p)));
    expected_[fs::path(name).stem().string() + ".bmp"] = expected_pdt10_bmp(w, h, p);
  }
  std::map<std::string, bytes> outputs() const {
    std::map<std::string, bytes> m;
    for (const auto& name : test_support::names_in(out_)) m[name] = test_support::read_file(out_ / name);
    return m;
  }
  std::map<std::string, bytes> expected_;
};

TEST_F(pdt10_folder, rows) {
  const auto& table = qm::standard_command_table();
  for (int id : all_ids) {
    SCOPED_TRACE(id);
    const qm::command_row* row = table.find(id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->input, qm::input_kind::folder);
    EXPECT_EQ(row->input_title, "変換対象ﾌｧｲﾙ(*.pdt)のある場所");
    EXPECT_EQ(row->output, qm::output_kind::folder);
    EXPECT_EQ(row->output_title, "展開後の保存先を指定");
  }
}

TEST_F(pdt10_folder, every_id_writes_the_same_bmps) {
  write_pdt("a.pdt", 40, 30, 1);
  write_pdt("b.PDT", 7, 3, 2);
  test_support::write_file(in_ / "notes.txt", bytes{1, 2, 3});
  for (int id : all_ids) {
    SCOPED_TRACE(id);
    fs::remove_all(out_);
    EXPECT_EQ(run(id), qm::command_result::success);
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_EQ(platform::headless_ui::box_line(ui_.boxes[0].caption, ui_.boxes[0].text),
              "[Quillmarch Tern] 処理を完了しました");
    EXPECT_EQ(outputs(), expected_);
  }
}

TEST_F(pdt10_folder, damaged_files_are_listed_and_the_run_fails) {
  write_pdt("good.pdt", 9, 4, 3);
  bytes bad = pdt10_file(2, 1, bytes{0xC0, 1, 2, 3, 4, 5, 6});
  bad[6] = 0x01;
  test_support::write_file(in_ / "bad.pdt", bad);
  bytes short_file = pdt10_file(2, 1, bytes{0xC0, 1, 2, 3, 4, 5, 6});
  short_file.resize(31);
  test_support::write_file(in_ / "short.pdt", short_file);
  EXPECT_EQ(run(40029), qm::command_result::ended);
  EXPECT_EQ(outputs(), expected_);
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_NE(ui_.boxes[0].text.find("bad.pdt"), std::string::npos);
  EXPECT_NE(ui_.boxes[0].text.find("short.pdt"), std::string::npos);
  EXPECT_EQ(ui_.boxes[0].text.find("good.pdt"), std::string::npos);
  EXPECT_EQ(ui_.boxes[0].text.find("処理を完了しました"), std::string::npos);
}

TEST_F(pdt10_folder, lower_case_name_wins_over_upper_case) {
  const pixels upper = test_support::pdt10_picture(5, 2, 1), lower = test_support::pdt10_picture(5, 2, 2);
  test_support::write_file(in_ / "x.PDT", pdt10_file(5, 2, test_support::pdt10_encode(upper)));
  test_support::write_file(in_ / "x.pdt", pdt10_file(5, 2, test_support::pdt10_encode(lower)));
  EXPECT_EQ(run(40030), qm::command_result::success);
  EXPECT_EQ(outputs(), (std::map<std::string, bytes>{{"x.bmp", expected_pdt10_bmp(5, 2, lower)}}));
}

// A file whose conversion ahead ran out of memory (as each thread's scratch, the size
// of a picture, makes it under a memory limit) is converted again in its turn: with
// threads the files and the box are those of one thread.
TEST_F(pdt10_folder, a_failure_ahead_changes_nothing) {
  for (std::uint32_t k = 0; k < 12; ++k) write_pdt("p" + std::to_string(10 + k) + ".pdt", 60 + k, 40, k + 1);
  bytes bad = pdt10_file(2, 1, bytes{0xC0, 1, 2, 3, 4, 5, 6});
  bad[6] = 0x01;
  test_support::write_file(in_ / "bad.pdt", bad);
  const auto boxes = [&] {
    std::vector<std::string> v;
    for (const auto& b : ui_.boxes) v.push_back(platform::headless_ui::box_line(b.caption, b.text));
    return v;
  };
  std::vector<std::string> one_thread;
  {
    test_support::failing_ahead none(0, false);
    EXPECT_EQ(run(40029), qm::command_result::ended);
    EXPECT_EQ(outputs(), expected_);
    one_thread = boxes();
    ASSERT_EQ(one_thread.size(), 1u);
    EXPECT_NE(one_thread[0].find("bad.pdt"), std::string::npos);
  }
  for (int threads : {1, 4}) {
    SCOPED_TRACE(std::to_string(threads) + " threads, every allocation ahead failing");
    test_support::failing_ahead failing(threads, true);
    fs::remove_all(out_);
    EXPECT_EQ(run(40029), qm::command_result::ended);
    EXPECT_EQ(outputs(), expected_);
    EXPECT_EQ(boxes(), one_thread);
  }
}

// The folder converted in a child whose address space may grow `extra` bytes past what
// it maps now, with `threads` working ahead: the box lines it showed, each ended by a
// NUL, or what went wrong.
std::string boxes_under_limit(const fs::path& in, const fs::path& out, const fs::path& lines, rlim_t extra,
                              int threads) {
  fs::remove_all(out);
  fs::remove(lines);
  const std::string ended = test_support::in_child_under_address_limit(extra, [&] {
    common::fixed_ahead_threads = threads;
    platform::headless_ui ui;
    ui.input_picks = {in.string()};
    ui.output_picks = {out.string()};
    qm::run_command(40029, ui);
    std::ofstream f(lines, std::ios::binary);
    for (const auto& box : ui.boxes) f << platform::headless_ui::box_line(box.caption, box.text) << '\0';
    f.close();
    return f ? 0 : 4;
  });
  if (!ended.empty()) return ended;
  const bytes b = test_support::read_file(lines);
  return std::string(b.begin(), b.end());
}

// Twelve pictures of 4000 x 4000 within 350 MB: one thread converts them all, and so do
// six working ahead, though each keeps a scratch the size of a picture. An address
// space limit does not hold under the address sanitizer: the row above shows the same
// with the failures injected.
TEST_F(pdt10_folder, an_address_space_limit_gives_the_same_files_with_threads) {
  if (test_support::address_sanitizer) GTEST_SKIP() << "the address sanitizer maps more than any limit allows";
  constexpr std::uint32_t side = 4000;
  const pixels p = test_support::pdt10_picture(side, side, 5);
  {
    const bytes pdt = pdt10_file(side, side, test_support::pdt10_encode(p));
    test_support::write_file(in_ / "p10.pdt", pdt);
    for (int k = 1; k < 12; ++k) fs::create_hard_link(in_ / "p10.pdt", in_ / ("p" + std::to_string(10 + k) + ".pdt"));
  }
  const bytes bmp = expected_pdt10_bmp(side, side, p);
  const fs::path lines = dir_ / "boxes";
  const rlim_t extra = rlim_t{344} << 20;
  const std::string one_thread = boxes_under_limit(in_, out_, lines, extra, 0);
  EXPECT_EQ(one_thread, std::string("[Quillmarch Tern] 処理を完了しました") + '\0');
  EXPECT_EQ(test_support::names_in(out_).size(), 12u);
  const std::string threads = boxes_under_limit(in_, out_, lines, extra, 6);
  EXPECT_EQ(threads, one_thread);
  const auto names = test_support::names_in(out_);
  EXPECT_EQ(names.size(), 12u);
  for (const auto& name : names) EXPECT_TRUE(test_support::read_file(out_ / name) == bmp) << name;
}

TEST_F(pdt10_folder, a_folder_without_pdt_files_ends_quietly) {
  test_support::write_file(in_ / "x.bmp", bytes{1});
  fs::create_directories(in_ / "sub.pdt");
  EXPECT_EQ(run(40029), qm::command_result::ended);
  EXPECT_TRUE(ui_.boxes.empty());
  EXPECT_TRUE(outputs().empty());
}

}  // namespace
}  // namespace pdt10_test
