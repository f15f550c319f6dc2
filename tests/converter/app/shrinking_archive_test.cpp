// An archive cut short by another program while a run reads it (a re-download, a
// sync tool): the run names every member it could no longer read and fails, and no
// signal ends it. Each row runs the real command in a child process, so that a fault
// shows as the signal that ended the child; the archive is cut to a third of its
// size right after the 50th member stands written.
#include "common/ordered_ahead.h"
#include "converter/extractors/member_output.h"
#include "converter/extractors/minori_format.h"
#include "platform/fd_io.h"
#include "tests/converter/extractors/plain_archive_fixture.h"
#include "tests/support/converter/capf_writers.h"
#include "tests/support/converter/command_rows.h"
#include "tests/support/converter/leaf_writers.h"
#include "tests/support/converter/magic_archive_writers.h"
#include "tests/support/converter/minori_writers.h"
#include "tests/support/converter/nekoneko_writers.h"
#include "tests/support/converter/pack_archive_writers.h"
#include "tests/support/converter/pdt10_writer.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace plain_archive_test {
namespace {

using test_support::entries_as;

namespace fs = std::filesystem;

// The member that stands written when the archive is cut.
constexpr std::size_t cut_after = 50;
// The failures a box lists by name; it counts the rest.
constexpr std::size_t box_lines = 20;

// What a row writes: its input files (in the scratch folder) and, for each member,
// the name the run shows it under and the file it becomes.
struct built {
  std::vector<std::pair<std::string, bytes>> inputs;  // the first is the one picked
  std::vector<std::string> shown;
  std::vector<std::pair<std::string, bytes>> expected;  // output name -> bytes, in member order
  std::vector<std::string> cut;                         // the inputs cut short
};

struct row {
  const char* name;
  int id;
  std::vector<int> answers;
  std::size_t members;
  std::function<built(std::size_t members)> build;
  std::string_view cut_text = "アーカイブが途中で終わっています";
};

// The size of member i of n.
using member_sizes = std::size_t (*)(std::size_t i, std::size_t n);
// Small members first, then ten large ones: a third of the archive falls among the
// large ones, past every member the threads may have made ahead of the 50th.
std::size_t large_last(std::size_t i, std::size_t n) { return i + 10 < n ? 2048 : 40960; }
// Large members up to the 50th, then small ones: every member after the 50th lies past
// the cut, those made ahead of their turn too.
std::size_t large_first(std::size_t i, std::size_t) { return i < cut_after ? 40960 : 16; }

std::vector<test_support::archive_entry> members_of(std::size_t n, member_sizes size_of, const char* ext) {
  std::vector<test_support::archive_entry> v;
  for (std::size_t i = 0; i < n; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "m%03zu.%s", i, ext);
    v.push_back({name, pattern(size_of(i, n), static_cast<std::uint32_t>(i + 1))});
  }
  return v;
}

std::function<built(std::size_t)> archive(std::function<bytes(const std::vector<test_support::archive_entry>&)> write,
                                          member_sizes size_of = large_last, const char* ext = "bin") {
  return [write, size_of, ext](std::size_t n) {
    const auto ms = members_of(n, size_of, ext);
    built b;
    b.inputs.push_back({"in.dat", write(ms)});
    b.cut = {"in.dat"};
    for (const auto& m : ms) {
      b.shown.push_back(m.name);
      b.expected.push_back({m.name, m.bytes});
    }
    return b;
  };
}

