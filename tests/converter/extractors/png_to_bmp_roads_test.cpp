// Every road that turns a PNG into a BMP tells why it could not, in the words and
// the place of that road's other failures: a picture too large for a BMP or for the
// converter, and one whose pixels find too little memory. The memory runs short
// through the allocation hook everywhere, and through a real address-space limit
// where no sanitizer maps the address space first.
#include "converter/app/command_table.h"
#include "converter/extractors/filepack_archives_format.h"
#include "converter/extractors/minori_format.h"
#include "converter/toolkit/allocation.h"
#include "tests/converter/extractors/plain_archive_fixture.h"
#include "tests/support/converter/command_rows.h"
#include "tests/support/converter/filepack_archive_writers.h"
#include "tests/support/converter/image_head_writers.h"
#include "tests/support/converter/minori_writers.h"
#include "tests/support/shared/address_space_limit.h"
#include "tests/support/shared/picture_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plain_archive_test {
namespace {

namespace fs = std::filesystem;

const std::string converted_not = "BMP に変換できなかったため、そのまま残しました";
const std::string kept_as_png = "BMP に変換できなかったため、PNG のまま残しました";

bytes as_bytes(const std::string& s) { return bytes(s.begin(), s.end()); }

// One road: its command, the input it makes of a PNG in a folder of its own, the name
// of the file the PNG stays as (none for the menu's tool, whose PNG is the user's own
// file), and the line that names a failure with its reason.
struct road {
  const char* name;
  int id;
  std::function<fs::path(const fs::path& folder, const std::string& png)> input;
  std::string kept;
  std::function<std::string(const std::string& reason)> line;
  // A picture that cannot be converted is a PNG written in another form, not a
  // failure, unless memory ran short.
  bool kept_is_a_change = false;
};

fs::path written(const fs::path& p, const bytes& b) {
  test_support::write_file(p, b);
  return p;
}

const std::vector<road>& roads() {
  static const std::vector<road> all = {
      {"the menu's PNG to BMP", 40099,
       [](const fs::path& folder, const std::string& png) { return written(folder / "a.png", as_bytes(png)); }, "",
       [](const std::string& reason) { return "a.bmp: " + reason; }},
      {"minori .paz", 217,
       [](const fs::path& folder, const std::string& png) {
         return written(folder / "bg.paz", test_support::minori_paz({{"a.png", as_bytes(png)}}));
       },
       "a.png", [](const std::string& reason) { return "a.png: " + converted_not + "（" + reason + "）"; }},
      {"minori .pak", 40126,
       [](const fs::path& folder, const std::string& png) {
         // The archive holds exactly its layout's count of entries.
         std::vector<test_support::minori_pak_entry> entries = {{"a.png", as_bytes(png)}};
         for (std::size_t i = 1; i < qm::minori_format::wind_sys.entries; ++i)
           entries.push_back({"e" + std::to_string(i), pattern(3, static_cast<std::uint32_t>(i))});
         return written(folder / "sys.pak", test_support::minori_pak(qm::minori_format::wind_sys, entries));
       },
       "a.png", [](const std::string& reason) { return "a.png: " + converted_not + "（" + reason + "）"; }},
      {"LibPack pictures", 40195,
       [](const fs::path& folder, const std::string& png) {
         return written(folder / "cg.lib",
                        test_support::lib_archive({{"cg\\a.pga", test_support::replaced_signature_png(as_bytes(png))}},
                                                  qm::filepack_archives_format::libpack_layout));
       },
       "a.png", [](const std::string& reason) { return "a.png: " + kept_as_png + "（" + reason + "）"; }, true},
      {"MGF tree", 40094,
       [](const fs::path& folder, const std::string& png) {
         test_support::write_file(folder / "x.mgf", test_support::mgf_from_png(png));
         return folder;
       },
       "x.png", [](const std::string& reason) { return "x.mgf: " + kept_as_png + "（" + reason + "）"; }},
  };
  return all;
}

class png_to_bmp_roads : public archive_test {
 protected:
  fs::path fresh_input_folder() {
    fs::remove_all(dir_ / "in");
    fs::remove_all(out_);
    fs::create_directories(dir_ / "in");
    fs::create_directories(out_);
    return dir_ / "in";
  }

