// Failures learnt late (from a write finished on another thread) take the place
// in the list that a single loop would have given them.
#include "converter/extractors/member_output.h"

#include "converter/toolkit/range_copy.h"
#include "converter/toolkit/run_outcome.h"
#include "platform/output_root.h"
#include "platform/pending_file.h"
#include "tests/support/shared/refusing_folder.h"
#include "tests/support/shared/scratch_folder.h"
#include "tests/support/shared/whole_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

TEST(member_output, late_failures_go_where_they_were_marked) {
  // Each step: "n X" notes X now; "m X" marks X's place, "late" notes the marked ones.
  struct row {
    std::vector<std::string> steps;
    std::vector<std::string> listed;
  };
  const std::vector<row> rows = {
      {{"m a", "late"}, {"a"}},
      {{"n a", "m b", "n c", "late"}, {"a", "b", "c"}},
      {{"m a", "n b", "m c", "n d", "late"}, {"a", "b", "c", "d"}},
      {{"m a", "m b", "n c", "late"}, {"a", "b", "c"}},
      {{"m a", "n b", "late", "m c", "n d", "late"}, {"a", "b", "c", "d"}},
      {{"n a", "m b", "late", "n c", "m d", "n e", "m f", "late", "n g"}, {"a", "b", "c", "d", "e", "f", "g"}},
  };
  for (const row& r : rows) {
    std::string trace;
    for (const auto& s : r.steps) trace += s + "; ";
    SCOPED_TRACE(trace);
    qm::run_outcome run;  // takes the failures the box never showed
    qm::member_output out("out", 0);
    std::vector<std::pair<std::size_t, std::string>> marked;
    for (const auto& s : r.steps) {
      if (s == "late") {
        for (const auto& [mark, name] : marked) out.note_at(mark, name, "w");
        marked.clear();
      } else if (s[0] == 'm') {
        marked.emplace_back(out.failure_mark(), s.substr(2));
      } else {
        out.note(s.substr(2), "w");
      }
    }
    std::vector<std::string> listed;
    for (const auto& p : out.problems()) listed.push_back(p.substr(0, p.find(':')));
    EXPECT_EQ(listed, r.listed);
    EXPECT_TRUE(out.has_problems());
  }
}

// The member's file is read back where it was written, or not at all: one that is
// gone, or a link by then, is not converted, and the member is named with the reason.
TEST(member_output, a_conversion_reads_only_the_members_own_file) {
  namespace fs = std::filesystem;
  test_support::scratch_folder dir;
  const fs::path at = dir.path() / "out", outside = dir.path() / "outside.ogg";
  fs::create_directories(at);
  test_support::write_text(outside, "outside");
  const platform::output_root_scope scope(at);
  qm::member_output out(at, 100);
  for (const char* name : {"kept.ogg", "linked.ogg", "gone.ogg"}) {
    test_support::write_text(at / name, name);
    out.wrote(name, at / name);
  }
  fs::remove(at / "linked.ogg");
  fs::create_symlink(outside, at / "linked.ogg");
  fs::remove(at / "gone.ogg");
  std::vector<std::string> read;
  for (const char* name : {"kept.ogg", "linked.ogg", "gone.ogg"}) {
    const fs::path from = at / name;
    const auto got = out.convert_written(
        from, qm::with_extension(from, ".wav"),
        [&](qm::conversion_input source, bool) {
          std::string text(64, '\0');
          text.resize(std::fread(text.data(), 1, text.size(), source.file.get()));
          read.push_back(text);
          return true;
        },
        false);
    EXPECT_EQ(got, std::string(name) == "kept.ogg" ? qm::member_output::conversion::done
                                                   : qm::member_output::conversion::unread)
        << name;
  }
  EXPECT_EQ(read, std::vector<std::string>{"kept.ogg"});
  EXPECT_EQ(out.problems(),
            (std::vector<std::string>{
                "linked.ogg: 書き出したファイルを変換のために開けません（保存先フォルダの中にリンクがあります）",
                "gone.ogg: 書き出したファイルを変換のために開けません（ファイルまたはフォルダが見つかりません）"}));
  EXPECT_EQ(test_support::read_text(outside), "outside");
}

