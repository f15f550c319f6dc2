// Every command that takes an input, run with picks it cannot use: an input
// that is not there, a named pipe as input, an output folder that refuses
// writes, an output folder that does not exist yet. A run that does not
// succeed says why, in words: in a box of its own (not a notice, not a
// question), or in a line on standard error. A pipe never makes a run wait,
// and a missing output folder is either made or said to be missing.
#include "converter/app/command_table.h"
#include "tests/converter/extractors/current_ui_archive_fixture.h"
#include "tests/support/converter/command_rows.h"
#include "tests/support/converter/vorbis_fixture.h"
#include "tests/support/shared/mixed_data.h"
#include "tests/support/shared/picture_files.h"
#include "tests/support/shared/refusing_folder.h"
#include "tests/support/shared/wave_writer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace plain_archive_test {
namespace {

namespace fs = std::filesystem;

// True when the text holds Japanese: kana, kanji or half-width katakana.
bool in_words(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::uint32_t cp = c;
    std::size_t n = 1;
    if (c >= 0xF0)
      cp = c & 0x07, n = 4;
    else if (c >= 0xE0)
      cp = c & 0x0F, n = 3;
    else if (c >= 0xC0)
      cp = c & 0x1F, n = 2;
    for (std::size_t k = 1; k < n && i + k < text.size(); ++k) cp = cp << 6 | (text[i + k] & 0x3F);
    i += n;
    if ((cp >= 0x3040 && cp <= 0x30FF) || (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xFF61 && cp <= 0xFF9F)) return true;
  }
  return false;
}

// Unblocks a run that opened the pipe and waits on it: after a while the pipe
// gets a writer that closes at once, so a blocked read ends; `fired` tells.
class pipe_watchdog {
 public:
  explicit pipe_watchdog(fs::path pipe) : pipe_(std::move(pipe)), thread_([this] { watch(); }) {}
  ~pipe_watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    cv_.notify_one();
    thread_.join();
  }
  bool fired() const { return fired_; }

 private:
  void watch() {
    std::unique_lock lock(mutex_);
    while (!done_) {
      if (cv_.wait_for(lock, std::chrono::seconds(10), [this] { return done_; })) return;
      // Someone reads the pipe and waits for data: give it a writer that closes at once.
      const int fd = ::open(pipe_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        fired_ = true;
        ::close(fd);
      }
    }
  }

  fs::path pipe_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::atomic<bool> fired_{false};
  std::thread thread_;
};

enum class problem { missing_input, pipe_input, read_only_output, missing_output };

struct run_outcome {
  qm::command_result result = qm::command_result::not_found;
  std::vector<platform::recorded_box> boxes;
  std::string err;
  bool blocked = false;
};

class unusable_picks : public current_ui_archive_test {
 protected:
  // An input the row takes: for a file pick, a file of the kind its filter asks
  // for (WAVE, Ogg Vorbis, PNG) or mixed bytes; for a folder pick, a folder
  // holding such a file.
  fs::path usable_input(const qm::command_row& row) {
    if (row.input == qm::input_kind::folder) {
      // The files the title names ("…(*.px)のある場所"), else any file.
      const std::string& title = row.input_title;
      const auto open = title.find("(*."), close = title.find(')', open == std::string::npos ? 0 : open);
      const std::string ext = open != std::string::npos && close != std::string::npos
                                  ? title.substr(open + 2, close - open - 2)
                                  : std::string(".dat");
      const fs::path folder = dir_ / "in";
      fs::create_directories(folder);
      test_support::write_file(folder / ("a" + ext), test_support::mixed_bytes(4096));
      return folder;
    }
    const std::string pattern = row.filter.substr(row.filter.find('\0') + 1, std::string::npos);
    std::string ext = fs::path(pattern.c_str()).extension().string();
    if (ext.empty() || ext == ".*") ext = ".dat";
    const fs::path file = dir_ / ("in" + ext);
    if (ext == ".wav") {
      test_support::write_text(
          file, test_support::make_wave(test_support::pcm16_bytes(test_support::test_tone(4000, 2, 44100))));
    } else if (ext == ".ogg") {
      test_support::write_text(file, test_support::encode_vorbis(test_support::test_tone(4000, 2, 44100), {}));
    } else if (ext == ".png") {
      test_support::write_text(file, test_support::make_png({}));
    } else {
      test_support::write_file(file, test_support::mixed_bytes(4096));
    }
    return file;
  }

