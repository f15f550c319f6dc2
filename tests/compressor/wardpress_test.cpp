#include "compressor/bnd_container.h"
#include "compressor/wardpress_commands.h"
#include "platform/headless_ui.h"
#include "tests/support/shared/byte_writer.h"
#include "tests/support/shared/mixed_data.h"
#include "tests/support/shared/refusing_folder.h"
#include "tests/support/shared/scratch_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace wardpress {
namespace {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;

using test_support::read_file;
void write_file(const fs::path& p, const bytes& b) { test_support::write_file(p, b); }
using test_support::names_in;

class wardpress_test : public ::testing::Test {
 protected:
  void SetUp() override {
    root = test_support::scratch_dir("wardpress");
    for (const char* d : {"src", "d", "e"}) fs::create_directories(root / d);
    cert = make_cert(1);
    cert_path = root / "c.crt";
    write_file(cert_path, cert);
  }
  void TearDown() override { fs::remove_all(root); }

  static bytes make_cert(std::uint32_t seed) {
    std::mt19937 rng(seed);
    bytes c(257);
    for (auto& b : c) b = static_cast<std::uint8_t>(rng());
    return c;
  }

  // Runs one command headless with the three picks; returns the ui for its boxes.
  platform::headless_ui run(int id, const fs::path& input, const fs::path& folder, const fs::path& certificate,
                            command_result expect, std::deque<int> answers = {}) {
    platform::headless_ui ui;
    ui.input_picks = {input.string(), certificate.string()};
    ui.output_picks = {folder.string()};
    ui.answers = std::move(answers);
    EXPECT_EQ(run_wardpress_command(id, ui), expect);
    return ui;
  }
  static std::string last_box(const platform::headless_ui& ui) { return ui.boxes.empty() ? "" : ui.boxes.back().text; }

