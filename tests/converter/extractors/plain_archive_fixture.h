// Shared by the index-table archive tests: a scratch folder with the archive
// in it and an output folder, a headless ui, and the files a run left behind.
#pragma once

#include "converter/toolkit/command_args.h"
#include "platform/headless_ui.h"
#include "platform/text.h"
#include "tests/support/converter/plain_archive_writers.h"
#include "tests/support/shared/byte_writer.h"
#include "tests/support/shared/mixed_data.h"
#include "tests/support/shared/scratch_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <vector>

namespace plain_archive_test {

using bytes = std::vector<std::uint8_t>;
using file_map = std::map<std::string, bytes>;  // path relative to the folder ("/" between folders) → bytes

// Every regular file under `folder`, by relative path.
inline file_map files_under(const std::filesystem::path& folder) {
  file_map m;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file())
      m[std::filesystem::relative(it->path(), folder).string()] = test_support::read_file(it->path());
  return m;
}

// Reproducible bytes that differ from position to position.
inline bytes pattern(std::size_t n, std::uint32_t seed = 1) { return test_support::pattern_bytes(n, seed, 12345); }

inline bytes slice(const bytes& b, std::size_t from, std::size_t n) {
  return bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(from + n));
}

class archive_test : public test_support::scratch_test {
 protected:
  archive_test() : test_support::scratch_test("plain") {}
  void SetUp() override {
    test_support::scratch_test::SetUp();
    out_ = dir_ / "out";
    std::filesystem::create_directories(out_);
  }

  std::filesystem::path write(const std::string& name, const bytes& b) const {
    auto p = dir_ / name;
    test_support::write_file(p, b);
    return p;
  }
  // The output folder as the dispatch hands it over.
  std::filesystem::path output() const { return out_.string() + "/"; }
  file_map outputs() const { return files_under(out_); }

  // Nothing but the inputs and the output folder in the scratch folder.
  void expect_nothing_outside(const std::vector<std::string>& inputs) const {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string n = it->path().filename().string();
      if (n == "out") continue;
      EXPECT_NE(std::find(inputs.begin(), inputs.end(), n), inputs.end()) << "written outside: " << n;
    }
  }

  std::vector<std::string> box_texts() const {
    std::vector<std::string> v;
    for (const auto& b : ui_.boxes) v.push_back(b.text);
    return v;
  }

  std::filesystem::path out_;
};

inline std::string cp932(std::string_view utf8) { return platform::utf8_to_cp932(utf8).value(); }

// A few members: plain, in folders, Japanese (表 carries the byte 0x5C), empty.
inline std::vector<test_support::archive_entry> sample_members(char sep = '\\') {
  std::string s(1, sep);
  return {
      {"readme.txt", pattern(100, 1)},
      {"bgm" + s + cp932("曲01.ogg"), pattern(3000, 2)},
      {cp932("表示") + s + cp932("表.wav"), pattern(70000, 3)},
      {"cg" + s + "ev" + s + "01.bmp", pattern(5, 4)},
      {"empty.dat", {}},
  };
}
inline file_map sample_files() {
  return {{"readme.txt", pattern(100, 1)},
          {"bgm/曲01.ogg", pattern(3000, 2)},
          {"表示/表.wav", pattern(70000, 3)},
          {"cg/ev/01.bmp", pattern(5, 4)},
          {"empty.dat", {}}};
}

// One format of a hostile table: its file name, a well-formed sample, and the worker.
struct hostile_format {
  const char* label;
  const char* file;
  std::function<bytes()> sample;
  std::function<int(platform::ui&, const qm::command_args&)> run;
};

// A worker called as the command `id` calls it: bodies shared by several ids tell them apart by it.
template <class Worker>
auto as_command(Worker worker, int id) {
  return [worker, id](platform::ui& ui, const qm::command_args& a) {
    qm::command_args with_id = a;
    with_id.id = id;
    return worker(ui, with_id);
  };
}

}  // namespace plain_archive_test
