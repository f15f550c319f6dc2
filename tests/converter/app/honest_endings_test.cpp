// Whole runs of the landed extractors through the common command body, against
// what goes wrong on real disks: the completion box and success only when
// every member was written, else one box naming what was not, and nothing
// written outside the output folder.
//
// Families × conditions. A condition that cannot arise for a family names why
// in the family's row instead of being left out.
#include "common/ordered_ahead.h"
#include "common/shared_texts.h"
#include "common/shown_text.h"
#include "converter/app/command_table.h"
#include "converter/extractors/member_output.h"
#include "converter/media/png_to_bmp.h"
#include "platform/fd_io.h"
#include "tests/converter/extractors/current_ui_archive_fixture.h"
#include "tests/support/converter/capf_writers.h"
#include "tests/support/converter/carver_fixtures.h"
#include "tests/support/converter/command_rows.h"
#include "tests/support/converter/filepack_archive_writers.h"
#include "tests/support/converter/leaf_writers.h"
#include "tests/support/converter/magic_archive_writers.h"
#include "tests/support/converter/minori_writers.h"
#include "tests/support/converter/nekoneko_writers.h"
#include "tests/support/converter/pack_archive_writers.h"
#include "tests/support/converter/program_run.h"
#include "tests/support/converter/vorbis_fixture.h"
#include "tests/support/shared/as_nobody.h"
#include "tests/support/shared/file_size_limit.h"
#include "tests/support/shared/picture_files.h"
#include "tests/support/shared/refusing_folder.h"
#include "tests/support/shared/wave_writer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace plain_archive_test {
namespace {

using test_support::entries_as;

namespace fs = std::filesystem;

// The tables run once more with the members' threads fixed at none, one and several
// (QM_TEST_AHEAD_THREADS, tests/CMakeLists.txt): every row holds whatever the count.
[[maybe_unused]] const bool threads_fixed = [] {
  const char* n = std::getenv("QM_TEST_AHEAD_THREADS");
  if (n != nullptr) common::fixed_ahead_threads = std::atoi(n);
  return n != nullptr;
}();

// A member as the test thinks of it: its UTF-8 name ("\" between folders) and size.
struct member {
  std::string name;
  std::size_t size;
  std::uint32_t seed = 1;
};

// An input and what a run of it writes when all goes well. `exact` is false where
// the outputs are decoded (only their names are compared then).
struct built {
  bytes input;
  file_map expected;
  std::vector<std::string> names;  // the output names, in the members' order
  bool exact = true;
};

struct family {
  const char* name;
  int id;
  std::vector<int> answers;  // to the row's notices
  std::function<built(const std::vector<member>&, const std::string& stem)> build;
  // Why a condition cannot arise for the family; nullptr where it is tested.
  const char* no_member_folders = nullptr;  // then a link is planted at an output's own name
  const char* cut_invisible = nullptr;
  const char* no_long_member_names = nullptr;  // then the input's own long name makes the long output names
  // Where no member is named before the first write fails: the reason is looked for alone.
  const char* no_member_written_first = nullptr;
};

std::string output_name(std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

// Index archives: the member names are the output names.
std::function<built(const std::vector<member>&, const std::string&)> named(
    std::function<bytes(const std::vector<test_support::archive_entry>&)> write,
    std::function<std::string(const std::string&)> stored = [](const std::string& n) { return cp932(n); }) {
  return [write, stored](const std::vector<member>& ms, const std::string&) {
    std::vector<test_support::archive_entry> entries;
    built b;
    for (const auto& m : ms) {
      entries.push_back({stored(m.name), pattern(m.size, m.seed)});
      b.expected[output_name(m.name)] = pattern(m.size, m.seed);
      b.names.push_back(output_name(m.name));
    }
    b.input = write(entries);
    return b;
  };
}

std::string numbered(const std::string& stem, std::size_t i, int digits, const char* ext) {
  char n[16];
  std::snprintf(n, sizeof n, "_%0*zu", digits, i);
  return stem + n + ext;
}

const std::vector<family>& families() {
  static const std::vector<family> v = {
      {.name = "GIFT",
       .id = 40253,
       .answers = {},
       .build = named([](const auto& m) { return test_support::gift_pak(m); }),
       .no_long_member_names = "its index holds names of 48 bytes"},
      {.name = "August", .id = 40211, .answers = {}, .build = named([](const auto& m) {
                                                       return test_support::august_nsa(m, false);
                                                     })},
      {.name = "UNiSON SHIFT",
       .id = 40035,
       .answers = {},
       .build = named([](const auto& m) { return test_support::unison_shift_vct(m, false); },
                      [](const std::string& n) {
                        // The index stores "name ext" with a blank where the dot goes.
                        std::string s = cp932(n);
                        std::replace(s.begin(), s.end(), '.', ' ');
                        return s;
                      }),
       .no_long_member_names = "its index holds names of 24 bytes"},
      {.name = "circus",
       .id = 40103,
       .answers = {platform::id_yes},
       .build = named([](const auto& m) { return test_support::circus_voice_dat(m, 36); }),
       .cut_invisible = "its index has no sizes: the last member ends where the file ends",
       .no_long_member_names = "its index holds names of 36 bytes"},
      {.name = "LIBIDO",
       .id = 40019,
       .answers = {},
       .build = named([](const auto& m) { return test_support::libido_bid(m); }),
       .no_long_member_names = "its index holds names of 16 bytes"},
      {.name = "RepiPack",
       .id = 40114,
       .answers = {},
       .build = named([](const auto& m) {
         return test_support::repipack_archive(entries_as<test_support::pack_member>(m, [](const auto& e) {
           return test_support::pack_member{e.name, e.bytes};
         }));
       }),
       .no_long_member_names = "its index holds names of 64 bytes"},
      {.name = "LostPassage",
       .id = 40112,
       .answers = {},
       .build = named([](const auto& m) {
         return test_support::lostpassage_archive(entries_as<test_support::lostpassage_member>(m, [](const auto& e) {
           return test_support::lostpassage_member{e.name, e.bytes};
         }));
       }),
       .no_long_member_names = "its index holds names of 64 bytes"},
      // Members that are no voices are kept as they are stored.
      {.name = "CAPF",
       .id = 219,
       .answers = {},
       .build = named([](const auto& m) { return test_support::capf_archive(m); }),
       .no_long_member_names = "its index holds names of 32 bytes"},
      // Members that are no pictures are written as they are stored.
      {.name = "Leaf",
       .id = 40056,
       .answers = {},
       .build = named([](const auto& m) { return test_support::leaf_package(m, 3108); }),
       .no_long_member_names = "its index holds names of 24 bytes"},
      // Members un-negated ahead by threads, named in order.
      {.name = "minori paz",
       .id = 217,
       .answers = {},
       .build = named([](const auto& m) {
         return test_support::minori_paz(entries_as<test_support::minori_paz_entry>(m, [](const auto& e) {
           return test_support::minori_paz_entry{e.name, e.bytes};
         }));
       }),
       .no_long_member_names = "its index holds names of at most 260 bytes"},
      {.name = "morapkDx",
       .id = 40250,
       .answers = {},
       .build = named([](const auto& m) {
         return test_support::morapk_pack(entries_as<test_support::morapk_entry>(
             m, [](const auto& e) { return test_support::morapk_stored(e.name, e.bytes); }));
       }),
       .no_long_member_names = "its index holds names of 256 bytes"},
      {.name = "morapkDx packed",
       .id = 40250,
       .answers = {},
       .build = named([](const auto& m) {
         return test_support::morapk_pack(entries_as<test_support::morapk_entry>(
             m, [](const auto& e) { return test_support::morapk_packed(e.name, e.bytes); }));
       }),
       .no_long_member_names = "its index holds names of 256 bytes"},
      {.name = "FilePack",
       .id = 155,
       .answers = {},
       .build = named([](const auto& m) { return test_support::filepack_pak(m); }),
       .no_long_member_names = "its index holds names of 32 bytes"},
      {.name = "Xuse CG",
       .id = 211,
       .answers = {},
       .build =
           [](const std::vector<member>& ms, const std::string& stem) {
             std::vector<bytes> data;
             built b;
             for (std::size_t i = 0; i < ms.size(); ++i) {
               data.push_back(pattern(ms[i].size, ms[i].seed));
               b.names.push_back(numbered(stem, i, 4, ".png"));
               b.expected[b.names.back()] = data.back();
             }
             b.input = test_support::xuse_aif(data);
             return b;
           },
       .no_member_folders = "its members are numbered after the input, in the output folder itself",
       .no_long_member_names = "its members have no names"},
      {.name = "RIFF carver",
       .id = 201,
       .answers = {},
       .build =
           [](const std::vector<member>& ms, const std::string& stem) {
             std::vector<bytes> data;
             std::vector<std::size_t> offsets;
             std::size_t at = 0;
             for (const auto& m : ms) {
               data.push_back(test_support::riff_member(m.size, m.seed));
               offsets.push_back(at);
               at += (data.back().size() / 1024 + 2) * 1024;  // each piece starts in a block of its own
             }
             const auto p = test_support::place_members(data, offsets, offsets.back() + data.back().size());
             built b;
             b.input = p.data;
             for (std::size_t i = 0; i < ms.size(); ++i) {
               b.names.push_back(numbered(stem, i, 5, ".wav"));
               b.expected[b.names.back()] =
                   test_support::slice(p.data, p.offsets[i], i + 1 < ms.size() ? p.offsets[i + 1] : p.data.size());
             }
             return b;
           },
       .no_member_folders = "its pieces are numbered after the input, in the output folder itself",
       .cut_invisible = "a piece ends where the next signature or the file does: a cut is not visible",
       .no_long_member_names = "its pieces have no names"},
      {.name = "Ogg carver",
       .id = 224,
       .answers = {platform::id_ok},
       .build =
           [](const std::vector<member>& ms, const std::string& stem) {
             std::vector<bytes> data;
             std::vector<std::size_t> gaps;
             built b;
             b.exact = false;
             for (std::size_t i = 0; i < ms.size(); ++i) {
               // About as many WAVE bytes as the member's size.
               const auto frames = std::max<std::size_t>(ms[i].size / 4, 2000);
               data.push_back(test_support::as_bytes(test_support::encode_vorbis(
                   test_support::test_tone(frames, 2, 44100), {.serial = static_cast<int>(i + 1)})));
               gaps.push_back(1000);
               b.names.push_back(numbered(stem, i, 5, ".wav"));
               b.expected[b.names.back()] = {};
             }
             b.input = test_support::build_package(data, gaps).data;
             return b;
           },
       .no_member_folders = "its pieces are numbered after the input, in the output folder itself",
       .no_long_member_names = "its pieces have no names",
       .no_member_written_first = "its pieces are carved into a work file in the output folder before they are named"},
  };
  return v;
}

// More families whose members are named by their index, for the rules about names.
const std::vector<family>& more_named_families() {
  static const std::vector<family> v = {
      {.name = "Witch", .id = 40088, .answers = {}, .build = named([](const auto& m) {
                                                      return test_support::witch_arc(m);
                                                    })},
      {.name = "すたじお緑茶", .id = 40213, .answers = {}, .build = named([](const auto& m) {
                                                             return test_support::ryokucha_uni(m);
                                                           })},
      // Members copied ahead by threads, named in order.
      {.name = "NekoNeko", .id = 40045, .answers = {}, .build = named([](const auto& m) {
                                                         return test_support::sar_archive(
                                                             entries_as<test_support::sar_entry>(m, [](const auto& e) {
                                                               return test_support::sar_entry{e.name, e.bytes};
                                                             }));
                                                       })},
      {.name = "CherrySoft", .id = 40005, .answers = {}, .build = named([](const auto& m) {
                                                           return test_support::cherrysoft_archive("MYK00", m);
                                                         })},
      {.name = "YKC001", .id = 40243, .answers = {}, .build = named([](const auto& m) {
                                                       return test_support::ykc_archive(m);
                                                     })},
  };
  return v;
}

// Some copiers show their boxes through the current ui, as in the program.
class honest_endings : public current_ui_archive_test {
 protected:
  // Runs the family's command on `input` (written as `input_name`) into a fresh output folder.
  qm::command_result run(const family& f, const bytes& input, const std::string& input_name = "in.dat",
                         rlim_t size_limit = 0) {
    const auto path = write(input_name, input);
    ui_ = platform::headless_ui{};
    ui_.answers.assign(f.answers.begin(), f.answers.end());
    std::optional<test_support::file_size_limit> limit;
    if (size_limit != 0) limit.emplace(size_limit);
    return test_support::run_with_picks(ui_, f.id, path, out_);
  }
  void fresh_output() {
    fs::remove_all(out_);
    fs::create_directories(out_);
  }
  // The box that lists the failures, or "" when there is none.
  std::string failure_box() const {
    for (const auto& t : box_texts())
      if (t.rfind("次のファイルは書き出せませんでした", 0) == 0) return t;
    return {};
  }
  std::string all_boxes() const {
    std::string t;
    for (const auto& b : box_texts()) t += "[" + b + "]\n";
    return t;
  }
  bool completed() const {
    for (const auto& t : box_texts())
      if (t == "処理を完了しました") return true;
    return false;
  }
  // `folder` and the link `link` exchange their names in one step, as anyone who may
  // write the folder above them can do.
  static bool exchange(const fs::path& folder, const fs::path& link) {
    return ::renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0;
  }
  // What the run said is true of `got`: complete only with every file expected; else each
  // one missing is named (the box lists 20 and counts the rest).
  void expect_told_truly(qm::command_result r, const file_map& got, const file_map& expected) const {
    if (r == qm::command_result::success) {
      EXPECT_TRUE(completed());
      EXPECT_EQ(got.size(), expected.size());
      EXPECT_TRUE(got == expected);
      return;
    }
    EXPECT_FALSE(completed());
    const std::string box = failure_box();
    std::size_t missing = 0;
    for (const auto& [name, data] : expected)
      if (!got.count(name)) ++missing;
    EXPECT_GT(missing, 0u) << all_boxes();
    std::size_t named = 0, more = 0;
    for (std::size_t at = box.find('\n'); at != std::string::npos; at = box.find('\n', at + 1)) ++named;
    if (const auto at = box.find("\nほか "); at != std::string::npos) more = std::stoul(box.substr(at + 8));
    EXPECT_EQ(named + more - (more ? 1 : 0), missing) << all_boxes();
  }
  void expect_outputs(const built& b, const file_map& expected) const {
    const file_map got = outputs();
    if (b.exact) {
      EXPECT_EQ(got, expected);
      return;
    }
    std::vector<std::string> want, have;
    for (const auto& [n, _] : expected) want.push_back(n);
    for (const auto& [n, data] : got) {
      have.push_back(n);
      EXPECT_GT(data.size(), 44u) << n;
    }
    EXPECT_EQ(have, want);
  }
};

TEST_F(honest_endings, ordinary_folder_succeeds) {
  for (const auto& f : families()) {
    SCOPED_TRACE(f.name);
    fresh_output();
    const built b = f.build({{"a.bin", 100}, {"b.bin", 50, 2}}, "in");
    EXPECT_EQ(run(f, b.input), qm::command_result::success);
    EXPECT_TRUE(completed());
    EXPECT_EQ(failure_box(), "");
    expect_outputs(b, b.expected);
    expect_nothing_outside({"in.dat"});
  }
}

TEST_F(honest_endings, read_only_folder_fails_with_its_reason) {
  for (const auto& f : families()) {
    SCOPED_TRACE(f.name);
    fresh_output();
    // Where members have folders, one in a folder of its own: the folder cannot be made,
    // and why it cannot is the reason given for the member.
    std::vector<member> ms = {{"a.bin", 100}};
    if (!f.no_member_folders) ms.push_back({"bg\\c.bin", 50, 2});
    const built b = f.build(ms, "in");
    {
      const auto read_only = test_support::refusing_folder::read_only(out_);
      if (!read_only.ready()) GTEST_SKIP() << read_only.why();
      EXPECT_EQ(run(f, b.input), qm::command_result::ended);
    }
    EXPECT_FALSE(completed());
    const std::string box = failure_box();
    if (f.no_member_written_first) {
      SCOPED_TRACE(f.no_member_written_first);
      EXPECT_NE(box.find("（書き込みが許可されていません）"), std::string::npos) << all_boxes();
    } else {
      for (std::size_t i = 0; i < ms.size(); ++i) {
        const std::string shown = f.no_member_folders ? b.names[i] : ms[i].name;
        EXPECT_NE(box.find(shown + ": 書き出せません（書き込みが許可されていません）"), std::string::npos)
            << all_boxes();
      }
    }
    EXPECT_TRUE(outputs().empty());
  }
}

TEST_F(honest_endings, full_file_system_fails_with_its_reason) {
  for (const auto& f : families()) {
    SCOPED_TRACE(f.name);
    fresh_output();
    const built b = f.build({{"small.bin", 100}, {"large.bin", 1'500'000, 2}}, "in");
    EXPECT_EQ(run(f, b.input, "in.dat", 1 << 20), qm::command_result::ended);
    EXPECT_FALSE(completed());
    const std::string box = failure_box();
    EXPECT_NE(box.find(b.names[1] + ": 書き出せません（ディスクの空き容量が足りません）"), std::string::npos)
        << all_boxes();
    // No torn file under the large member's name.
    expect_outputs(b, {{b.names[0], b.expected.at(b.names[0])}});
    expect_nothing_outside({"in.dat"});
  }
}

TEST_F(honest_endings, planted_link_lets_nothing_out) {
  fs::create_directories(dir_ / "elsewhere");
  for (const auto& f : families()) {
    SCOPED_TRACE(f.name);
    fresh_output();
    fs::remove_all(dir_ / "elsewhere");
    fs::create_directories(dir_ / "elsewhere");
    test_support::write_file(dir_ / "elsewhere/victim", bytes{'v'});
    if (!f.no_member_folders) {
      // A folder of the members' is a link out of the output folder: those members are refused.
      fs::create_directory_symlink(dir_ / "elsewhere", out_ / "bg");
      const built b = f.build({{"bg\\a.bin", 100}, {"b.bin", 50, 2}}, "in");
      EXPECT_EQ(run(f, b.input), qm::command_result::ended);
      EXPECT_FALSE(completed());
      const std::string box = failure_box();
      EXPECT_NE(box.find("bg\\a.bin: 書き出せません（保存先フォルダの中にリンクがあります）"), std::string::npos)
          << all_boxes();
      EXPECT_EQ(test_support::read_file(out_ / "b.bin"), pattern(50, 2));
    } else {
      // Why a planted folder link does not apply is in the row; a link planted at an output's own
      // name is the nearest thing: it is replaced, never written through.
      SCOPED_TRACE(f.no_member_folders);
      const built b = f.build({{"a.bin", 100}, {"b.bin", 50, 2}}, "in");
      const fs::path first = out_ / b.names[0];
      fs::create_symlink(dir_ / "elsewhere/victim", first);
      run(f, b.input);
      EXPECT_FALSE(fs::is_symlink(first));
    }
    EXPECT_EQ(test_support::read_file(dir_ / "elsewhere/victim"), bytes{'v'});
    EXPECT_EQ(files_under(dir_ / "elsewhere").size(), 1u);
    expect_nothing_outside({"in.dat", "elsewhere"});
  }
}

TEST_F(honest_endings, a_member_that_cannot_be_written_is_listed_and_the_rest_are_written) {
  for (const auto& f : families()) {
    SCOPED_TRACE(f.name);
    fresh_output();
    const built b = f.build({{"a.bin", 100}, {"b.bin", 50, 2}, {"c.bin", 70, 3}}, "in");
    // A folder that is not empty where the first output goes: no file can take its name.
    fs::create_directories(out_ / b.names[0] / "taken");
    EXPECT_EQ(run(f, b.input), qm::command_result::ended);
    EXPECT_FALSE(completed());
    EXPECT_NE(failure_box().find(b.names[0] + ": 書き出せません（フォルダです）"), std::string::npos) << all_boxes();
    fs::remove_all(out_ / b.names[0]);
    file_map rest = b.expected;
    rest.erase(b.names[0]);
    expect_outputs(b, rest);
    expect_nothing_outside({"in.dat"});
  }
}

TEST_F(honest_endings, a_member_replaced_by_a_later_one_of_its_name_is_noted) {
  for (const auto* list : {&families(), &more_named_families()})
    for (const auto& f : *list) {
      SCOPED_TRACE(f.name);
      if (f.no_member_folders) continue;  // numbered: no two members share a name
      fresh_output();
      // The later "a.bin" stays; the run still succeeds.
      const built b = f.build({{"a.bin", 100}, {"b.bin", 50, 2}, {"a.bin", 70, 3}}, "in");
      EXPECT_EQ(run(f, b.input), qm::command_result::success) << all_boxes();
      EXPECT_TRUE(completed());
      EXPECT_EQ(failure_box(), "");
      expect_outputs(b, b.expected);
      std::size_t noted = 0;
      for (const auto& t : box_texts())
        if (t.rfind("次のファイルは次のように書き出しました", 0) == 0 &&
            t.find("\na.bin: 同じ名前の後のメンバーで置き換えました") != std::string::npos)
          ++noted;
      EXPECT_EQ(noted, 1u) << all_boxes();
      EXPECT_EQ(all_boxes().find("b.bin: 同じ名前"), std::string::npos) << all_boxes();
    }
}

// Tables that run to the end of their file and end inside an entry: the whole entries
// before the cut are written, and the run fails saying what was cut.
TEST_F(honest_endings, index_table_cut_inside_an_entry_fails_after_the_members_before_it) {
  struct cut_case {
    const char* name;
    int id;
    std::vector<std::pair<std::string, bytes>> files;  // the first is the picked input
    file_map written;
    std::string line;
  };
  const std::vector<test_support::archive_entry> two = {{"a.txt", pattern(40)}, {"b.txt", pattern(30, 2)}};
  auto ykc = test_support::ykc_archive(two);
  ykc.pop_back();
  const auto ppac = test_support::ppac_archive(two);
  bytes hed_short = ppac.hed;
  hed_short.pop_back();
  bytes hed_28 = ppac.hed;
  hed_28.resize(28);
  const std::vector<cut_case> cases = {
      {"YKC001 one byte short",
       40243,
       {{"in.dat", ykc}},
       {{"a.txt", pattern(40)}},
       "in.dat: 目次が途中で終わっています（最後の項目は 20 バイトのうち 19 バイトしかないため、書き出していません）"},
      {"PPAC one byte short",
       40202,
       {{"in.hed", hed_short}, {"in.pac", ppac.pac}},
       {{"a.txt", pattern(40)}},
       "in.hed: 目次が途中で終わっています（最後の項目は 32 バイトのうち 31 バイトしかないため、書き出していません）"},
      {"PPAC cut to 28 bytes",
       40202,
       {{"in.hed", hed_28}, {"in.pac", ppac.pac}},
       {},
       "in.hed: 目次が途中で終わっています（最後の項目は 32 バイトのうち 12 バイトしかないため、書き出していません）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_output();
    std::vector<std::string> inputs;
    for (const auto& [name, data] : c.files) {
      write(name, data);
      inputs.push_back(name);
    }
    ui_ = platform::headless_ui{};
    EXPECT_EQ(test_support::run_with_picks(ui_, c.id, dir_ / c.files[0].first, out_), qm::command_result::ended);
    EXPECT_FALSE(completed());
    EXPECT_NE(failure_box().find(c.line), std::string::npos) << all_boxes();
    EXPECT_EQ(outputs(), c.written);
    expect_nothing_outside(inputs);
    for (const auto& name : inputs) fs::remove(dir_ / name);
  }
}

TEST_F(honest_endings, archive_cut_inside_its_last_member_keeps_the_bytes_and_fails) {
  for (const auto& f : families()) {
    SCOPED_TRACE(f.name);
    if (f.cut_invisible) continue;  // the family's row says why
    fresh_output();
    // Large enough that the cut falls among an Ogg stream's sound, after its headers.
    built b = f.build({{"a.bin", 100}, {"b.bin", 200000, 2}}, "in");
    b.input.resize(b.input.size() - 1500);
    EXPECT_EQ(run(f, b.input), qm::command_result::ended);
    EXPECT_FALSE(completed());
    const std::string last = b.names.back();
    const std::string box = failure_box();
    EXPECT_NE(box.find(last + ": "), std::string::npos) << all_boxes();
    EXPECT_NE(box.find("途中で終わっています"), std::string::npos) << all_boxes();
    const file_map out = outputs();
    ASSERT_EQ(out.size(), 2u);
    const bytes& kept = out.at(last);
    EXPECT_GT(kept.size(), 0u);
    if (b.exact) {
      EXPECT_EQ(out.at(b.names[0]), b.expected.at(b.names[0]));
      EXPECT_LT(kept.size(), 200000u);
      EXPECT_EQ(kept, slice(b.expected.at(last), 0, kept.size()));
    }
    expect_nothing_outside({"in.dat"});
  }
}

TEST_F(honest_endings, name_too_long_is_written_shortened_and_noted) {
  std::string kanji_100;
  for (int i = 0; i < 100; ++i) kanji_100 += "音";  // 300 bytes of UTF-8
  // An input name that fits a directory entry, whose numbered outputs do not.
  const std::string long_stem = kanji_100.substr(0, 83 * 3);
  for (const auto& f : families()) {
    SCOPED_TRACE(f.name);
    fresh_output();
    std::string input_name = "in.dat";
    built b;
    if (!f.no_long_member_names) {
      b = f.build({{kanji_100 + ".bin", 100}}, "in");
    } else {
      SCOPED_TRACE(f.no_long_member_names);
      if (!f.no_member_folders) continue;  // names of a fixed short width: nothing can be too long
      input_name = long_stem + ".dat";
      b = f.build({{"a.bin", 100}}, long_stem);
    }
    EXPECT_EQ(run(f, b.input, input_name), qm::command_result::success);
    EXPECT_TRUE(completed());
    EXPECT_EQ(failure_box(), "");
    const file_map out = outputs();
    ASSERT_EQ(out.size(), 1u);
    const std::string written = out.begin()->first;
    EXPECT_LE(written.size(), 255u);
    EXPECT_EQ(fs::path(written).extension(), fs::path(b.expected.begin()->first).extension()) << written;
    if (b.exact) {
      EXPECT_EQ(out.begin()->second, b.expected.begin()->second);
    }
    bool noted = false;
    for (const auto& t : box_texts())
      noted |= t.rfind("次のファイルは次のように書き出しました", 0) == 0 && t.find(written) != std::string::npos;
    EXPECT_TRUE(noted);
    expect_nothing_outside({input_name, "in.dat"});
  }
}

// How many times `name` stands in the run's boxes.
std::size_t times_named(const std::vector<std::string>& boxes, const std::string& name) {
  std::size_t n = 0;
  for (const auto& t : boxes)
    for (std::size_t at = t.find(name); at != std::string::npos; at = t.find(name, at + name.size())) ++n;
  return n;
}

// Standard error of this process, kept in a file of the build's scratch folder while
// it lives: what the program's own lines (progress, notes) print.
class stderr_capture {
 public:
  stderr_capture() {
    std::string name = (fs::temp_directory_path() / "stderr.XXXXXX").string();
    file_ = ::mkstemp(name.data());
    if (file_ < 0) return;
    ::unlink(name.c_str());
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    if (saved_ >= 0) ::dup2(file_, STDERR_FILENO);
  }
  ~stderr_capture() {
    restore();
    if (file_ >= 0) ::close(file_);
  }
  stderr_capture(const stderr_capture&) = delete;
  stderr_capture& operator=(const stderr_capture&) = delete;
  // All that was printed; standard error is the test's own again.
  std::string take() {
    restore();
    std::string text;
    char buffer[4096];
    for (ssize_t n; file_ >= 0 && (n = ::pread(file_, buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0;)
      text.append(buffer, static_cast<std::size_t>(n));
    return text;
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  int file_ = -1;
  int saved_ = -1;
};

// True when `printed` holds a byte a terminal would obey: one below 0x20 other
// than the ends of its lines, or DEL.
bool holds_raw_control(std::string_view printed) {
  return std::any_of(printed.begin(), printed.end(),
                     [](char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F; });
}

// Every entry under `folder` (files and folders) whose name holds a control character.
std::vector<std::string> control_named_entries(const fs::path& folder) {
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (holds_raw_control(name) || name.find('\n') != std::string::npos) found.push_back(common::shown_text(name));
  }
  return found;
}

// Member names with control characters: no game names a file so, and a terminal
// that printed one would obey it. Every family that names its members by its index
// refuses each such member by name, makes nothing of it, and writes the rest.
TEST_F(honest_endings, member_names_with_control_characters_are_refused_in_every_family) {
  const std::vector<std::string> bad = {"e\x1b]0;X\x07.bin", "l1\nl2.bin", "d\x7f.bin", "t\t.bin", "bg\x1b\\c.bin"};
  std::vector<const family*> named_families;
  for (const auto* list : {&families(), &more_named_families()})
    for (const family& f : *list)
      if (!f.no_member_folders) named_families.push_back(&f);
  for (const family* f : named_families) {
    SCOPED_TRACE(f->name);
    fresh_output();
    std::vector<member> ms = {{"a.bin", 100}};
    for (std::size_t i = 0; i < bad.size(); ++i) ms.push_back({bad[i], 10, static_cast<std::uint32_t>(i + 2)});
    ms.push_back({"bg\\b.bin", 50, 9});
    const built b = f->build(ms, "in");
    std::ostringstream printed;
    ui_ = platform::headless_ui{&printed};
    ui_.answers.assign(f->answers.begin(), f->answers.end());
    stderr_capture errors;
    EXPECT_EQ(test_support::run_with_picks(ui_, f->id, write("in.dat", b.input), out_), qm::command_result::ended);
    const std::string error_text = errors.take();
    EXPECT_FALSE(completed());
    EXPECT_EQ(control_named_entries(out_), std::vector<std::string>{});
    const std::string box = failure_box();
    EXPECT_EQ(times_named({box}, "名前に制御文字があります"), bad.size()) << all_boxes();
    file_map good;
    for (const std::string& n : {b.names.front(), b.names.back()}) good[n] = b.expected.at(n);
    expect_outputs(b, good);
    expect_nothing_outside({"in.dat"});
    EXPECT_FALSE(holds_raw_control(printed.str())) << common::shown_text(printed.str());
    EXPECT_FALSE(holds_raw_control(error_text)) << common::shown_text(error_text);
  }
}

// The GIFT archive of the report, the refused names in the run's list as the user
// reads them; the same through the built program, with its exit status and its two
// streams.
TEST_F(honest_endings, gift_member_names_with_control_characters_are_named_escaped_and_never_printed_raw) {
  const family& gift =
      *std::find_if(families().begin(), families().end(), [](const family& f) { return f.id == 40253; });
  struct bad_member {
    std::string stored;
    std::string line;  // in the run's list
  };
  const std::vector<bad_member> bad = {
      {"a\x1b]0;PWNED\x07"
       "b.txt",
       "a\\x1b]0;PWNED\\x07b.txt: 名前に制御文字があります"},
      {"line1\nline2.txt", "line1\\x0aline2.txt: 名前に制御文字があります"},
      {"del\x7f.txt", "del\\x7f.txt: 名前に制御文字があります"},
      {"tab\there.txt", "tab\\x09here.txt: 名前に制御文字があります"},
      {"bg\x1b\\c.bin", "bg\\x1b\\c.bin: 名前に制御文字があります"},
      {"..\\..\\esc\x1b[1m.txt", "..\\..\\esc\\x1b[1m.txt: 保存先フォルダの外を指す名前です"},
  };
  std::vector<test_support::archive_entry> entries = {{"a.bin", pattern(100)}};
  for (std::size_t i = 0; i < bad.size(); ++i) {
    entries.push_back({bad[i].stored, pattern(10, static_cast<std::uint32_t>(i + 2))});
    if (i == 2) entries.push_back({cp932("表.txt"), pattern(70, 20)});
  }
  entries.push_back({"bg\\b.bin", pattern(50, 21)});
  const file_map good = {{"a.bin", pattern(100)}, {"表.txt", pattern(70, 20)}, {"bg/b.bin", pattern(50, 21)}};
  const fs::path input = write("in.dat", test_support::gift_pak(entries));
  // Each refused member has its own line in the list (`box` with line breaks `line_break`).
  auto expect_listed = [&](const std::string& box, const std::string& line_break) {
    std::vector<std::string> list_lines;
    for (std::size_t from = 0, at = 0; at != std::string::npos; from = at + line_break.size()) {
      at = box.find(line_break, from);
      list_lines.push_back(box.substr(from, at - from));
    }
    for (const auto& m : bad)
      EXPECT_NE(std::find(list_lines.begin(), list_lines.end(), m.line), list_lines.end()) << m.line << "\n" << box;
  };

  // In this process, with the members' threads the test run fixes (none, one, several).
  std::ostringstream printed;
  ui_ = platform::headless_ui{&printed};
  stderr_capture errors;
  EXPECT_EQ(test_support::run_with_picks(ui_, gift.id, input, out_), qm::command_result::ended);
  const std::string error_text = errors.take();
  expect_listed(failure_box(), "\n");
  EXPECT_EQ(outputs(), good);
  EXPECT_EQ(control_named_entries(dir_), std::vector<std::string>{});
  expect_nothing_outside({"in.dat"});
  EXPECT_FALSE(holds_raw_control(printed.str())) << common::shown_text(printed.str());
  EXPECT_FALSE(holds_raw_control(error_text)) << common::shown_text(error_text);

  // The built program: exit 1, the list on standard output, each line on standard error.
  fresh_output();
  const auto run = program_test::run_converter(dir_, gift.id, input, out_);
  EXPECT_EQ(run.status, 1);
  ASSERT_EQ(run.lines.size(), 1u) << run.output;
  expect_listed(run.lines[0], "\\n");
  for (const auto& m : bad)
    EXPECT_NE(run.errors.find("quillmarch-tern: " + m.line + "\n"), std::string::npos) << m.line;
  EXPECT_EQ(outputs(), good);
  EXPECT_EQ(control_named_entries(dir_), std::vector<std::string>{});
  EXPECT_FALSE(holds_raw_control(run.output)) << common::shown_text(run.output);
  EXPECT_FALSE(holds_raw_control(run.errors)) << common::shown_text(run.errors);
}

// The user's own file names are theirs to keep, but printed they show escaped too:
// a file a folder run skips, and an archive whose index is refused.
TEST_F(honest_endings, the_users_own_names_with_control_characters_are_printed_escaped) {
  const std::string odd = "b\x1b]0;PWNED\x07\n";
  const std::string shown = "b\\x1b]0;PWNED\\x07\\x0a";
  const fs::path folder = dir_ / "in";
  fs::create_directories(folder);
  test_support::write_file(folder / "a.bbm", pattern(100));
  test_support::write_file(folder / (odd + ".bbm"), pattern(10));
  const auto folder_run = program_test::run_converter(dir_, 40060, folder, out_);
  EXPECT_EQ(folder_run.status, 1);
  EXPECT_NE(folder_run.output.find("\\n" + shown + ".bbm: 画像のヘッダーより短いファイルです"), std::string::npos)
      << folder_run.output;
  EXPECT_FALSE(holds_raw_control(folder_run.output)) << common::shown_text(folder_run.output);
  EXPECT_FALSE(holds_raw_control(folder_run.errors)) << common::shown_text(folder_run.errors);

  // An index that claims more entries than the archive holds is refused, naming the archive.
  fresh_output();
  const fs::path archive = write(odd + ".pak", bytes(64, 0xFF));
  const auto archive_run = program_test::run_converter(dir_, 40253, archive, out_);
  EXPECT_EQ(archive_run.status, 1);
  EXPECT_NE(archive_run.errors.find((dir_ / (shown + ".pak")).string() + ": 目次を読めません"), std::string::npos)
      << common::shown_text(archive_run.errors);
  EXPECT_FALSE(holds_raw_control(archive_run.output)) << common::shown_text(archive_run.output);
  EXPECT_FALSE(holds_raw_control(archive_run.errors)) << common::shown_text(archive_run.errors);
}

// The Ogg carvers on a disk that fills up: one pass, each stream either
// written or named once as not written, and the streams after the one that
// did not fit still tried.
TEST_F(honest_endings, ogg_carver_on_a_full_disk_names_each_stream_not_written_once) {
  struct disk {
    const char* name;
    rlim_t file_size_limit;   // a limit per file (EFBIG), or
    std::size_t file_system;  // a file system of this size (ENOSPC)
  };
  const disk disks[] = {{"file size limit", 1 << 20, 0}, {"small file system", 0, 256 * 1024}};
  const family& ogg = *std::find_if(families().begin(), families().end(), [](const family& f) { return f.id == 224; });
  // A short stream, one too large to fit, and a short one after it.
  const built b = ogg.build({{"a.bin", 100}, {"large.bin", 1'500'000, 2}, {"c.bin", 100, 3}}, "in");
  for (int id : {224, 226})
    for (const disk& d : disks) {
      SCOPED_TRACE(std::to_string(id) + " " + d.name);
      fresh_output();
      std::optional<test_support::refusing_folder> small;
      if (d.file_system != 0) {
        small.emplace(test_support::refusing_folder::full_after(out_, d.file_system));
        if (!small->ready()) {
          std::printf("skipped (%s): %s\n", d.name, small->why().c_str());
          continue;
        }
      }
      family f = ogg;
      f.id = id;
      EXPECT_EQ(run(f, b.input, "in.dat", d.file_size_limit), qm::command_result::ended);
      EXPECT_FALSE(completed());
      const file_map out = outputs();
      for (const std::string& name : b.names) {
        const std::size_t named = times_named(box_texts(), name);
        if (out.count(name)) {
          EXPECT_EQ(named, 0u) << name << " was written and named\n" << all_boxes();
          EXPECT_GT(out.at(name).size(), 44u) << name;
        } else {
          EXPECT_EQ(named, 1u) << name << " was not written\n" << all_boxes();
        }
      }
      EXPECT_EQ(out.count(b.names[0]), 1u) << "the stream before the full disk is kept";
      EXPECT_EQ(out.count(b.names[1]), 0u);
      if (d.file_size_limit != 0) {
        EXPECT_EQ(out.count(b.names[2]), 1u) << "the stream after the one that did not fit was not tried";
      }
    }
}

// The converters that write one file beside nothing else, on output folders
// that refuse it: full, read-only, missing (made, as the extractors make
// theirs), and one that cannot be made. Nothing ends without its reason.
TEST_F(honest_endings, one_file_converters_end_with_their_reason) {
  struct tool {
    int id;
    std::string input_name;
    std::string input;
    std::string output_name;
  };
  const std::string tone = test_support::pcm16_bytes(test_support::test_tone(300'000, 2, 44100));
  const tool tools[] = {
      {40120, "a.wav", test_support::make_wave(tone), "a.ogg"},
      {40121, "a.ogg", test_support::encode_vorbis(test_support::test_tone(300'000, 2, 44100), {}), "a.wav"},
      {40099, "a.png", test_support::make_png({.width = 700, .height = 500}), "a.bmp"},
      {40228, "a.wrg", tone, "a.wav"},
  };
  enum class where { full, read_only, missing, cannot_be_made };
  struct folder_case {
    const char* name;
    where w;
    const char* reason;  // in the failure box; nullptr: the run succeeds
  };
  const folder_case folders[] = {
      {"full", where::full, ": 書き出せません（ディスクの空き容量が足りません）"},
      {"read-only", where::read_only, "（書き込みが許可されていません）"},
      {"missing", where::missing, nullptr},
      {"cannot be made", where::cannot_be_made,
       "保存先フォルダを作れません（フォルダではないものがパスの途中にあります）"},
  };
  for (const tool& t : tools)
    for (const folder_case& c : folders) {
      SCOPED_TRACE(std::to_string(t.id) + " " + c.name);
      fs::remove_all(dir_);
      fs::create_directories(out_);
      const fs::path input = dir_ / t.input_name;
      test_support::write_text(input, t.input);
      fs::path output = out_;
      std::optional<test_support::refusing_folder> read_only;
      std::optional<test_support::file_size_limit> limit;
      switch (c.w) {
        case where::full:
          limit.emplace(8192);
          break;
        case where::read_only:
          read_only.emplace(test_support::refusing_folder::read_only(out_));
          if (!read_only->ready()) {
            std::printf("skipped (read-only): %s\n", read_only->why().c_str());
            continue;
          }
          break;
        case where::missing:
          output = dir_ / "new" / "out";
          break;
        case where::cannot_be_made:
          test_support::write_text(dir_ / "file", "x");
          output = dir_ / "file" / "out";
          break;
      }
      ui_ = platform::headless_ui{};
      const auto r = test_support::run_with_picks(ui_, t.id, input, output);
      limit.reset();
      read_only.reset();
      if (!c.reason) {
        EXPECT_EQ(r, qm::command_result::success) << all_boxes();
        EXPECT_TRUE(fs::is_regular_file(output / t.output_name));
        continue;
      }
      EXPECT_EQ(r, qm::command_result::ended);
      EXPECT_FALSE(completed());
      EXPECT_NE(failure_box().find(c.reason), std::string::npos) << all_boxes();
      EXPECT_TRUE(files_under(dir_ / "out").empty());
      EXPECT_EQ(test_support::read_text(input), t.input) << "the input is kept";
    }
}

// The picked folder swapped for a link to a folder outside, by an atomic rename
// exchange as anyone who can write its parent can do, once the run has made its
// first folders: nothing reaches the link's target, and what the run says is
// true of the folder it was given, wherever that folder now stands.
// Many small members in numbered folders ("d00\\m0000.bin"...), and the files they make.
struct folders_of_members {
  std::vector<test_support::archive_entry> entries;
  file_map expected;
};
folders_of_members small_members(int folders, int per_folder, std::size_t smallest) {
  folders_of_members f;
  for (int d = 0; d < folders; ++d)
    for (int m = 0; m < per_folder; ++m) {
      char name[32];
      std::snprintf(name, sizeof name, "d%02d\\m%04d.bin", d, d * per_folder + m);
      const bytes data =
          pattern(smallest + static_cast<std::size_t>(m), static_cast<std::uint32_t>(d * per_folder + m));
      f.entries.push_back({name, data});
      f.expected[output_name(name)] = data;
    }
  return f;
}

TEST_F(honest_endings, output_folder_swapped_for_a_link_mid_run_lets_nothing_out) {
  const auto [entries, expected] = small_members(100, 50, 64);
  const fs::path input = write("in.dat", test_support::gift_pak(entries));
  const fs::path outside = dir_ / "outside", swapped = dir_ / "swapped";
  fs::create_directories(outside);
  fs::create_directory_symlink(outside, swapped);

  std::atomic<bool> done{false}, swapped_while_running{false};
  std::thread watcher([&] {
    struct stat st {};
    while (!done.load()) {
      if (::lstat((out_ / "d03").c_str(), &st) == 0) {
        if (exchange(out_, swapped)) swapped_while_running = !done.load();
        return;
      }
      std::this_thread::yield();
    }
  });
  ui_ = platform::headless_ui{};
  const auto r = test_support::run_with_picks(ui_, 40253, input, out_);
  done = true;
  watcher.join();
  ASSERT_TRUE(swapped_while_running) << "the run ended before the folder was swapped";
  ASSERT_TRUE(fs::is_symlink(out_));

  // The real folder now stands at the link's old name.
  EXPECT_TRUE(files_under(outside).empty());
  EXPECT_TRUE(fs::is_empty(outside));
  expect_told_truly(r, files_under(swapped), expected);
}

// The headless ui that does `at_start` as the command's work begins: the output folder
// is pinned by then, and nothing written yet.
struct ui_with_a_start : platform::headless_ui {
  std::function<void()> at_start;
  void run_busy(std::string_view text, const std::function<void()>& work) override {
    if (at_start) at_start();
    headless_ui::run_busy(text, work);
  }
};

// A picked folder that does not exist yet, whose parent is swapped for a link to a
// folder outside once the command has begun: the folder is made where the start
// named it (below the parent as it was), nothing reaches the link's target, and what
// the run says is true of that folder.
TEST_F(honest_endings, picked_folder_not_made_yet_holds_when_its_parent_is_swapped) {
  const auto [entries, expected] = small_members(20, 50, 16);
  const fs::path input = write("in.dat", test_support::gift_pak(entries));
  const fs::path parent = dir_ / "par", picked = parent / "out";
  const fs::path outside = dir_ / "outside", swapped = dir_ / "swapped";
  fs::create_directories(parent);
  fs::create_directories(outside);
  fs::create_directory_symlink(outside, swapped);

  ui_with_a_start ui;
  bool swapped_at_start = false;
  ui.at_start = [&] { swapped_at_start = !fs::exists(picked) && exchange(parent, swapped); };
  const auto r = test_support::run_with_picks(ui, 40253, input, picked);
  ui_ = ui;
  ASSERT_TRUE(swapped_at_start);
  ASSERT_TRUE(fs::is_symlink(parent));

  // The parent as it was now stands at the link's old name.
  EXPECT_TRUE(fs::is_empty(outside)) << files_under(outside).size() << " files outside";
  expect_told_truly(r, files_under(swapped / "out"), expected);
  EXPECT_EQ(r, qm::command_result::success) << all_boxes();
}

// The picked folder swapped for a link to a folder outside once a number of members
// stand written, where the files outside bear the members' names and other contents:
// what the run converts is what it wrote, read in the folder it was given (every
// BMP or WAVE file is made from its member, none from outside), nothing outside
// changes, and what the run says is true of that folder.
TEST_F(honest_endings, conversions_read_back_only_what_the_run_wrote) {
  constexpr int members = 400, swap_after = 120;
  struct road {
    const char* name;
    int id;
    const char* input_name;
    // Member i: its stored name, its bytes, the bytes of the file of its name outside,
    // and the file the run makes of it.
    std::function<std::string(int)> member_name;
    std::function<bytes(int)> member, outside;
    std::function<std::string(int)> made_name;
    std::function<bytes(int)> made;
  };
  // Every member the same picture; the files outside, another (its BMP is told apart).
  const std::string png = test_support::make_png({.width = 2, .height = 2});
  const std::string other_png = test_support::make_png({.width = 3, .height = 2});
  const fs::path reference = dir_ / "reference";
  test_support::write_text(dir_ / "reference.png", png);
  ASSERT_EQ(qm::convert_png_to_bmp(dir_ / "reference.png", reference), 1);
  const bytes bmp = test_support::read_file(reference);
  fs::remove(reference);
  fs::remove(dir_ / "reference.png");
  auto numbered_name = [](const char* format) {
    return [format](int i) {
      char name[32];
      std::snprintf(name, sizeof name, format, i);
      return std::string(name);
    };
  };
  const road roads[] = {
      {"PNG to BMP", 217, "cg.paz", numbered_name("cg\\p%04d.png"), [&](int) { return as_bytes(png); },
       [&](int) { return as_bytes(other_png); }, numbered_name("cg/p%04d.bmp"), [&](int) { return bmp; }},
      {".nbz to WAVE", 40046, "voice.sar", numbered_name("v\\n%04d.nbz"),
       [](int i) { return test_support::nbz_file(pattern(64, static_cast<std::uint32_t>(i)), 1); },
       [](int i) { return test_support::nbz_file(pattern(64, static_cast<std::uint32_t>(100000 + i)), 1); },
       numbered_name("v/n%04d.wav"), [](int i) { return pattern(64, static_cast<std::uint32_t>(i)); }},
  };
  for (const road& w : roads) {
    SCOPED_TRACE(w.name);
    const fs::path outside = dir_ / "outside", swapped = dir_ / "swapped";
    file_map expected;
    std::vector<test_support::archive_entry> entries;
    for (int i = 0; i < members; ++i) {
      const std::string name = w.member_name(i);
      entries.push_back({name, w.member(i)});
      test_support::write_file(outside / output_name(name), w.outside(i));
      expected[w.made_name(i)] = w.made(i);
    }
    const file_map outside_before = files_under(outside);
    fs::create_directory_symlink(outside, swapped);
    bytes input;
    if (w.id == 217)
      input = test_support::minori_paz(entries_as<test_support::minori_paz_entry>(entries, [](const auto& e) {
        return test_support::minori_paz_entry{e.name, e.bytes};
      }));
    else
      input = test_support::sar_archive(entries_as<test_support::sar_entry>(entries, [](const auto& e) {
        return test_support::sar_entry{e.name, e.bytes};
      }));
    const fs::path in = write(w.input_name, input);

    bool swapped_mid_run = false;
    qm::set_written_hook([&](std::size_t count) {
      if (count == swap_after) swapped_mid_run = exchange(out_, swapped);
    });
    ui_ = platform::headless_ui{};
    const auto r = test_support::run_with_picks(ui_, w.id, in, out_);
    qm::set_written_hook({});
    ASSERT_TRUE(swapped_mid_run);

    EXPECT_TRUE(files_under(outside) == outside_before) << "a file outside changed";
    // The folder as it was given now stands at the link's old name.
    const file_map got = files_under(swapped);
    std::size_t from_outside = 0;
    for (const auto& [name, data] : got)
      if (expected.count(name) && data != expected.at(name)) ++from_outside;
    EXPECT_EQ(from_outside, 0u) << "files made from what lay outside";
    expect_told_truly(r, got, expected);
    EXPECT_EQ(r, qm::command_result::success) << all_boxes();
    fs::remove(out_);  // the link
    test_support::remove_scratch(swapped);
    test_support::remove_scratch(outside);
    fresh_output();
  }
}

// A picked folder that cannot be made (below a folder the user may not write, on
// a read-only disk, below a file) is said once with its reason, and nothing is tried.
TEST_F(honest_endings, output_folder_that_cannot_be_made_is_said_once) {
  const family& gift =
      *std::find_if(families().begin(), families().end(), [](const family& f) { return f.id == 40253; });
  std::vector<member> ms;
  for (int i = 0; i < 200; ++i) ms.push_back({"bg\\m" + std::to_string(i) + ".bin", 10});
  const built b = gift.build(ms, "in");
  // The run as nobody below needs the input and the folders where it can reach them.
  const test_support::folder_for_nobody shared;
  const fs::path base = shared.ready() ? shared.path() : dir_;
  const fs::path input = base / "in.dat";
  test_support::write_file(input, b.input);
  const fs::path parent = base / "locked", picked = parent / "out";
  enum class how { read_only, not_writable, file };
  struct row {
    const char* name;
    how h;
    std::vector<int> reasons;  // any one of them
  };
  const row rows[] = {
      {"read-only disk", how::read_only, {EROFS, EACCES}},
      {"folder the user may not write", how::not_writable, {EACCES}},
      {"below a file", how::file, {ENOTDIR}},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.name);
    test_support::remove_scratch(parent);
    std::optional<test_support::refusing_folder> read_only;
    struct answer {
      qm::command_result result;
      std::vector<std::string> boxes;
    };
    answer a;
    if (c.h == how::file) {
      test_support::write_text(parent, "x");
      ui_ = platform::headless_ui{};
      a = {test_support::run_with_picks(ui_, gift.id, input, picked), box_texts()};
    } else if (c.h == how::read_only) {
      fs::create_directories(parent);
      read_only.emplace(test_support::refusing_folder::read_only(parent));
      if (!read_only->ready()) {
        std::printf("skipped (%s): %s\n", c.name, read_only->why().c_str());
        continue;
      }
      ui_ = platform::headless_ui{};
      a = {test_support::run_with_picks(ui_, gift.id, input, picked), box_texts()};
    } else {
      // Root writes everywhere: the run is made as nobody, in a child.
      if (!shared.ready()) {
        std::printf("skipped (%s): %s\n", c.name, shared.why().c_str());
        continue;
      }
      fs::create_directories(parent);
      fs::permissions(parent, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
      const test_support::nobody_run run = test_support::as_nobody([&] {
        ui_ = platform::headless_ui{};
        const auto r = test_support::run_with_picks(ui_, gift.id, input, picked);
        std::string text = std::to_string(static_cast<int>(r));
        for (const auto& t : box_texts()) text += '\0' + t;
        return text;
      });
      if (!run.skipped.empty()) {
        std::printf("skipped (%s): %s\n", c.name, run.skipped.c_str());
        continue;
      }
      ASSERT_TRUE(run.failed.empty()) << run.failed;
      std::vector<std::string> parts;
      for (std::size_t from = 0;;) {
        const std::size_t at = run.out.find('\0', from);
        parts.push_back(run.out.substr(from, at - from));
        if (at == std::string::npos) break;
        from = at + 1;
      }
      a.result = static_cast<qm::command_result>(std::stoi(parts[0]));
      a.boxes.assign(parts.begin() + 1, parts.end());
    }
    EXPECT_EQ(a.result, qm::command_result::ended);
    std::string all;
    for (const auto& t : a.boxes) all += "[" + t + "]\n";
    ASSERT_EQ(a.boxes.size(), 1u) << all;
    bool one_of = false;
    for (int reason : c.reasons)
      one_of |= a.boxes[0] == "次のファイルは書き出せませんでした\n" + picked.string() +
                                  ": 保存先フォルダを作れません（" + common::text_reason(reason) + "）";
    EXPECT_TRUE(one_of) << all;
    read_only.reset();
    EXPECT_FALSE(fs::exists(picked));
  }
  test_support::remove_scratch(parent);
  // The program itself ends with status 1 and that one line.
  test_support::write_text(parent, "x");
  const auto run = program_test::run_converter(dir_, gift.id, input, picked);
  EXPECT_EQ(run.status, 1);
  ASSERT_EQ(run.lines.size(), 1u);
  EXPECT_NE(run.lines[0].find(picked.string() + ": 保存先フォルダを作れません（" + common::text_reason(ENOTDIR) + "）"),
            std::string::npos)
      << run.lines[0];
}

// A folder run: the files it skipped as damaged or short end the run as failed, listed by name.
TEST_F(honest_endings, folder_run_lists_the_files_it_skipped) {
  struct folder_case {
    const char* name;
    int id;
    std::vector<std::pair<std::string, bytes>> files;
    std::string skipped;  // "name: reason"
    std::string written;
  };
  const std::vector<folder_case> cases = {
      {"bbm",
       40060,
       {{"a.bbm", pattern(100)}, {"b.bbm", pattern(10)}},
       "b.bbm: 画像のヘッダーより短いファイルです",
       "a.bmp"},
      {"zbm", 40062, {{"c.zbm", pattern(40)}}, "c.zbm: 圧縮データが壊れているか", ""},
      {"ggf",
       40020,
       {{"a.ggf", pattern(100)}, {"b.ggf", pattern(5)}},
       "b.ggf: 画像のヘッダーより短いファイルです",
       "a.bmp"},
      {"pdt", 40029, {{"p.pdt", pattern(100)}}, "p.pdt: PDT10 形式ではないか、ヘッダーが壊れています", ""},
      {"mgf", 40093, {{"m.mgf", pattern(8)}}, "m.mgf: 画像のヘッダーより短いファイルです", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_output();
    const fs::path in = dir_ / "in";
    fs::remove_all(in);
    fs::create_directories(in);
    for (const auto& [name, data] : c.files) test_support::write_file(in / name, data);
    ui_ = platform::headless_ui{};
    EXPECT_EQ(test_support::run_with_picks(ui_, c.id, in, out_), qm::command_result::ended);
    EXPECT_FALSE(completed());
    EXPECT_NE(failure_box().find(c.skipped), std::string::npos) << failure_box();
    if (!c.written.empty()) {
      EXPECT_TRUE(outputs().count(c.written)) << c.written;
    }
  }
}

}  // namespace
}  // namespace plain_archive_test