  fs::path root, cert_path;
  bytes cert;
};

TEST_F(wardpress_test, round_trip_restores_the_file_at_its_own_path) {
  struct sample {
    const char* name;
    bytes data;
  };
  const std::vector<sample> samples = {
      {"empty", {}},
      {"one", {0x5A}},
      {"below_chunk", test_support::mixed_bytes(65'535, 2)},
      {"chunk", test_support::mixed_bytes(65'536, 3)},
      {"above_chunk", test_support::mixed_bytes(65'537, 4)},
      {"million", test_support::mixed_bytes(1'000'000, 5)},
      {"noise.bin", test_support::noise_bytes(300'000, 6)},
  };
  for (const auto& s : samples) {
    SCOPED_TRACE(s.name);
    const fs::path f = root / "src" / s.name;
    write_file(f, s.data);
    auto ui = run(compress_command_id, f, root / "d", cert_path, command_result::success);
    EXPECT_EQ(last_box(ui), "処理を完了しました");
    const fs::path container = root / "d" / (f.stem().string() + ".bnd");
    ASSERT_TRUE(fs::exists(container));
    fs::remove(f);
    ui = run(expand_command_id, container, root / "e", cert_path, command_result::success);
    // The box names where the file went back to.
    EXPECT_EQ(last_box(ui), "処理を完了しました\n展開したファイルは[" + f.string() + "]に戻しました");
    EXPECT_EQ(read_file(f), s.data);
    EXPECT_TRUE(names_in(root / "e").empty());
  }
}

TEST_F(wardpress_test, original_in_place_keeps_the_out_file_and_replaces_nothing) {
  const fs::path f = root / "src" / "song.wav";
  const bytes data = test_support::mixed_bytes(100'000, 9);
  write_file(f, data);
  run(compress_command_id, f, root / "d", cert_path, command_result::success);
  write_file(f, {1, 2, 3});  // something else stands at the stored path now
  auto ui = run(expand_command_id, root / "d" / "song.bnd", root / "e", cert_path, command_result::success);
  EXPECT_EQ(read_file(f), (bytes{1, 2, 3}));
  EXPECT_EQ(read_file(root / "e" / "song.out"), data);
  EXPECT_NE(last_box(ui).find((root / "e" / "song.out").string()), std::string::npos);
}

TEST_F(wardpress_test, containers_of_one_file_differ_and_hide_their_contents) {
  const fs::path f = root / "src" / "same";
  write_file(f, bytes(5000, 'A'));
  run(compress_command_id, f, root / "d", cert_path, command_result::success);
  const bytes first = read_file(root / "d" / "same.bnd");
  run(compress_command_id, f, root / "d", cert_path, command_result::success, {platform::id_yes});
  const bytes second = read_file(root / "d" / "same.bnd");
  EXPECT_EQ(first.size(), second.size());
  EXPECT_NE(first, second);
  const std::string text(first.begin(), first.end());
  EXPECT_EQ(text.find("bnd9"), std::string::npos);
  EXPECT_EQ(text.find(f.string()), std::string::npos);
}

// Every bad container ends with its box, writes nothing and leaves the container as it was.
TEST_F(wardpress_test, bad_certificates_and_damaged_containers_restore_nothing) {
  const fs::path f = root / "src" / "data";
  write_file(f, test_support::noise_bytes(200'000, 12));
  run(compress_command_id, f, root / "d", cert_path, command_result::success);
  fs::remove(f);
  const bytes good = read_file(root / "d" / "data.bnd");
  // Magic, version, salt, stream header, length, then the sealed path and its length.
  const std::size_t body = 4 + 1 + 16 + 24 + 2 + 2 + f.string().size() + 17, sealed_chunk = 65536 + 17;
  ASSERT_GT(good.size(), body + 2 * sealed_chunk);

  bytes last_byte = cert;
  last_byte[256] ^= 1;
  struct bad_case {
    const char* name;
    bytes container;
    bytes certificate;
    std::string box;
    std::string err;  // the reason on standard error, after the container's path
  };
  auto flipped = [&](std::size_t at) {
    bytes b = good;
    b[at] ^= 0x01;
    return b;
  };
  // A good container with `n` bytes after its end, and the words for them.
  auto appended = [&](std::size_t n) {
    bytes b = good;
    const bytes tail = test_support::noise_bytes(n, 13);
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
  };
  auto trailing = [&](std::size_t n) {
    return "圧縮したファイルの終わり（バイト " + std::to_string(good.size()) + "）の後に " + std::to_string(n) +
           " バイトの余分なデータがあります";
  };
  const std::string mismatch = "証明書バイナリが不正です", input_err = "input file err!";
  // Where a sealed chunk begins, and the words for one that does not open there.
  auto chunk_at = [&](std::size_t at) { return std::to_string(body + (at - body) / sealed_chunk * sealed_chunk); };
  const std::string damaged = "からのデータが壊れています（切れたか、書き換えられたか、順番が入れ替わっています）";
  const std::string wrong_or_header =
      "証明書が違うか、ヘッダー（バイト 0 から " + std::to_string(body - 1) + " まで）が壊れています";
  const std::vector<bad_case> cases = {
      {"other certificate", good, make_cert(2), mismatch, wrong_or_header},
      {"last certificate byte", good, last_byte, mismatch, wrong_or_header},
      {"flipped salt", flipped(8), cert, mismatch, wrong_or_header},
      {"flipped path", flipped(60), cert, mismatch, wrong_or_header},
      {"flipped magic", flipped(0), cert, input_err,
       "圧縮したファイルではありません（バイト 0 からの 5 バイトが識別子と版に合いません）"},
      {"flipped body", flipped(good.size() / 2), cert, input_err,
       "バイト " + chunk_at(good.size() / 2) + " " + damaged},
      {"flipped last byte", flipped(good.size() - 1), cert, input_err,
       "バイト " + chunk_at(good.size() - 1) + " " + damaged},
      {"truncated body", bytes(good.begin(), good.end() - 100), cert, input_err,
       "バイト " + chunk_at(good.size() - 1) + " " + damaged},
      {"cut at a chunk boundary", bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(body + sealed_chunk)),
       cert, input_err, "バイト " + std::to_string(body + sealed_chunk) + " で終わっていて、最後のデータがありません"},
      {"chunks swapped",
       [&] {
         bytes b = good;
         std::swap_ranges(b.begin() + static_cast<std::ptrdiff_t>(body),
                          b.begin() + static_cast<std::ptrdiff_t>(body + sealed_chunk),
                          b.begin() + static_cast<std::ptrdiff_t>(body + sealed_chunk));
         return b;
       }(),
       cert, input_err, "バイト " + std::to_string(body) + " " + damaged},
      {"truncated header", bytes(good.begin(), good.begin() + 30), cert, input_err,
       "ヘッダーが途中で終わっています（バイト 0 から 47 バイトのところ、30 バイトしかありません）"},
      {"extra byte", appended(1), cert, input_err, trailing(1)},
      {"five bytes appended", appended(5), cert, input_err, trailing(5)},
      {"a chunk's worth appended", appended(60'000), cert, input_err, trailing(60'000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path container = root / "d" / "data.bnd", other_cert = root / "other.crt";
    write_file(container, c.container);
    write_file(other_cert, c.certificate);
    ::testing::internal::CaptureStderr();
    auto ui = run(expand_command_id, container, root / "e", other_cert, command_result::ended);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "wardpress: " + container.string() + ": " + c.err + "\n");
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, c.box);
    EXPECT_EQ(ui.boxes[0].caption, c.box == mismatch ? "Wardpress256" : "err");
    EXPECT_TRUE(names_in(root / "e").empty());
    EXPECT_FALSE(fs::exists(f));
    EXPECT_EQ(read_file(container), c.container);
  }
}

// Each refusal keeps its few-word box; standard error names the file and says why.
TEST_F(wardpress_test, cancelled_picks_and_bad_inputs_show_their_err_box) {
  const fs::path f = root / "src" / "x.txt";
  write_file(f, {1, 2, 3});
  write_file(root / "short.crt", bytes(256, 7));
  write_file(root / "long.crt", bytes(258, 7));
  // Named pipes are refused before anything could block on them.
  ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);
  struct pick_case {
    const char* name;
    fs::path input, folder, certificate;
    std::string box;
    std::string err;  // the whole of standard error
  };
  auto because = [](const fs::path& file, const std::string& why) {
    return "wardpress: " + file.string() + ": " + why + "\n";
  };
  const std::string missing = "開けません（ファイルまたはフォルダが見つかりません）",
                    folder = "開けません（フォルダです）", not_regular = "開けません（普通のファイルではありません）";
  const std::vector<pick_case> cases = {
      {"no input", "", root / "d", cert_path, "input file err!", ""},
      {"no folder", f, "", cert_path, "output path err!", ""},
      {"no certificate", f, root / "d", "", "cert file err!", ""},
      {"missing input", root / "src" / "gone", root / "d", cert_path, "input file err!",
       because(root / "src" / "gone", missing)},
      {"folder as input", root / "src", root / "d", cert_path, "input file err!", because(root / "src", folder)},
      {"pipe as input", root / "pipe", root / "d", cert_path, "input file err!", because(root / "pipe", not_regular)},
      {"short certificate", f, root / "d", root / "short.crt", "cert file err!",
       because(root / "short.crt", "圧縮証明書ではありません（大きさが 256 バイトで、257 バイトではありません）")},
      {"long certificate", f, root / "d", root / "long.crt", "cert file err!",
       because(root / "long.crt", "圧縮証明書ではありません（大きさが 258 バイトで、257 バイトではありません）")},
      {"pipe as certificate", f, root / "d", root / "pipe", "cert file err!", because(root / "pipe", not_regular)},
      {"folder as certificate", f, root / "d", root / "src", "cert file err!", because(root / "src", folder)},
      {"missing certificate", f, root / "d", root / "gone.crt", "cert file err!", because(root / "gone.crt", missing)},
      // A missing folder is made; one below a file cannot be.
      {"folder below a file", f, f / "out", cert_path, "outnput file err!",
       because(f / "out", "保存先フォルダを作れません（フォルダではないものがパスの途中にあります）")},
  };
  for (int id : {compress_command_id, expand_command_id}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(id));
      ::testing::internal::CaptureStderr();
      auto ui = run(id, c.input, c.folder, c.certificate, command_result::ended);
      const std::string err = ::testing::internal::GetCapturedStderr();
      if (id == expand_command_id && c.box.starts_with("outnput file err!")) {
        EXPECT_EQ(last_box(ui), "input file err!");  // not a container: refused before any output
      } else {
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text, c.box);
        EXPECT_EQ(ui.boxes[0].caption, "err");
        EXPECT_EQ(err, c.err);
      }
      EXPECT_TRUE(names_in(root / "d").empty());
    }
  }
}

TEST_F(wardpress_test, existing_outputs_are_replaced_only_when_the_user_agrees) {
  const fs::path f = root / "src" / "a.dat";
  write_file(f, bytes(1000, 'q'));
  write_file(root / "d" / "a.bnd", {9, 9});
  auto ui = run(compress_command_id, f, root / "d", cert_path, command_result::ended, {platform::id_no});
  EXPECT_EQ(read_file(root / "d" / "a.bnd"), (bytes{9, 9}));
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text,
            "ファイル[" + (root / "d" / "a.bnd").string() + "]は、既に存在しています\n上書きしても宜しいですか？");
  run(compress_command_id, f, root / "d", cert_path, command_result::success, {platform::id_yes});
  EXPECT_GT(read_file(root / "d" / "a.bnd").size(), 2u);
  EXPECT_EQ(names_in(root / "d"), std::vector<std::string>{"a.bnd"});

  // Expanding: an existing ".out" is asked about too.
  write_file(root / "e" / "a.out", {4});
  run(expand_command_id, root / "d" / "a.bnd", root / "e", cert_path, command_result::ended, {platform::id_no});
  EXPECT_EQ(read_file(root / "e" / "a.out"), (bytes{4}));
}

TEST_F(wardpress_test, a_container_is_never_written_over_its_input_or_certificate) {
  const fs::path self = root / "d" / "self.bnd";
  write_file(self, {1, 2, 3});
  const fs::path key = root / "d" / "key.bnd";  // a certificate named like the container to be
  write_file(key, cert);
  write_file(root / "src" / "key", {5});
  // A container named like the file its expansion writes.
  write_file(root / "src" / "box", {6});
  run(compress_command_id, root / "src" / "box", root / "src", cert_path, command_result::success);
  const fs::path box = root / "d" / "box.out", key_out = root / "d" / "key.out";
  fs::rename(root / "src" / "box.bnd", box);
  fs::copy_file(key, key_out);
  struct self_case {
    const char* name;
    int id;
    fs::path input, certificate, target;
    std::string why;
  };
  const std::string same_input = "入力ファイルと同じファイルです", same_cert = "圧縮証明書と同じファイルです";
  const std::vector<self_case> cases = {
      {"compress over its input", compress_command_id, self, cert_path, self, same_input},
      {"compress over its certificate", compress_command_id, root / "src" / "key", key, key, same_cert},
      {"expand over its container", expand_command_id, box, cert_path, box, same_input},
      {"expand over its certificate", expand_command_id, root / "src" / "key.bnd", key_out, key_out, same_cert},
  };
  run(compress_command_id, root / "src" / "key", root / "src", key_out, command_result::success);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bytes before = read_file(c.target);
    ::testing::internal::CaptureStderr();
    auto ui = run(c.id, c.input, root / "d", c.certificate, command_result::ended, {platform::id_yes});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "wardpress: " + c.target.string() + ": 書き出せません（" + c.why + "）\n");
    EXPECT_EQ(last_box(ui), "outnput file err!");
    EXPECT_EQ(read_file(c.target), before);
  }
}

// A folder that refuses the file: one that stands but may not be written is said at
// once, with the folder and why on standard error; a disk that fills names the file
// and why, and the folders made for the file go again (only those: what stood stays).
TEST_F(wardpress_test, a_folder_that_refuses_the_file_is_named_and_keeps_no_folder_made_for_it) {
  const fs::path f = root / "src" / "noise";
  const bytes noise = test_support::noise_bytes(300'000, 21);
  write_file(f, noise);
  run(compress_command_id, f, root / "d", cert_path, command_result::success);
  const fs::path container = root / "d" / "noise.bnd";
  enum class how { read_only, full };
  struct refusal_case {
    const char* name;
    how h;
    const char* picked;  // below the refusing folder
    std::string box;
    std::string why;  // on standard error, after the path it names
  };
  const std::string full = "ディスクの空き容量が足りません";
  const std::vector<refusal_case> cases = {
      {"read-only folder", how::read_only, "", "outnput file err!",
       "保存先フォルダに書き込めません（書き込みが許可されていません）"},
      {"full disk, folders made", how::full, "new/a", "outnput file err!\n" + full, "書き出せません（" + full + "）"},
      {"full disk, folder there", how::full, "", "outnput file err!\n" + full, "書き出せません（" + full + "）"},
  };
  for (int id : {compress_command_id, expand_command_id}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(id));
      const fs::path refusing = root / "refusing";
      fs::create_directories(refusing);
      write_file(refusing / "kept", {7});
      std::optional<test_support::refusing_folder> folder;
      folder.emplace(c.h == how::read_only ? test_support::refusing_folder::read_only(refusing)
                                           : test_support::refusing_folder::full_after(refusing, 64 * 1024));
      if (!folder->ready()) {
        std::printf("skipped (%s): %s\n", c.name, folder->why().c_str());
        fs::remove_all(refusing);
        continue;
      }
      if (c.h == how::full) write_file(refusing / "kept", {7});
      const fs::path picked = refusing / c.picked;
      const fs::path input = id == compress_command_id ? f : container;
      const fs::path target = picked / (id == compress_command_id ? "noise.bnd" : "noise.out");
      ::testing::internal::CaptureStderr();
      auto ui = run(id, input, picked, cert_path, command_result::ended);
      const std::string err = ::testing::internal::GetCapturedStderr();
      ASSERT_EQ(ui.boxes.size(), 1u);
      EXPECT_EQ(ui.boxes[0].text, c.box);
      EXPECT_EQ(err, "wardpress: " + (c.h == how::read_only ? picked : target).string() + ": " + c.why + "\n");
      EXPECT_EQ(names_in(refusing), std::vector<std::string>{"kept"});
      EXPECT_EQ(read_file(refusing / "kept"), bytes{7});
      folder.reset();
      fs::remove_all(refusing);
    }
  }
  EXPECT_EQ(read_file(f), noise);
}

// What is made from a file is readable by no one who could not read the file:
// the container takes the input's permission bits and the expanded file the
// container's, whatever the umask.
TEST_F(wardpress_test, container_and_expanded_file_keep_the_input_permission_bits) {
  struct mode_case {
    mode_t mode, umask;
  };
  const std::vector<mode_case> cases = {{0600, 022}, {0640, 022}, {0644, 022}, {0644, 077}, {0400, 022}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " under umask " + std::to_string(c.umask));
    const fs::path f = root / "src" / "m";
    write_file(f, bytes(3000, 'm'));
    ASSERT_EQ(::chmod(f.c_str(), c.mode), 0);
    const mode_t mask = ::umask(c.umask);
    run(compress_command_id, f, root / "d", cert_path, command_result::success);
    struct stat st {};
    ASSERT_EQ(::stat((root / "d" / "m.bnd").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    fs::remove(f);
    run(expand_command_id, root / "d" / "m.bnd", root / "e", cert_path, command_result::success);
    ::umask(mask);
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(read_file(f), bytes(3000, 'm'));
    fs::remove(root / "d" / "m.bnd");
    fs::remove(f);
  }
}

TEST(bnd_container, refuses_paths_it_cannot_hold_and_reports_write_errors) {
  certificate c{};
  int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(in, 0);
  ASSERT_GE(full, 0);
  EXPECT_EQ(compress_to_bnd(full, in, c, std::string(max_stored_path + 1, 'a')), bnd_status::path_too_long);
  EXPECT_EQ(compress_to_bnd(full, in, c, ""), bnd_status::path_too_long);
  EXPECT_EQ(compress_to_bnd(full, in, c, "/x"), bnd_status::output_failed);
  ::close(in);
  ::close(full);
}

TEST(wardpress_window, is_menu_with_the_two_commands_at_the_top_right) {
  const auto spec = wardpress_window_spec();
  EXPECT_EQ(spec.title, "MENU");
  EXPECT_EQ(spec.width, 180);
  EXPECT_TRUE(spec.top_right);
  ASSERT_EQ(spec.menu.size(), 2u);
  EXPECT_EQ(spec.menu[0].id, 40001);
  EXPECT_EQ(spec.menu[0].label, "圧縮（256bit）");
  EXPECT_EQ(spec.menu[1].id, 40002);
  EXPECT_EQ(spec.menu[1].label, "展開（256bit）");
  platform::headless_ui ui;
  EXPECT_EQ(run_wardpress_command(40003, ui), command_result::not_found);
  EXPECT_TRUE(ui.boxes.empty());
}

}  // namespace
}  // namespace wardpress