const std::vector<row>& rows() {
  using test_support::archive_entry;
  static const std::vector<row> v = {
      {.name = "morapkDx stored",
       .id = 40250,
       .answers = {},
       .members = 70,
       .build = archive([](const auto& m) {
         return test_support::morapk_pack(entries_as<test_support::morapk_entry>(
             m, [](const archive_entry& e) { return test_support::morapk_stored(e.name, e.bytes); }));
       })},
      {.name = "morapkDx packed",
       .id = 40250,
       .answers = {},
       .members = 70,
       .build = archive([](const auto& m) {
         return test_support::morapk_pack(entries_as<test_support::morapk_entry>(
             m, [](const archive_entry& e) { return test_support::morapk_packed(e.name, e.bytes); }));
       })},
      // The script archive: its index holds 101 entries, whatever the file.
      {.name = "minori pak",
       .id = 40100,
       .answers = {platform::id_ok},
       .members = qm::minori_format::wind_script.entries,
       .build = archive([](const auto& m) {
         return test_support::minori_pak(qm::minori_format::wind_script,
                                         entries_as<test_support::minori_pak_entry>(m, [](const archive_entry& e) {
                                           return test_support::minori_pak_entry{e.name, e.bytes};
                                         }));
       })},
      // Pictures to be converted: each member's head is looked at after it is written, those
      // made ahead of the cut too (they are no PNG and stay as they are).
      {.name = "minori pak, pictures",
       .id = 40124,
       .answers = {},
       .members = qm::minori_format::wind_bg.entries,
       .build = archive(
           [](const auto& m) {
             return test_support::minori_pak(qm::minori_format::wind_bg,
                                             entries_as<test_support::minori_pak_entry>(m, [](const archive_entry& e) {
                                               return test_support::minori_pak_entry{e.name, e.bytes};
                                             }));
           },
           large_first, "png")},
      {.name = "minori paz",
       .id = 217,
       .answers = {},
       .members = 70,
       .build = archive([](const auto& m) {
         return test_support::minori_paz(entries_as<test_support::minori_paz_entry>(m, [](const archive_entry& e) {
           return test_support::minori_paz_entry{e.name, e.bytes};
         }));
       })},
      {.name = "GIFT", .id = 40253, .answers = {}, .members = 70, .build = archive([](const auto& m) {
                                                                    return test_support::gift_pak(m);
                                                                  })},
      {.name = "Leaf", .id = 40056, .answers = {}, .members = 70, .build = archive([](const auto& m) {
                                                                    return test_support::leaf_package(m, 3108);
                                                                  })},
      {.name = "NekoNeko",
       .id = 40045,
       .answers = {},
       .members = 70,
       .build = archive([](const auto& m) {
         return test_support::sar_archive(entries_as<test_support::sar_entry>(m, [](const archive_entry& e) {
           return test_support::sar_entry{e.name, e.bytes};
         }));
       })},
      // The pack layer keeps what it read of a member cut short, and says how much.
      {.name = "RepiPack",
       .id = 40114,
       .answers = {},
       .members = 70,
       .build = archive([](const auto& m) {
         return test_support::repipack_archive(entries_as<test_support::pack_member>(m, [](const archive_entry& e) {
           return test_support::pack_member{e.name, e.bytes};
         }));
       }),
       .cut_text = "データが途中で終わっているため"},
      {.name = "LostPassage",
       .id = 40112,
       .answers = {},
       .members = 70,
       .build = archive([](const auto& m) {
         return test_support::lostpassage_archive(
             entries_as<test_support::lostpassage_member>(m, [](const archive_entry& e) {
               return test_support::lostpassage_member{e.name, e.bytes};
             }));
       }),
       .cut_text = "データが途中で終わっているため"},
      // A folder of pictures: the pictures after the 50th are cut.
      {.name = "PDT10 folder",
       .id = 40029,
       .answers = {},
       .members = 70,
       .build =
           [](std::size_t n) {
             built b;
             for (std::size_t i = 0; i < n; ++i) {
               char name[16];
               std::snprintf(name, sizeof name, "p%03zu", i);
               const auto pixels = test_support::pdt10_picture(96, 64, static_cast<std::uint32_t>(i + 1));
               const bytes file = test_support::pdt10_file(96, 64, test_support::pdt10_encode(pixels));
               b.inputs.push_back({std::string("pictures/") + name + ".pdt", file});
               if (i >= cut_after) b.cut.push_back(b.inputs.back().first);
               b.shown.push_back(std::string(name) + ".pdt");
               b.expected.push_back({std::string(name) + ".bmp", test_support::expected_pdt10_bmp(96, 64, pixels)});
             }
             return b;
           },
       .cut_text = "画像データが途中で終わっています"},
      {.name = "CAPF", .id = 219, .answers = {}, .members = 70, .build = archive([](const auto& m) {
                                                                  return test_support::capf_archive(m);
                                                                })},
  };
  return v;
}

struct child_end {
  int signal = 0;   // the signal that ended it, if one did
  int status = -1;  // else its exit status
  std::vector<std::string> boxes;
};