  // No BMP or piece of one anywhere in the output, the PNG kept where the road keeps
  // it, and the input as it was.
  void expect_png_kept(const road& r, const std::string& png, const fs::path& input, const bytes& input_bytes) const {
    bool kept = false;
    for (const auto& [name, b] : outputs()) {
      EXPECT_EQ(name.find(".bmp"), std::string::npos) << name;
      EXPECT_EQ(name.find(".part-"), std::string::npos) << name;
      if (fs::path(name).filename() == r.kept) {
        kept = true;
        EXPECT_TRUE(b == as_bytes(png)) << name;
      }
    }
    EXPECT_EQ(kept, !r.kept.empty());
    if (fs::is_regular_file(input)) {
      EXPECT_TRUE(test_support::read_file(input) == input_bytes);
    }
  }
};

// The box that holds `line`, or nullopt.
std::optional<std::string> box_with(const std::vector<std::string>& boxes, const std::string& line) {
  for (const std::string& b : boxes)
    if (b.find(line) != std::string::npos) return b;
  return std::nullopt;
}

TEST_F(png_to_bmp_roads, each_road_names_the_reason_a_picture_was_not_converted) {
  struct reason {
    const char* name;
    std::string png;
    std::string text;
    bool memory;
  };
  const reason reasons[] = {
      // The 333 x 211 picture's rows, 1,000 bytes each, are refused below.
      {"no memory", test_support::make_png({.width = 333, .height = 211}), "メモリが足りません", true},
      // 3,000,000 bytes a row: past 4 GB at 1,432 rows. Refused on its head alone.
      {"BMP past 4 GB", test_support::png_head({.width = 1'000'000, .height = 1'432}),
       "4GB を越えるため BMP ファイルにできません", false},
      {"pixels past 1 GB", test_support::png_head({.width = 20'000, .height = 20'000}),
       "画像が大きすぎるため BMP ファイルにできません", false},
  };
  const qm::scoped_allocation_hook refuse([](std::size_t bytes) { return bytes != 211'000; });
  for (const road& r : roads())
    for (const reason& why : reasons) {
      SCOPED_TRACE(std::string(r.name) + ", " + why.name);
      const fs::path input = r.input(fresh_input_folder(), why.png);
      const bytes input_bytes = fs::is_regular_file(input) ? test_support::read_file(input) : bytes{};
      ui_ = platform::headless_ui{};
      ui_.always = platform::id_yes;
      const qm::command_result result = test_support::run_with_picks(ui_, r.id, input, out_);
      const bool change = r.kept_is_a_change && !why.memory;
      EXPECT_EQ(result, change ? qm::command_result::success : qm::command_result::ended);
      const auto box = box_with(box_texts(), r.line(why.text));
      ASSERT_TRUE(box) << ::testing::PrintToString(box_texts());
      EXPECT_EQ(box->rfind(change ? "次のファイルは次のように書き出しました" : "次のファイルは書き出せませんでした", 0),
                0u)
          << *box;
      expect_png_kept(r, why.png, input, input_bytes);
    }
}

// The picture: 18,900 x 18,900 in about 1 MB, whose 1.07 GB of BMP rows a
// process limited to some 500 MB more than it maps cannot have. The menu's tool and
// the .paz road say that memory ran short, and keep the PNG.
TEST_F(png_to_bmp_roads, an_address_space_limit_says_memory_ran_short) {
  if (test_support::address_sanitizer) GTEST_SKIP() << "the address sanitizer maps more than any limit allows";
  const std::string png = test_support::flat_png(18'900, 18'900, {0x30, 0x90, 0xC0});
  ASSERT_LT(png.size(), std::size_t{2} << 20);
  const fs::path result_file = dir_ / "result";
  for (const road& r : roads()) {
    if (r.id != 40099 && r.id != 217) continue;
    SCOPED_TRACE(r.name);
    const fs::path input = r.input(fresh_input_folder(), png);
    const bytes input_bytes = test_support::read_file(input);
    fs::remove(result_file);
    // The result, then each box's text, each ended by a NUL.
    const std::string ended = test_support::in_child_under_address_limit(rlim_t{512} << 20, [&] {
      platform::headless_ui ui;
      const qm::command_result result = test_support::run_with_picks(ui, r.id, input, out_);
      std::ofstream f(result_file, std::ios::binary);
      f << static_cast<int>(result) << '\0';
      for (const auto& box : ui.boxes) f << box.text << '\0';
      f.close();
      return f ? 0 : 4;
    });
    ASSERT_EQ(ended, "");
    const bytes b = test_support::read_file(result_file);
    std::vector<std::string> fields;
    for (std::size_t at = 0, end; at < b.size(); at = end + 1) {
      end = std::find(b.begin() + static_cast<std::ptrdiff_t>(at), b.end(), 0) - b.begin();
      fields.emplace_back(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(end));
    }
    ASSERT_FALSE(fields.empty());
    EXPECT_EQ(fields[0], std::to_string(static_cast<int>(qm::command_result::ended)));
    const std::vector<std::string> boxes(fields.begin() + 1, fields.end());
    const auto box = box_with(boxes, r.line("メモリが足りません"));
    ASSERT_TRUE(box) << ::testing::PrintToString(boxes);
    EXPECT_EQ(box->rfind("次のファイルは書き出せませんでした", 0), 0u) << *box;
    expect_png_kept(r, png, input, input_bytes);
  }
}

}  // namespace
}  // namespace plain_archive_test
