// Shared by the minori and Studio e･go! tests: the index-table fixture with the
// headless ui made the current one (their owner-less workers box there), and a
// look into WAVE and BMP files a conversion left.
#pragma once

#include "plain_archive_fixture.h"

#include <cstdint>
#include <string>

namespace plain_archive_test {

class current_ui_archive_test : public archive_test {
 protected:
  void SetUp() override {
    archive_test::SetUp();
    platform::set_current_ui(&ui_);
  }
  void TearDown() override {
    platform::set_current_ui(nullptr);
    archive_test::TearDown();
  }
  // The boxes as "[caption] text" lines.
  std::vector<std::string> box_lines() const {
    std::vector<std::string> v;
    for (const auto& b : ui_.boxes) v.push_back(platform::headless_ui::box_line(b.caption, b.text));
    return v;
  }
};

inline std::string as_text(const bytes& b) { return std::string(b.begin(), b.end()); }
inline bytes as_bytes(const std::string& s) { return bytes(s.begin(), s.end()); }

// The channel count of a 44-byte-header WAVE file; 0 when it is not one.
inline int wave_channels(const bytes& b) {
  if (b.size() < 44 || as_text(slice(b, 0, 4)) != "RIFF" || as_text(slice(b, 8, 4)) != "WAVE") return 0;
  return b[22] | (b[23] << 8);
}
inline std::uint32_t wave_data_bytes(const bytes& b) {
  return b.size() < 44 ? 0 : static_cast<std::uint32_t>(b[40] | (b[41] << 8) | (b[42] << 16) | (b[43] << 24));
}
inline bool is_bmp(const bytes& b) { return b.size() > 54 && b[0] == 'B' && b[1] == 'M'; }

}  // namespace plain_archive_test
