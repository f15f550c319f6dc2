/*
 * Checks the table the certificate bytes are drawn from, the draw itself, and the writing of the
 * 257-byte file, both over an older file and into a folder that is not there.
 */
#include "converter/app/certificate_generator.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace qm {
namespace {

TEST(compression_certificate, every_row_offers_all_256_values) {
  for (const auto& row : certificate_source_table()) {
    // Marks values as they turn up, so a row passes whatever its order.
    std::array<bool, 256> seen{};
    for (auto v : row) seen[v] = true;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 256);
  }
}

TEST(compression_certificate, draws_differ_and_files_are_replaced_whole) {
  compression_certificate a{}, b{};
  ASSERT_TRUE(draw_compression_certificate(a));
  ASSERT_TRUE(draw_compression_certificate(b));
  EXPECT_NE(a, b);

  namespace fs = std::filesystem;
  const fs::path dir = fs::path(QM_BINARY_DIR) / "test-tmp" / "compression_certificate";
  fs::remove_all(dir);
  fs::create_directories(dir);
  // Longer than 257 bytes, so overwriting without truncating would show in the size below.
  std::ofstream(dir / "c.crt") << "an older, longer file that must not leave a tail behind: " << std::string(400, 'x');
  ASSERT_TRUE(write_compression_certificate(dir / "c.crt"));
  EXPECT_EQ(fs::file_size(dir / "c.crt"), 257u);
  EXPECT_FALSE(write_compression_certificate(dir / "missing" / "c.crt"));
  // The failed write made neither the missing folder nor a stray file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace qm