class shrinking_archive : public archive_test {
 protected:
  // Runs the row's command on `input` in a child process with `threads` working ahead;
  // the hook there cuts each of `cut` to a third once the 50th member stands written.
  child_end run_in_child(const row& r, const fs::path& input, const std::vector<fs::path>& cut, int threads) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      // A fault ends the child by its signal, as it ends the program, not by the sanitizer's report.
      std::signal(SIGBUS, SIG_DFL);
      std::signal(SIGSEGV, SIG_DFL);
      common::fixed_ahead_threads = threads;
      qm::set_written_hook([cut](std::size_t count) {
        if (count != cut_after) return;
        for (const auto& f : cut) ::truncate(f.c_str(), static_cast<off_t>(fs::file_size(f) / 3));
      });
      platform::headless_ui ui;
      ui.answers.assign(r.answers.begin(), r.answers.end());
      platform::set_current_ui(&ui);
      const qm::command_result result = test_support::run_with_picks(ui, r.id, input, out_);
      std::string text;
      // One box a line, its line breaks kept apart.
      for (const auto& b : ui.boxes) {
        std::string t = b.text;
        for (auto& c : t)
          if (c == '\n') c = '\t';
        text += t + "\n";
      }
      platform::write_all(fds[1], text.data(), text.size());
      ::_exit(result == qm::command_result::success ? 0 : 1);
    }
    ::close(fds[1]);
    child_end end;
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
      text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int raw = 0;
    while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(raw)) end.signal = WTERMSIG(raw);
    if (WIFEXITED(raw)) end.status = WEXITSTATUS(raw);
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t nl = text.find('\n', at);
      end.boxes.push_back(text.substr(at, nl - at));
      at = nl == std::string::npos ? text.size() : nl + 1;
    }
    return end;
  }
};

TEST_F(shrinking_archive, members_after_the_cut_are_named_and_no_signal_ends_the_run) {
  for (const row& r : rows()) {
    for (const int threads : {0, 4}) {
      SCOPED_TRACE(std::string(r.name) + ", threads " + std::to_string(threads));
      fs::remove_all(out_);
      fs::create_directories(out_);
      const built b = r.build(r.members);
      std::vector<fs::path> cut;
      for (const auto& [name, data] : b.inputs) {
        const fs::path p = write(name, data);
        if (std::find(b.cut.begin(), b.cut.end(), name) != b.cut.end()) cut.push_back(p);
      }
      const fs::path picked = dir_ / b.inputs.front().first;
      const child_end end = run_in_child(r, b.inputs.size() > 1 ? picked.parent_path() : picked, cut, threads);
      ASSERT_EQ(end.signal, 0) << strsignal(end.signal);
      EXPECT_EQ(end.status, 1);
      std::string boxes;
      for (const auto& t : end.boxes) boxes += "[" + t + "]\n";
      EXPECT_EQ(boxes.find("処理を完了しました"), std::string::npos) << boxes;
      const file_map got = outputs();
      std::size_t named = 0;
      for (std::size_t i = 0; i < b.expected.size(); ++i) {
        const auto& [file, data] = b.expected[i];
        const auto it = got.find(file);
        if (it != got.end() && it->second == data) continue;
        // Not written whole: named as cut (the box names the first 20 and counts the
        // rest). What a copier keeps of it is what the archive still held.
        if (named++ < box_lines)
          EXPECT_NE(boxes.find(b.shown[i] + ": " + std::string(r.cut_text)), std::string::npos) << b.shown[i] << "\n"
                                                                                                << boxes;
        if (it != got.end()) {
          EXPECT_LT(it->second.size(), data.size()) << file;
          EXPECT_TRUE(std::equal(it->second.begin(), it->second.end(), data.begin())) << file;
        }
      }
      // The cut came before the end: the last member could not be read.
      ASSERT_GE(named, 1u);
      if (named <= box_lines)
        EXPECT_NE(boxes.find(b.shown.back() + ": " + std::string(r.cut_text)), std::string::npos) << boxes;
      else
        EXPECT_NE(boxes.find("ほか " + std::to_string(named - box_lines) + " 件"), std::string::npos) << boxes;
      // The members up to the 50th were written before the cut.
      for (std::size_t i = 0; i < cut_after; ++i) EXPECT_EQ(got.count(b.expected[i].first), 1u) << b.expected[i].first;
    }
  }
}

}  // namespace
}  // namespace plain_archive_test