// A conversion stands in its member's place, as the Ogg decoded after every copy
// does: a later member's file at its target stays; an earlier file there is replaced
// and named; and a source a conversion has taken since is neither converted nor
// removed, so that removing a converted source never removes another's file.
TEST(member_output, conversions_stand_in_their_members_place) {
  namespace fs = std::filesystem;
  test_support::scratch_folder dir;
  const fs::path at = dir.path();
  qm::member_output out(at, 100);
  const auto member = [&](const std::string& name, const std::string& bytes) {
    test_support::write_text(at / name, bytes);
    out.wrote(name, at / name);
  };
  struct conversion_row {
    const char* from;
    const char* to;
    qm::member_output::conversion want;
    bool converted;      // the converter ran
    bool replacing_own;  // ...told that it replaces a file of the run
  };
  member("a.ogg", "A");
  member("a.wav", "B");
  member("c.ogg", "C");
  member("d.ogg", "D");
  const conversion_row rows[] = {
      {"a.ogg", "a.wav", qm::member_output::conversion::replaced, false, false},  // a.wav is a later member's
      {"d.ogg", "c.ogg", qm::member_output::conversion::done, true, true},        // c.ogg is an earlier member's
      {"c.ogg", "c.wav", qm::member_output::conversion::replaced, false, false},  // c.ogg holds d.ogg's file now
      {"z.ogg", "z.wav", qm::member_output::conversion::failed, false, false},    // never written
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.from) + " -> " + r.to);
    bool ran = false, own = false;
    const auto got = out.convert_written(
        at / r.from, at / r.to,
        [&](qm::conversion_input source, bool replacing_own) {
          ran = true;
          own = replacing_own;
          EXPECT_TRUE(source.file);
          test_support::write_text(at / r.to, std::string("converted ") + r.from);
          return true;
        },
        true);
    EXPECT_EQ(got, r.want);
    EXPECT_EQ(ran, r.converted);
    EXPECT_EQ(own, r.replacing_own);
  }
  // d.ogg went once converted: a member of its name later replaces nothing.
  member("d.ogg", "E");
  EXPECT_EQ(test_support::names_in(at), (std::vector<std::string>{"a.ogg", "a.wav", "c.ogg", "d.ogg"}));
  EXPECT_EQ(test_support::read_text(at / "a.ogg"), "A");
  EXPECT_EQ(test_support::read_text(at / "a.wav"), "B");
  EXPECT_EQ(test_support::read_text(at / "c.ogg"), "converted d.ogg");
  EXPECT_EQ(out.changes(), (std::vector<std::string>{"a.ogg → a.wav: 同じ名前の後のメンバーで置き換えました",
                                                     "c.ogg: 同じ名前の後のメンバーで置き換えました"}));
  EXPECT_FALSE(out.has_problems());
}

// Members are written unnamed and linked in place where the file system allows;
// whatever the road, the run ends exactly as with temporary names: the same files,
// the same failures and changes in the same order, and no temporary name while a
// member is written on the unnamed road.
TEST(member_output, unnamed_members_end_as_temporary_names_do) {
  namespace fs = std::filesystem;
  struct row {
    const char* what;
    std::function<void(const fs::path& out)> prepare;
    bool read_only = false;
  };
  const row rows[] = {
      {"free names", [](const fs::path&) {}},
      {"taken name", [](const fs::path& out) { std::ofstream(out / "a.bin") << "old"; }},
      {"planted link in a member's folder",
       [](const fs::path& out) {
         fs::create_directories(out.parent_path() / "elsewhere");
         fs::create_directory_symlink("../elsewhere", out / "bg");
       }},
      {"read-only folder", [](const fs::path&) {}, true},
  };
  const std::vector<qm::indexed_member> members = {
      {"a.bin", 0, 4}, {"bg\\c.bin", 4, 9}, {"a.bin", 9, 12}, {"d.bin", 12, 16}};
  struct ending {
    std::vector<std::string> problems, changes, files;
    std::vector<std::string> contents;
    bool temporary_seen = false;
  };
  const auto extract = [&](const row& r, bool unnamed) {
    platform::set_unnamed_file_faults(unnamed ? platform::unnamed_file_faults{}
                                              : platform::unnamed_file_faults{.create = EOPNOTSUPP});
    test_support::scratch_folder dir;
    const fs::path input = dir.write("in", "0123456789abcdef"), out = dir.path() / "out";
    fs::create_directories(out);
    r.prepare(out);
    ending e;
    qm::set_after_open_hook([&] {
      for (const auto& entry : fs::recursive_directory_iterator(out))
        e.temporary_seen |= entry.path().filename().string().find(".part-") != std::string::npos;
    });
    {
      std::optional<test_support::refusing_folder> refusing;
      if (r.read_only) refusing.emplace(test_support::refusing_folder::read_only(out));
      if (refusing && !refusing->ready()) return std::optional<ending>();
      platform::output_root_scope scope(out);
      qm::run_outcome run;
      qm::member_output written(out, 16);
      // In turn only: the hook watches the loop's own copies, which threads ahead would take.
      qm::copy_named_members(written, input, members, qm::member_copier::file_range, 0);
      e.problems = written.problems();
      e.changes = written.changes();
    }
    qm::set_after_open_hook({});
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
      e.files.push_back(fs::relative(entry.path(), dir.path()).string());
      if (entry.is_regular_file()) e.contents.push_back(test_support::read_text(entry.path()));
    }
    std::sort(e.files.begin(), e.files.end());
    std::sort(e.contents.begin(), e.contents.end());
    return std::optional<ending>(e);
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::optional<ending> named = extract(r, false), unnamed = extract(r, true);
    platform::set_unnamed_file_faults({});
    if (!named || !unnamed) GTEST_SKIP() << "no read-only folder here";
    EXPECT_EQ(unnamed->problems, named->problems);
    EXPECT_EQ(unnamed->changes, named->changes);
    EXPECT_EQ(unnamed->files, named->files);
    EXPECT_EQ(unnamed->contents, named->contents);
    EXPECT_FALSE(unnamed->temporary_seen);
    EXPECT_EQ(named->temporary_seen, !r.read_only) << "the hook sees a member being written";
  }
  // What the rows stand on: the free names were written, the link and the read-only folder refused.
  const std::optional<ending> free = extract(rows[0], true);
  platform::set_unnamed_file_faults({});
  ASSERT_TRUE(free);
  EXPECT_TRUE(free->problems.empty());
  EXPECT_EQ(free->contents, (std::vector<std::string>{"0123456789abcdef", "45678", "9ab", "cdef"}));
  const std::optional<ending> linked = extract(rows[2], true);
  platform::set_unnamed_file_faults({});
  ASSERT_TRUE(linked);
  ASSERT_EQ(linked->problems.size(), 1u);
  EXPECT_EQ(linked->problems[0].rfind("bg\\c.bin: ", 0), 0u) << linked->problems[0];
}

