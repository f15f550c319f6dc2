// The sound header converters on files made to hurt them, under the
// sanitizers: sizes around each head, stored sizes that lie, folders and
// pipes named like sound files, names that look like paths elsewhere on
// Windows, a link planted below the output folder. Nothing crashes, nothing
// lands outside the output folder, and every byte written is a header byte or
// the input's.
#include "converter/app/command_table.h"
#include "converter/extractors/sound_heads.h"
#include "platform/headless_ui.h"
#include "tests/support/converter/sound_head_writers.h"
#include "tests/support/shared/mixed_data.h"
#include "tests/support/shared/scratch_folder.h"
#include "tests/support/shared/whole_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace sound_heads_hostile_test {
namespace {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;
using test_support::pattern_bytes;
using test_support::read_file;
using test_support::write_file;

// Lists files and folders at every depth, as paths relative to the folder. A missing folder sets
// the error code and gives an empty list, which the tests rely on after they remove the output
// folder.
std::vector<std::string> names_under(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(fs::relative(it->path(), folder).string());
  // Directory iteration has no fixed order, so the names are sorted before they are compared with
  // literal lists.
  std::sort(names.begin(), names.end());
  return names;
}

// What a file must become: the plan's header, then its bytes from the plan's start, transformed.
bytes expected_output(const qm::sound_plan& p, const bytes& file) {
  // The expectation is built from the plan, so these tests check that a command carries out its
  // plan, not that the plan itself is right.
  bytes out = p.header;
  // The range is half open and counts from the start of the file. The index is not checked, so a
  // plan's data_end must not exceed the file's size.
  for (std::size_t i = p.data_start; i < p.data_end; ++i) {
    const std::uint8_t b = file[i];
    if (p.transform.kind == qm::range_transform::xor_key) {
      out.push_back(static_cast<std::uint8_t>(b ^ p.transform.key));
    } else {
      out.push_back(b);
    }
  }
  return out;
}

class sound_hostile : public test_support::scratch_test {
 protected:
  sound_hostile() : test_support::scratch_test("sound_heads_hostile") {}
  void SetUp() override {
    test_support::scratch_test::SetUp();
    in_ = dir_ / "in";
    out_ = dir_ / "out";
    fs::create_directories(in_);
    fs::create_directories(out_);
  }
  qm::command_result run(int id, const fs::path& input) {
    // A fresh UI for each run, so that the boxes inspected afterwards belong to that run alone.
    // The output folder is not cleared here; tests that need it empty remove it themselves.
    ui_ = platform::headless_ui();
    ui_.input_picks = {input.string()};
    ui_.output_picks = {out_.string()};
    ui_.always = platform::id_no;  // the Ogg question
    return qm::run_command(id, ui_);
  }
  bool completed() const { return !ui_.boxes.empty() && ui_.boxes.back().text == "処理を完了しました"; }
  fs::path in_, out_;
};

// An id of 0 means that the format has no such command in this table. The plan function takes the
// whole file, since some formats read their header and others need only the size.
struct size_case {
  int file_id, folder_id;
  const char* ext;
  std::function<qm::sound_plan(const bytes&)> plan;
};

const std::vector<size_case>& size_cases() {
  static const std::vector<size_case> cases = {
      {40128, 40129, "px", [](const bytes& f) { return qm::plan_px_sound(f.size(), false); }},
      {40038, 40109, "pcm", [](const bytes& f) { return qm::plan_xpcm_sound(f, f.size()); }},
      {40230, 0, "yav", [](const bytes& f) { return qm::plan_yav_sound(f, f.size()); }},
      {0, 191, "str", [](const bytes& f) { return qm::plan_str_sound(f.size()); }},
  };
  return cases;
}

TEST_F(sound_hostile, sizes_around_each_head) {
  for (const auto& c : size_cases()) {
    for (std::size_t size : {0u, 1u, 25u, 27u, 31u, 43u, 44u, 45u}) {
      for (int id : {c.file_id, c.folder_id}) {
        if (id == 0) continue;
        SCOPED_TRACE(std::to_string(id) + " S=" + std::to_string(size));
        fs::remove_all(in_);
        // The output folder is removed and not made again, so a successful run also shows that the
        // command creates it.
        fs::remove_all(out_);
        fs::create_directories(in_);
        const bytes file = pattern_bytes(size, static_cast<std::uint32_t>(size + 1));
        const fs::path input = in_ / (std::string("s.") + c.ext);
        write_file(input, file);
        const qm::sound_plan p = c.plan(file);
        // The command for one file gets the file's path, the folder command the folder that holds
        // it; both must end in the same result.
        const auto result = run(id, id == c.file_id ? input : in_);
        // A refused plan must end the run with a box that names the file and leave no output
        // behind, not even an empty WAV.
        if (p.refusal != qm::sound_plan::none) {
          EXPECT_EQ(result, qm::command_result::ended);
          ASSERT_FALSE(ui_.boxes.empty());
          EXPECT_NE(ui_.boxes.back().text.find(input.filename().string()), std::string::npos);
          EXPECT_EQ(ui_.boxes.back().caption, "QuillmarchTern");
          EXPECT_TRUE(names_under(out_).empty());
        } else {
          EXPECT_EQ(result, qm::command_result::success);
          EXPECT_EQ(read_file(out_ / "s.wav"), expected_output(p, file));
        }
        // The input must be unchanged whether the file was converted or refused.
        EXPECT_EQ(read_file(input), file);
      }
    }
  }
}

TEST_F(sound_hostile, stored_sizes_that_lie_are_read_only) {
  const bytes samples = pattern_bytes(70, 2);
  // One stored size is 0 and the other the largest 32-bit value, while both files hold 70 bytes of
  // samples. Both runs must still succeed and match the plans made from the real file sizes.
  const bytes xpcm = test_support::xpcm_file(samples, 0u), yav = test_support::yav_file(samples, 0xFFFFFFFFu);
  write_file(in_ / "v0.pcm", xpcm);
  write_file(in_ / "big.yav", yav);
  EXPECT_EQ(run(40038, in_ / "v0.pcm"), qm::command_result::success);
  EXPECT_EQ(read_file(out_ / "v0.wav"), expected_output(qm::plan_xpcm_sound(xpcm, xpcm.size()), xpcm));
  EXPECT_EQ(run(40230, in_ / "big.yav"), qm::command_result::success);
  EXPECT_EQ(read_file(out_ / "big.wav"), expected_output(qm::plan_yav_sound(yav, yav.size()), yav));
}

TEST_F(sound_hostile, folders_and_pipes_named_like_sounds_are_passed_over) {
  const bytes px = test_support::px_file(pattern_bytes(8, 1));
  const bytes pcm = test_support::xpcm_file(pattern_bytes(8, 2));
  const bytes str = test_support::str_file(pattern_bytes(8, 3));
  write_file(in_ / "a.px", px);
  write_file(in_ / "a.pcm", pcm);
  write_file(in_ / "a.str", str);
  for (const char* name : {"x.px", "x.pcm", "x.str"}) fs::create_directories(in_ / name);
  // Opening a pipe for reading normally waits for a writer, and there is none here, so a command
  // that opened one would hang instead of failing.
  for (const char* name : {"f.px", "f.pcm", "f.str"}) ASSERT_EQ(::mkfifo((in_ / name).c_str(), 0600), 0);
  struct folder_case {
    int id;
    const char* written;
  };
  // Each command must take the one regular file with its extension and still report success. All
  // three write a.wav, so the output is removed before each run.
  for (const folder_case c : {folder_case{40129, "a.wav"}, {40109, "a.wav"}, {191, "a.wav"}}) {
    SCOPED_TRACE(c.id);
    fs::remove_all(out_);
    EXPECT_EQ(run(c.id, in_), qm::command_result::success);
    EXPECT_EQ(names_under(out_), (std::vector<std::string>{c.written}));
  }
  // Picked as the one file: quietly nothing.
  for (int id : {40128, 40038, 40230}) {
    // The same two .px names go to every command, including those for other extensions.
    for (const char* name : {"x.px", "f.px"}) {
      SCOPED_TRACE(std::to_string(id) + " " + name);
      fs::remove_all(out_);
      EXPECT_EQ(run(id, in_ / name), qm::command_result::ended);
      // A folder or pipe picked directly is no write failure, so the message about files that
      // cannot be written must not appear.
      for (const auto& b : ui_.boxes) EXPECT_EQ(b.text.find("書き出せません"), std::string::npos) << b.text;
      EXPECT_TRUE(names_under(out_).empty());
    }
  }
}

TEST_F(sound_hostile, windows_path_names_stay_plain_names_inside_the_output) {
  // A backslash and a colon are ordinary characters in file names on POSIX systems, so each stem
  // is one plain name and must come out whole, not split into folders or a drive.
  const std::vector<std::string> stems = {"..\\e", "\\e", "C:e"};
  for (const auto& stem : stems) {
    write_file(in_ / (stem + ".px"), test_support::px_file(pattern_bytes(8, 1)));
    write_file(in_ / (stem + ".pcm"), test_support::xpcm_file(pattern_bytes(8, 1)));
    write_file(in_ / (stem + ".str"), test_support::str_file(pattern_bytes(8, 1)));
  }
  for (int id : {40129, 40109, 191}) {
    SCOPED_TRACE(id);
    fs::remove_all(out_);
    EXPECT_EQ(run(id, in_), qm::command_result::success);
    EXPECT_EQ(names_under(out_), (std::vector<std::string>{"..\\e.wav", "C:e.wav", "\\e.wav"}));
    // Listing the parent folder as well shows that nothing was written beside the output and that
    // the inputs are still there.
    EXPECT_EQ(names_under(dir_),
              (std::vector<std::string>{"in", "in/..\\e.pcm", "in/..\\e.px", "in/..\\e.str", "in/C:e.pcm", "in/C:e.px",
                                        "in/C:e.str", "in/\\e.pcm", "in/\\e.px", "in/\\e.str", "out", "out/..\\e.wav",
                                        "out/C:e.wav", "out/\\e.wav"}));
  }
}

TEST_F(sound_hostile, a_link_below_the_output_folder_is_not_followed) {
  const fs::path elsewhere = dir_ / "elsewhere";
  fs::create_directories(elsewhere);
  // The folder itself is named like a sound file. It has to be entered, and its name is repeated
  // below the output folder.
  write_file(in_ / "a.str" / "x.str", test_support::str_file(pattern_bytes(8, 1)));
  write_file(in_ / "b.str" / "y.str", test_support::str_file(pattern_bytes(8, 2)));
  // The output subfolder for a.str already exists as a link to a folder outside, so writing
  // through it would put x.wav there.
  fs::create_directory_symlink(elsewhere, out_ / "a.str");
  EXPECT_EQ(run(191, in_), qm::command_result::ended);
  ASSERT_FALSE(ui_.boxes.empty());
  EXPECT_NE(ui_.boxes.back().text.find("a.str/x.str"), std::string::npos) << ui_.boxes.back().text;
  EXPECT_FALSE(completed());
  EXPECT_TRUE(fs::is_empty(elsewhere));
  // The refusal concerns the one file: b.str is still converted, though the run as a whole does
  // not report completion.
  EXPECT_TRUE(fs::exists(out_ / "b.str" / "y.wav"));
}

}  // namespace
}  // namespace sound_heads_hostile_test