  run_outcome run(int id, const fs::path& input, const fs::path& output, const fs::path& pipe = {}) {
    ui_ = platform::headless_ui{};
    ui_.always = platform::id_yes;  // every notice and question let through
    run_outcome o;
    ::testing::internal::CaptureStderr();
    {
      std::optional<pipe_watchdog> watch;
      if (!pipe.empty()) watch.emplace(pipe);
      o.result = test_support::run_with_picks(ui_, id, input, output);
      o.blocked = watch && watch->fired();
    }
    o.err = ::testing::internal::GetCapturedStderr();
    o.boxes = ui_.boxes;
    return o;
  }

  // The reason the run gave, or "" when it gave none: its last box that is
  // neither one of the row's notices nor a question (the system's own box
  // texts, a few of them English), else a Japanese line on standard error.
  static std::string reason(const qm::command_row& row, const run_outcome& o) {
    for (auto it = o.boxes.rbegin(); it != o.boxes.rend(); ++it) {
      const bool question = (it->flags & 0xF) != platform::mb_ok;
      bool notice = false;
      for (const auto& n : row.notices) notice |= n.text == it->text;
      if (question || notice) continue;
      if (!it->text.empty()) return it->text;
      break;
    }
    std::istringstream lines(o.err);
    for (std::string line; std::getline(lines, line);)
      if (in_words(line)) return line;
    return {};
  }

  // Every command with an input (and, for the output problems, an output folder) under `p`.
  void sweep(problem p) {
    const qm::command_table& table = qm::standard_command_table();
    std::size_t runs = 0;
    for (int id : table.ids()) {
      const qm::command_row& row = *table.find(id);
      if (!row.worker || row.input == qm::input_kind::none) continue;
      const bool output_folder = row.output == qm::output_kind::folder || row.output == qm::output_kind::file_in_folder;
      if ((p == problem::read_only_output || p == problem::missing_output) && !output_folder) continue;
      SCOPED_TRACE(id);
      fs::remove_all(dir_);
      fs::create_directories(out_);
      fs::path input, output = out_, pipe;
      std::optional<test_support::refusing_folder> refusing;
      switch (p) {
        case problem::missing_input:
          input = dir_ / (row.input == qm::input_kind::folder ? "absent" : "absent.dat");
          break;
        case problem::pipe_input:
          pipe = input = dir_ / "pipe";
          ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
          break;
        case problem::read_only_output:
          input = usable_input(row);
          refusing.emplace(test_support::refusing_folder::read_only(out_));
          if (!refusing->ready()) GTEST_SKIP() << refusing->why();
          break;
        case problem::missing_output:
          input = usable_input(row);
          output = dir_ / "absent" / "out";
          break;
      }
      const run_outcome o = run(id, input, output, pipe);
      ++runs;
      refusing.reset();
      EXPECT_FALSE(o.blocked) << "the run waited on the pipe";
      if (p == problem::missing_output && o.result == qm::command_result::success) {
        EXPECT_TRUE(fs::is_directory(output));
        continue;
      }
      EXPECT_EQ(o.result, qm::command_result::ended);
      std::string shown;
      for (const auto& b : o.boxes) shown += platform::headless_ui::box_line(b.caption, b.text) + "\n";
      EXPECT_NE(reason(row, o), "") << "no reason given\nboxes:\n" << shown << "standard error:\n" << o.err;
    }
    EXPECT_GT(runs, 100u);
  }
};

TEST_F(unusable_picks, missing_input_is_named_with_its_reason) { sweep(problem::missing_input); }
TEST_F(unusable_picks, pipe_input_is_refused_at_once) { sweep(problem::pipe_input); }
TEST_F(unusable_picks, read_only_output_folder_is_named_with_its_reason) { sweep(problem::read_only_output); }
TEST_F(unusable_picks, missing_output_folder_is_made_or_named) { sweep(problem::missing_output); }

}  // namespace
}  // namespace plain_archive_test
