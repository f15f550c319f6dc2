// Whole runs of the built converter over generated archives: the archive in a
// scratch folder, `quillmarch-tern run` over it, then the files and the boxes.
#pragma once

#include "tests/converter/extractors/plain_archive_fixture.h"
#include "tests/support/converter/program_run.h"

#include <algorithm>
#include <string>
#include <vector>

namespace plain_archive_test {

class program_runs : public archive_test {
 protected:
  program_test::program_run run(int id, const std::filesystem::path& input,
                                const std::vector<std::string>& answers = {}) {
    last_ = program_test::run_converter(dir_, id, input, out_, answers);
    return last_;
  }
  // Lines of the last run that begin with `prefix`.
  std::size_t lines_starting(std::string_view prefix) const {
    return std::count_if(last_.lines.begin(), last_.lines.end(),
                         [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  }
  bool has_line(std::string_view line) const {
    return std::find(last_.lines.begin(), last_.lines.end(), line) != last_.lines.end();
  }
  std::string all_lines() const {
    std::string s;
    for (const auto& l : last_.lines) s += l + "\n";
    return s;
  }
  std::vector<std::string> output_names() const {
    std::vector<std::string> v;
    for (const auto& [name, b] : outputs()) v.push_back(name);
    return v;
  }

  program_test::program_run last_;
};

inline constexpr std::string_view completion_spaced = "[Quillmarch Tern] 処理を完了しました";
inline constexpr std::string_view completion_plain = "[QuillmarchTern] 処理を完了しました";

// A 16-bit PCM WAVE file's channel count and data size, from its header.
inline std::uint16_t wave_channels(const bytes& w) { return w.size() >= 24 ? w[22] | (w[23] << 8) : 0; }
inline bool is_riff_wave(const bytes& w) {
  return w.size() >= 44 && std::string(w.begin(), w.begin() + 4) == "RIFF" &&
         std::string(w.begin() + 8, w.begin() + 12) == "WAVE";
}

}  // namespace plain_archive_test
