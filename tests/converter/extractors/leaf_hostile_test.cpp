// Hostile packages and members for the うたわれるもの extractor: counts far
// too large, ranges past the end or past 4 GiB, names without their NUL or
// leading out of the folder, picture sizes that wrap, truncations. None may
// crash, hang or write outside the output folder (the sanitizers watch).
#include "converter/extractors/leaf_package.h"
#include "converter/extractors/leaf_package_format.h"
#include "plain_archive_fixture.h"
#include "tests/support/converter/leaf_writers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plain_archive_test {
namespace {

using test_support::archive_entry;
using test_support::byte_vector;

struct hostile_case {
  std::string name;
  std::string keyword;
  byte_vector package;
  int result;
  std::vector<std::string> written;  // names under out/, when checked
};

byte_vector package(const std::vector<archive_entry>& members, std::uint32_t base) {
  return test_support::leaf_package(members, base);
}

// Entry i of a package: its size at +24, its offset at +28.
void patch_entry(byte_vector& p, std::size_t i, std::uint32_t size, std::uint32_t offset) {
  const std::size_t at = 4 + 32 * i + 24;
  for (int k = 0; k < 4; ++k) {
    p[at + k] = static_cast<std::uint8_t>(size >> (8 * k));
    p[at + 4 + k] = static_cast<std::uint8_t>(offset >> (8 * k));
  }
}

byte_vector truncated(byte_vector b, std::size_t n) {
  b.resize(n);
  return b;
}

byte_vector raw_member(std::uint32_t w, std::uint32_t h, std::size_t total) {
  test_support::byte_writer m;
  m.le32(w).le32(h).fill(total - 8, 0x11);
  return m.take();
}

std::vector<hostile_case> cases() {
  std::vector<hostile_case> v;
  const byte_vector image = test_support::leaf_plain_image(1, 1, {0x00112233});
  const byte_vector demo = package({{"a.px", image}, {"b.dat", pattern(10)}}, 3108);

  {
    auto p = demo;
    p[2] = p[3] = 0xFF;  // 65535 entries in a file that holds two
    v.push_back({"count 65535", "uta_de", p, 1, {}});
  }
  {
    auto p = demo;
    patch_entry(p, 1, 1000, 0);  // runs past the end: cut there
    v.push_back({"range past the end", "uta_de", p, 1, {"a.BMP", "b.dat"}});
  }
  {
    auto p = demo;
    patch_entry(p, 1, 10, 0xFFFFFFF0);  // base + offset past 4 GiB
    v.push_back({"offset past 4 GiB", "uta_de", p, 1, {"a.BMP"}});
  }
  {
    auto p = demo;
    patch_entry(p, 1, 0xFFFFFFFF, 0xFFFFFFFF);
    v.push_back({"size and offset all ones", "uta_de", p, 1, {"a.BMP"}});
  }
  v.push_back(
      {"name without NUL", "uta_de", package({{std::string(30, 'N'), pattern(5)}}, 3108), 1, {std::string(24, 'N')}});
  v.push_back(
      {"names out of the folder",
       "uta_de",
       package({{"..\\x.px", image}, {"../y.px", image}, {"/abs.px", image}, {"C:z.px", image}, {"ok.px", image}},
               3108),
       1,
       {"ok.BMP"}});
  v.push_back({"egbg names out of the folder",
               "uta_eg",
               package({{"..\\..\\xx", raw_member(1, 1, 32 + 1024 + 1)}, {"..xx", pattern(3)}}, 7076),
               1,
               {}});
  {
    // Raw pictures whose w x h wraps in 32 bits or overflows the BMP sizes: kept as stored.
    std::vector<archive_entry> m;
    m.push_back({"wrap.px", raw_member(0x10000, 0x10000, 32 + 1024 + 16)});
    m.push_back({"ones.px", raw_member(0xFFFFFFFF, 0xFFFFFFFF, 64)});
    m.push_back({"zero.px", raw_member(0, 5, 2000)});
    m.push_back({"big.px", raw_member(0x7FFFFFFF, 3, 2000)});
    v.push_back(
        {"map raw sizes that wrap", "uta_mp", package(m, 5444), 1, {"big.BMP", "ones.BMP", "wrap.BMP", "zero.BMP"}});
  }
  {
    test_support::byte_writer pix;
    pix.le32(0x40000000).le32(4).fill(24);
    pix.fill(500'001, 1);
    v.push_back({"egbg 32-bit size that wraps", "uta_eg", package({{"big01", pix.take()}}, 7076), 1, {"bigBMP"}});
  }
  {
    // Image members that claim huge canvases or reuse one part over and over.
    auto runs = test_support::leaf_runs_part(0x7FFFFFFF, 0x7FFFFFFF, 0, 0, {});
    // Every offset of a layered image points at one part: drawn 5000 times over, and ended.
    test_support::byte_writer layered;
    layered.bytes(test_support::leaf_part_header(5000, 0, 0, 0, 0x40, 32));
    for (int i = 0; i < 5000; ++i) layered.le32(0);
    layered.bytes(test_support::leaf_runs_part(100, 100, 0, 0, {}));
    // 3000-column tiles, two a band: a canvas over the cap, refused before it is made.
    const std::vector<byte_vector> tiles(64, test_support::leaf_runs_part(3000, 3000, 0, 0, {}));
    auto tiled = test_support::leaf_container(0x80, tiles);
    v.push_back({"huge or repeated image parts",
                 "uta_ch",
                 package({{"runs.px", runs}, {"layered.px", layered.take()}, {"tiled.px", tiled}}, 5348),
                 1,
                 {"layered.BMP", "runs.BMP", "tiled.BMP"}});
  }
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{4}, std::size_t{35},
                        std::size_t{68}, std::size_t{3108}, demo.size() - 1}) {
    v.push_back({"demo.a cut at " + std::to_string(n), "uta_de", truncated(demo, n), n < 4 ? 0 : 1, {}});
  }
  const byte_vector se =
      package({{"a.wav", test_support::leaf_se_member(1, 2, 8000, 16, 16000, 4, {1, 2, 3, 4})}}, 8164);
  for (std::size_t n : {std::size_t{2}, std::size_t{100}, std::size_t{8164}, se.size() - 3})
    v.push_back({"se.a cut at " + std::to_string(n), "uta_se", truncated(se, n), n < 4 ? 0 : 1, {}});
  return v;
}

class leaf_hostile : public archive_test {};

TEST_F(leaf_hostile, packages_never_escape_or_crash) {
  for (const hostile_case& c : cases()) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(out_);
    ui_.boxes.clear();
    const auto input = write("input.a", c.package);
    EXPECT_EQ(qm::extract_leaf_package(ui_, {.input = input, .output = out_}, c.keyword), c.result);
    expect_nothing_outside({"input.a"});
    if (!c.written.empty()) {
      EXPECT_EQ(test_support::names_in(out_), c.written);
    }
  }
}

}  // namespace
}  // namespace plain_archive_test