// A member whose file would be the archive itself (by its own path, a hard link or a
// symbolic link to it) is refused with its reason, whether copied ahead by threads or
// in its turn; the archive stays whole and the other members are written.
TEST(member_output, a_member_that_is_the_archive_is_refused_on_every_road) {
  namespace fs = std::filesystem;
  struct row {
    const char* what;
    // Makes the archive (its bytes `bytes`) and gives its path; `out` is the output folder.
    std::function<fs::path(const test_support::scratch_folder& dir, const fs::path& out, const std::string& bytes)>
        archive;
  };
  const row rows[] = {
      {"the archive in the output folder under the member's name",
       [](const test_support::scratch_folder&, const fs::path& out, const std::string& bytes) {
         std::ofstream(out / "c.bin", std::ios::binary) << bytes;
         return out / "c.bin";
       }},
      {"a hard link to the archive",
       [](const test_support::scratch_folder& dir, const fs::path& out, const std::string& bytes) {
         const fs::path in = dir.write("in", bytes);
         fs::create_hard_link(in, out / "c.bin");
         return in;
       }},
      {"a symbolic link to the archive",
       [](const test_support::scratch_folder& dir, const fs::path& out, const std::string& bytes) {
         const fs::path in = dir.write("in", bytes);
         fs::create_symlink(in, out / "c.bin");
         return in;
       }},
  };
  const std::string bytes = "0123456789abcdefghijklmnopqrstuv";
  std::vector<qm::indexed_member> members;
  for (char c = 'a'; c <= 'h'; ++c) {
    const auto at = static_cast<std::uint64_t>(c - 'a') * 4;
    members.push_back({std::string(1, c) + ".bin", at, at + 4});
  }
  for (const row& r : rows) {
    for (const unsigned threads : {0u, 1u, 4u}) {
      SCOPED_TRACE(std::string(r.what) + ", threads " + std::to_string(threads));
      test_support::scratch_folder dir;
      const fs::path out = dir.path() / "out";
      fs::create_directories(out);
      const fs::path input = r.archive(dir, out, bytes);
      qm::run_outcome run;
      qm::member_output written(out, bytes.size());
      {
        platform::output_root_scope scope(out);
        qm::copy_named_members(written, input, members, qm::member_copier::file_range, threads);
      }
      EXPECT_EQ(written.problems(), (std::vector<std::string>{"c.bin: " + std::string(qm::text_output_is_input)}));
      EXPECT_EQ(test_support::read_text(input), bytes);
      for (std::size_t i = 0; i < members.size(); ++i) {
        if (members[i].name == "c.bin") continue;
        EXPECT_EQ(test_support::read_text(out / members[i].name), bytes.substr(4 * i, 4)) << members[i].name;
      }
    }
  }
}

}  // namespace

namespace {

// A member whose making runs out of memory, or is refused with a reason, is that
// member's line; the file is not left behind and the next member is written.
TEST(member_output, a_writer_body_that_fails_in_words_fails_its_member_alone) {
  namespace fs = std::filesystem;
  struct row {
    const char* label;
    std::function<bool(std::FILE*)> body;
    std::string line;
  };
  const row rows[] = {
      {"out of memory", [](std::FILE*) -> bool { throw std::bad_alloc(); }, "m.bin: メモリが足りません"},
      {"refused", [](std::FILE*) -> bool { throw qm::member_refused("大きすぎます"); }, "m.bin: 大きすぎます"},
      {"half written, then out of memory",
       [](std::FILE* f) -> bool {
         std::fputs("half", f);
         throw std::bad_alloc();
       },
       "m.bin: メモリが足りません"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.label);
    test_support::scratch_folder dir;
    qm::run_outcome run;
    qm::member_output out(dir.path(), 0);
    EXPECT_FALSE(qm::write_member_file(out, "m.bin", dir.path() / "m.bin", r.body));
    EXPECT_TRUE(qm::write_member_file(out, "n.bin", dir.path() / "n.bin",
                                      [](std::FILE* f) { return std::fputs("next", f) >= 0; }));
    EXPECT_EQ(out.problems(), std::vector<std::string>{r.line});
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"n.bin"});
  }
}

}  // namespace
