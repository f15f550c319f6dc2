// Whole runs of the index extractors through the common command body, against
// what goes wrong on real disks: the completion box and success only when
// every member was written, else one box naming what was not, and nothing
// written outside the output folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "converter/app/command_table.h"
#include "tests/converter/extractors/plain_archive_fixture.h"

namespace plain_archive_test {
namespace {

namespace fs = std::filesystem;

struct extractor_case {
  const char* name;
  int id;
  std::function<bytes(const std::vector<test_support::archive_entry>&)> write;
  bool long_names;  // the index holds names of any length
};

const std::vector<extractor_case>& extractors() {
  static const std::vector<extractor_case> v = {
      {"GIFT", 40253, [](const auto& m) { return test_support::gift_pak(m); }, false},
      {"August", 40211, [](const auto& m) { return test_support::august_nsa(m, false); }, true},
  };
  return v;
}

// A file size limit for this process while alive; a write past it fails with EFBIG, as on a full disk.
class file_size_limit {
 public:
  explicit file_size_limit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit r = old_;
    r.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &r);
  }
  ~file_size_limit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  sighandler_t old_handler_;
};

class honest_endings : public archive_test {
 protected:
  qm::command_result run(const extractor_case& x, const bytes& archive) {
    ui_ = platform::headless_ui{};
    const auto pak = write("in.dat", archive);
    ui_.input_picks = {pak.string()};
    ui_.output_picks = {out_.string()};
    return qm::run_command(x.id, ui_);
  }
  // The box that lists the failures, or "" when there is none.
  std::string failure_box() const {
    for (const auto& t : box_texts())
      if (t.rfind("次のファイルは書き出せませんでした", 0) == 0) return t;
    return {};
  }
  bool completed() const {
    for (const auto& t : box_texts())
      if (t == "処理を完了しました") return true;
    return false;
  }
};

TEST_F(honest_endings, ordinary_folder_succeeds) {
  for (const auto& x : extractors()) {
    SCOPED_TRACE(x.name);
    fs::remove_all(out_);
    fs::create_directories(out_);
    EXPECT_EQ(run(x, x.write({{"a.bin", pattern(100)}, {"b.bin", pattern(50, 2)}})), qm::command_result::success);
    EXPECT_TRUE(completed());
    EXPECT_EQ(failure_box(), "");
    EXPECT_EQ(outputs(), (file_map{{"a.bin", pattern(100)}, {"b.bin", pattern(50, 2)}}));
  }
}

TEST_F(honest_endings, planted_link_refuses_its_members_only) {
  fs::create_directories(dir_ / "elsewhere");
  for (const auto& x : extractors()) {
    SCOPED_TRACE(x.name);
    fs::remove_all(out_);
    fs::create_directories(out_);
    fs::create_directory_symlink(dir_ / "elsewhere", out_ / "bg");
    EXPECT_EQ(run(x, x.write({{"bg\\a.bin", pattern(100)}, {"b.bin", pattern(50, 2)}})), qm::command_result::ended);
    EXPECT_FALSE(completed());
    const std::string box = failure_box();
    EXPECT_NE(box.find("bg\\a.bin: 書き出せません（保存先フォルダの中にリンクがあります）"), std::string::npos) << box;
    EXPECT_TRUE(fs::is_empty(dir_ / "elsewhere"));
    EXPECT_EQ(test_support::read_file(out_ / "b.bin"), pattern(50, 2));
    expect_nothing_outside({"in.dat", "elsewhere"});
  }
}

TEST_F(honest_endings, archive_cut_inside_its_last_member_keeps_the_bytes_and_fails) {
  for (const auto& x : extractors()) {
    SCOPED_TRACE(x.name);
    fs::remove_all(out_);
    fs::create_directories(out_);
    bytes archive = x.write({{"a.bin", pattern(100)}, {"b.bin", pattern(400, 2)}});
    archive.resize(archive.size() - 150);
    EXPECT_EQ(run(x, archive), qm::command_result::ended);
    EXPECT_FALSE(completed());
    const std::string box = failure_box();
    EXPECT_NE(box.find("b.bin: アーカイブが途中で終わっています"), std::string::npos) << box;
    EXPECT_EQ(test_support::read_file(out_ / "a.bin"), pattern(100));
    const bytes kept = test_support::read_file(out_ / "b.bin");
    EXPECT_EQ(kept, slice(pattern(400, 2), 0, kept.size()));
    EXPECT_LT(kept.size(), 400u);
  }
}

TEST_F(honest_endings, full_file_system_fails_with_its_reason) {
  for (const auto& x : extractors()) {
    SCOPED_TRACE(x.name);
    fs::remove_all(out_);
    fs::create_directories(out_);
    const bytes archive = x.write({{"small.bin", pattern(100)}, {"large.bin", pattern(1'500'000, 2)}});
    const auto pak = write("in.dat", archive);
    ui_ = platform::headless_ui{};
    ui_.input_picks = {pak.string()};
    ui_.output_picks = {out_.string()};
    qm::command_result r;
    {
      const file_size_limit limit(1 << 20);
      r = qm::run_command(x.id, ui_);
    }
    EXPECT_EQ(r, qm::command_result::ended);
    EXPECT_FALSE(completed());
    const std::string box = failure_box();
    EXPECT_NE(box.find("large.bin: 書き出せません（ディスクの空き容量が足りません）"), std::string::npos) << box;
    // No torn file under the member's name.
    EXPECT_EQ(outputs(), (file_map{{"small.bin", pattern(100)}}));
  }
}

TEST_F(honest_endings, read_only_folder_fails_with_its_reason) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders; the full file system row covers the path";
  for (const auto& x : extractors()) {
    SCOPED_TRACE(x.name);
    fs::permissions(out_, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(run(x, x.write({{"a.bin", pattern(100)}})), qm::command_result::ended);
    fs::permissions(out_, fs::perms::owner_all);
    EXPECT_NE(failure_box().find("a.bin: 書き出せません（書き込みが許可されていません）"), std::string::npos);
    EXPECT_TRUE(outputs().empty());
  }
}

TEST_F(honest_endings, name_too_long_is_written_shortened_and_noted) {
  std::string long_name;
  for (int i = 0; i < 100; ++i) long_name += "音";  // 300 bytes of UTF-8
  for (const auto& x : extractors()) {
    if (!x.long_names) continue;
    SCOPED_TRACE(x.name);
    fs::remove_all(out_);
    fs::create_directories(out_);
    EXPECT_EQ(run(x, x.write({{cp932(long_name + ".bin"), pattern(100)}})), qm::command_result::success);
    EXPECT_TRUE(completed());
    EXPECT_EQ(failure_box(), "");
    const file_map out = outputs();
    ASSERT_EQ(out.size(), 1u);
    const std::string written = out.begin()->first;
    EXPECT_LE(written.size(), 255u);
    EXPECT_TRUE(written.ends_with(".bin")) << written;
    EXPECT_EQ(out.begin()->second, pattern(100));
    ASSERT_GE(ui_.boxes.size(), 2u);
    EXPECT_EQ(ui_.boxes[0].text.rfind("次のファイルは次のように書き出しました", 0), 0u);
    EXPECT_NE(ui_.boxes[0].text.find(written), std::string::npos);
  }
}

}  // namespace
}  // namespace plain_archive_test
