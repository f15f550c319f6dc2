// 猫猫ソフト's archives: the index walk with its NUL quirks, whole runs of the
// archive commands and of the voice command (.nbz to .wav), and hostile archives.
#include "converter/extractors/nekoneko_archive.h"

#include "converter/app/command_table.h"
#include "converter/extractors/nekoneko_archive_format.h"
#include "tests/converter/extractors/plain_archive_fixture.h"
#include "tests/support/converter/nekoneko_writers.h"
#include "tests/support/shared/failing_ahead.h"
#include "tests/support/shared/file_size_limit.h"
#include "tests/support/shared/refusing_folder.h"
#include "tests/support/shared/wave_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace plain_archive_test {
namespace {

using test_support::sar_entry;

// Builds a WAVE whose data is `samples * 2` bytes of pattern, two bytes per sample, so
// `wave_of(100, 1)` holds 200 data bytes. The same seed gives the same bytes, so a test can
// compare a decoded file with the value it packed.
bytes wave_of(std::size_t samples, std::uint32_t seed) {
  const bytes noise = pattern(samples * 2, seed);
  const std::string w = test_support::make_wave(std::string(noise.begin(), noise.end()));
  return bytes(w.begin(), w.end());
}

// ---- Reader -------------------------------------------------------------------------

TEST(nekoneko_index, paths_with_their_nul_quirks) {
  using namespace std::string_literals;
  // Each path shows where a NUL counts as the end. Leading NULs are dropped, and so is one met
  // after three or four kept characters, as in "abc\0de.txt" and after the "d" of the third path.
  // Once five characters are kept the next NUL ends the path, which is why "12345" needs no more
  // than its own terminator.
  const auto a = test_support::sar_archive({{"\0\0\0data\\one.txt"s, pattern(3, 1)},
                                            {"abc\0de.txt"s, pattern(4, 2)},
                                            {"\0a\0b\0c\0d\0e"s, pattern(5, 3)},
                                            {"12345"s, {}}});
  const auto m = qm::read_nekoneko_entries(qm::byte_reader(a));
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[0].name, "data\\one.txt");
  EXPECT_EQ(m[1].name, "abcde.txt");
  EXPECT_EQ(m[2].name, "abcde");
  EXPECT_EQ(m[3].name, "12345");
  // The base is the big-endian 32-bit number in bytes 2 to 5, right after the two-byte count. The
  // reader is expected to return positions in the whole archive, so an entry's stored offset is
  // added to this base. The first member is 3 bytes long, so the second runs from base + 3 to base
  // + 7, its end being one past its last byte.
  const std::uint64_t base = (std::uint64_t{a[2]} << 24) | (a[3] << 16) | (a[4] << 8) | a[5];
  EXPECT_EQ(m[0].start, base);
  EXPECT_EQ(m[1].start, base + 3);
  EXPECT_EQ(m[1].end, base + 7);
  EXPECT_EQ(m[3].end, m[3].start);
}

TEST(nekoneko_index, damaged_indexes_refused) {
  using namespace std::string_literals;
  // The cuts below follow from this layout: a 6-byte head, then "first.bin" with its NUL as 10
  // bytes, then a 4-byte offset and a 4-byte size. Keeping 6 + 10 + 2 bytes therefore stops
  // halfway through the offset, and 6 + 10 + 6 halfway through the size.
  const bytes good = test_support::sar_archive({{"first.bin", pattern(3)}, {"second.bin", pattern(4)}});
  // The last three are built by hand rather than cut. One claims far more entries than its 8
  // remaining bytes can hold. The other two never give the path walk a terminator it can accept,
  // so the walk has to stop at the end of the data by itself.
  const std::vector<std::pair<const char*, bytes>> cases = {
      {"empty", {}},
      {"head only", slice(good, 0, 5)},
      {"cut inside a path", slice(good, 0, 10)},
      {"cut inside an offset", slice(good, 0, 6 + 10 + 2)},
      {"cut inside a size", slice(good, 0, 6 + 10 + 6)},
      {"65,535 entries in a tiny file", test_support::byte_writer().be16(65535).be32(0).text("abcdefgh").take()},
      {"path without NUL", test_support::byte_writer().be16(1).be32(0).text("abcdefghij").take()},
      {"only NULs", test_support::byte_writer().be16(1).be32(0).fill(40).take()},
  };
  // The index is refused as a whole by throwing `format_error`. Even where the first path could be
  // read, no partial list comes back.
  for (const auto& [label, b] : cases) {
    SCOPED_TRACE(label);
    EXPECT_THROW(qm::read_nekoneko_entries(qm::byte_reader(b)), qm::format_error);
  }
}

// ---- Archive commands ----------------------------------------------------------------

class nekoneko_test : public archive_test {
 protected:
  // Runs a command as a user would, with the file and folder dialogs answered in advance. The
  // picks are set again on each call, so a test can run several commands one after another, but
  // the boxes pile up in `ui_` until the test clears them.
  qm::command_result run(int id, const std::filesystem::path& input) {
    ui_.input_picks = {input.string()};
    ui_.output_picks = {out_.string()};
    return qm::run_command(id, ui_);
  }
  // Joins each box's caption and text into one line of the form "[caption] text", so that the
  // number, order and wording of the boxes are checked in one comparison.
  std::vector<std::string> box_lines() const {
    std::vector<std::string> v;
    for (const auto& b : ui_.boxes) v.push_back(platform::headless_ui::box_line(b.caption, b.text));
    return v;
  }
};

TEST_F(nekoneko_test, members_come_out_in_their_folders) {
  using namespace std::string_literals;
  // The members cover leading NULs, a NUL inside a name, nested folders, a file over 64 KiB and an
  // empty file. The last still has to appear on disk, as a file of no bytes.
  const std::vector<sar_entry> members = {{"\0\0A\\one.bin"s, pattern(300, 1)},
                                          {"A\\two.bin"s, pattern(70000, 2)},
                                          {"B\\sub\\three.txt"s, pattern(1, 3)},
                                          {"abc\0de.txt"s, pattern(5, 4)},
                                          {"empty"s, {}}};
  const file_map expected = {{"A/one.bin", pattern(300, 1)},
                             {"A/two.bin", pattern(70000, 2)},
                             {"B/sub/three.txt", pattern(1, 3)},
                             {"abcde.txt", pattern(5, 4)},
                             {"empty", {}}};
  auto sar = write("a.sar", test_support::sar_archive(members));
  // Three command ids must give the same files, box and progress text for this archive.
  for (int id : {40045, 40047, 40226}) {
    SCOPED_TRACE(id);
    // Files left by the id before would make `outputs()` match even if this run wrote nothing, so
    // the folder is emptied and the boxes are cleared for each id.
    std::filesystem::remove_all(out_);
    std::filesystem::create_directories(out_);
    ui_.boxes.clear();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const auto r = run(id, sar);
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string std_out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, qm::command_result::success);
    EXPECT_EQ(outputs(), expected);
    EXPECT_EQ(box_lines(), std::vector<std::string>{"[Quillmarch Tern] 処理を完了しました"});
    EXPECT_NE(err.find("Total:5 Files\n"), std::string::npos) << err;
    // The counters are padded to four places, hence the three spaces before 2 and before 5. The
    // name is shown with the archive's own backslash, not as the path on disk.
    EXPECT_NE(err.find("Loading : No.   2/   5 -->[A\\two.bin]"), std::string::npos) << err;
    // Captured output is not a terminal, so no escape sequences may appear in it. Progress goes to
    // stderr alone, and stdout stays empty.
    EXPECT_EQ(err.find('\x1b'), std::string::npos);
    EXPECT_EQ(std_out, "");
  }
}

TEST_F(nekoneko_test, each_folder_recorded_once) {
  // The fourth member returns to A after B. Comparing a folder only with the one before it would
  // record A twice, so this order is what makes the test tell the two apart.
  const std::vector<sar_entry> members = {
      {"A\\1.nbz", pattern(3)}, {"A\\2.nbz", pattern(3)}, {"B\\3.nbz", pattern(3)}, {"A\\4.nbz", pattern(3)}};
  auto sar = write("a.sar", test_support::sar_archive(members));
  qm::nekoneko_run r;
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(qm::read_nekoneko_index(ui_, output(), sar, r));
  ::testing::internal::GetCapturedStderr();
  // Folders are kept in the order they are first met, as full paths below the output folder.
  EXPECT_EQ(r.folders, (std::vector<std::filesystem::path>{out_ / "A", out_ / "B"}));
  EXPECT_EQ(r.written.size(), 4u);
  EXPECT_FALSE(r.failed);
}

TEST_F(nekoneko_test, members_copied_ahead_come_out_as_from_one_loop) {
  // Enough members between the cases for several to be copied ahead at once.
  std::vector<sar_entry> members;
  file_map expected;
  std::uint32_t seed = 100;
  // Adds `n` ordinary members with distinct names, sizes and contents, all taken from the running
  // seed: seed 100 gives "f100.bin" with 2000 + 100 * 31 = 5100 bytes. The differing sizes and
  // patterns make any mix-up between members copied at the same time show in the comparison.
  const auto fillers = [&](int n) {
    for (int i = 0; i < n; ++i, ++seed) {
      const std::string name = "f" + std::to_string(seed) + ".bin";
      members.push_back({"f\\" + name, pattern(2000 + seed * 31, seed)});
      expected["f/" + name] = members.back().bytes;
    }
  };
  fillers(6);
  members.push_back({"plain", pattern(10, 1)});
  members.push_back({"plain\\b.bin", pattern(10, 2)});   // "plain" is a file by then
  members.push_back({"hollow", {}});                     // empty: copied in its turn, never ahead
  members.push_back({"hollow\\c.bin", pattern(10, 9)});  // "hollow" is a file by then
  fillers(6);
  members.push_back({"folder\\y.bin", pattern(10, 3)});
  members.push_back({"folder", pattern(10, 4)});  // "folder" is a folder by then
  fillers(6);
  members.push_back({"twice.bin", pattern(700, 5)});
  fillers(3);
  members.push_back({"twice.bin", pattern(900, 6)});  // the later one stays
  members.push_back({"..\\z.bin", pattern(10, 7)});
  fillers(6);
  // Where a file and a folder want the same name, the one that comes first in the index wins and
  // the later member is refused. Two files of the same name are no such clash: the second
  // overwrites the first, so 900 bytes remain.
  expected["plain"] = pattern(10, 1);
  expected["hollow"] = {};
  expected["folder/y.bin"] = pattern(10, 3);
  expected["twice.bin"] = pattern(900, 6);
  auto sar = write("a.sar", test_support::sar_archive(members));
  ::testing::internal::CaptureStderr();
  // Four members are refused, so the command reports `ended` although everything else is written.
  EXPECT_EQ(run(40045, sar), qm::command_result::ended);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(outputs(), expected);
  ASSERT_EQ(ui_.boxes.size(), 1u);
  const std::string& text = ui_.boxes[0].text;
  // The colon in "folder: " keeps the search from stopping at the path "folder\y.bin". The four
  // positions must rise in index order, whatever order the copies finished in.
  const std::size_t a = text.find("plain\\b.bin"), h = text.find("hollow\\c.bin"), x = text.find("folder: "),
                    z = text.find("z.bin");
  // `npos` is the largest value, so a missing name would pass as the right-hand side of
  // `EXPECT_LT`. These asserts rule that out.
  ASSERT_NE(h, std::string::npos) << text;
  EXPECT_LT(a, h);
  EXPECT_LT(h, x);
  ASSERT_NE(a, std::string::npos) << text;
  ASSERT_NE(x, std::string::npos) << text;
  ASSERT_NE(z, std::string::npos) << text;
  EXPECT_LT(a, x);
  EXPECT_LT(x, z);
  // Each member's progress line, in index order.
  std::size_t at = 0;
  // Each search starts where the last match ended, so a line out of order is not found. It also
  // makes "twice.bin" count twice, and refused members need their line as well.
  for (const sar_entry& m : members) {
    const std::string line = " -->[" + m.path + "]\n";
    const std::size_t found = err.find(line, at);
    ASSERT_NE(found, std::string::npos) << m.path;
    at = found + line.size();
  }
}

TEST_F(nekoneko_test, missing_archive) {
  EXPECT_EQ(run(40045, dir_ / "none.sar"), qm::command_result::ended);
  EXPECT_EQ(box_lines(), std::vector<std::string>{"[Error!] File Not Found!"});
  EXPECT_EQ(ui_.boxes[0].flags, platform::mb_iconwarning);
  ui_.boxes.clear();
  // The voice command shows the same warning and then a closing error box of its own, which the
  // plain archive command does not.
  EXPECT_EQ(run(40046, dir_ / "none.sar"), qm::command_result::ended);
  EXPECT_EQ(box_lines(), (std::vector<std::string>{"[Error!] File Not Found!", "[エラーにゅ☆] えら～にゃの…"}));
}

TEST_F(nekoneko_test, cut_inside_a_path_is_a_damaged_file) {
  bytes a = test_support::sar_archive({{"first.bin", pattern(3)}, {"second.bin", pattern(4)}});
  // Keeps the head (6), the first path (10), its offset and size (8) and four characters of the
  // second path. The first entry is complete, yet neither command may write it: the index has to
  // be read to its end before any member is.
  auto sar = write("a.sar", slice(a, 0, 6 + 10 + 8 + 4));
  EXPECT_EQ(run(40045, sar), qm::command_result::ended);
  EXPECT_EQ(box_lines(), std::vector<std::string>{"[QuillmarchTern] ファイルに問題があります"});
  EXPECT_TRUE(test_support::names_in(out_).empty());
  ui_.boxes.clear();
  EXPECT_EQ(run(40046, sar), qm::command_result::ended);
  EXPECT_EQ(box_lines(),
            (std::vector<std::string>{"[QuillmarchTern] ファイルに問題があります", "[エラーにゅ☆] えら～にゃの…"}));
  EXPECT_TRUE(test_support::names_in(out_).empty());
}

// Names leaving the folder and ranges past the end: listed, the rest written, the run fails.
TEST_F(nekoneko_test, hostile_members) {
  // Only "ok\fine.bin" is sound in both name and range. The first three are refused for their
  // names, and the last three have their entry fields changed below.
  const std::vector<sar_entry> members = {{"..\\x.bin", pattern(4, 1)}, {"\\root.bin", pattern(4, 2)},
                                          {"C:x.bin", pattern(4, 3)},   {"ok\\fine.bin", pattern(9, 4)},
                                          {"past.bin", pattern(4, 5)},  {"wrap.bin", pattern(4, 6)},
                                          {"long.bin", pattern(6, 7)}};
  test_support::byte_writer w;
  w.bytes(test_support::sar_archive(members));
  // Entry fields follow each path's NUL: patch past.bin, wrap.bin and long.bin.
  std::size_t at = qm::nekoneko_archive_format::entries_at;
  // Holds the position of each entry's offset field. The first path has 8 characters, so its field
  // lies 9 bytes after `entries_at` and the next path 8 bytes further on. Adding `size() + 1` is
  // right only because these paths contain no NUL.
  std::vector<std::size_t> fields;
  for (const auto& m : members) {
    at += m.path.size() + 1;
    fields.push_back(at);
    at += 8;
  }
  w.patch_be32(fields[4], 0x7FFFFFF0);      // starts past the end
  w.patch_be32(fields[5], 0xFFFFFFFF);      // base + offset beyond 32 bits
  // The size is the second of the two 4-byte fields, hence the + 4. The offset stays valid, so
  // there is real data to write before the end is reached.
  w.patch_be32(fields[6] + 4, 0xFFFFFFFF);  // runs past the end: cut
  auto sar = write("a.sar", w.take());
  ::testing::internal::CaptureStderr();
  // One refused or cut member is enough for `false`, even though others were written.
  EXPECT_FALSE(qm::extract_nekoneko_archive(ui_, {.input = sar, .output = output()}));
  ::testing::internal::GetCapturedStderr();
  const file_map got = outputs();
  EXPECT_EQ(got.at("ok/fine.bin"), pattern(9, 4));
  EXPECT_EQ(got.count("past.bin") + got.count("wrap.bin"), 0u);
  // A range that starts inside the archive is shortened rather than refused, so the file exists.
  // Only its first byte is compared, which shows that it was read from the right place.
  ASSERT_EQ(got.count("long.bin"), 1u);
  EXPECT_EQ(got.at("long.bin").front(), pattern(6, 7).front());
  expect_nothing_outside({"a.sar"});
  ASSERT_EQ(ui_.boxes.size(), 1u);
  // "long.bin" is listed too: a shortened member is written and still reported.
  for (const char* name : {"..\\x.bin", "\\root.bin", "C:x.bin", "past.bin", "wrap.bin", "long.bin"})
    EXPECT_NE(ui_.boxes[0].text.find(name), std::string::npos) << name;
}

// ---- Voices -------------------------------------------------------------------------

TEST_F(nekoneko_test, nbz_voices_become_waves) {
  const bytes w1 = wave_of(100, 1), w2 = wave_of(40000, 2), w3 = wave_of(7, 3), w4 = wave_of(500, 4);
  // Makes sure the large voice really is over 64 KiB once unpacked: 40000 samples are 80000 data
  // bytes.
  ASSERT_GT(w2.size(), 65536u);
  // One byte changed in the middle leaves the head and the signature intact, so the fault appears
  // only while unpacking. The truncated voice below fails later still, having lost the 12 bytes
  // that hold the end of its bzip2 stream.
  bytes damaged = test_support::nbz_file(wave_of(900, 5), 9);
  damaged[damaged.size() / 2] ^= 0x55;
  const bytes whole = test_support::nbz_file(wave_of(900, 6), 9);
  const bytes truncated = slice(whole, 0, whole.size() - 12);
  // The extension is matched without regard to case, so "A.NBZ" becomes "A.wav". "read.txt" has
  // another extension and must pass through unchanged.
  const std::vector<sar_entry> members = {{"v\\a001.nbz", test_support::nbz_file(w1, 1)},
                                          {"v\\big.nbz", test_support::nbz_file(w2, 9)},
                                          {"v\\A.NBZ", test_support::nbz_file(w3, 9)},
                                          {"w\\b001.nbz", test_support::nbz_file(w4, 5)},
                                          {"w\\bad.nbz", damaged},
                                          {"w\\short.nbz", truncated},
                                          {"w\\read.txt", pattern(10)}};
  // A user's own .nbz already in a member folder stays as it is.
  std::filesystem::create_directories(out_ / "v");
  test_support::write_file(out_ / "v" / "mine.nbz", pattern(20, 8));
  auto sar = write("voice.sar", test_support::sar_archive(members));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run(40046, sar), qm::command_result::ended);
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The comparison is exact in both directions: a decoded voice leaves no .nbz behind, and a
  // failed one leaves no partial .wav.
  EXPECT_EQ(outputs(), (file_map{{"v/a001.wav", w1},
                                 {"v/big.wav", w2},
                                 {"v/A.wav", w3},
                                 {"v/mine.nbz", pattern(20, 8)},
                                 {"w/b001.wav", w4},
                                 {"w/bad.nbz", damaged},
                                 {"w/short.nbz", truncated},
                                 {"w/read.txt", pattern(10)}}));
  // Both failures share one warning box instead of raising one each.
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].flags, platform::mb_iconwarning);
  EXPECT_NE(ui_.boxes[0].text.find("bad.nbz: WAVE に変換できなかったため、そのまま残しました"), std::string::npos);
  EXPECT_NE(ui_.boxes[0].text.find("short.nbz"), std::string::npos);
  EXPECT_NE(err.find("ファイルの圧縮解除中…"), std::string::npos);
  EXPECT_EQ(err.find('\x1b'), std::string::npos);
}

TEST_F(nekoneko_test, many_voices_decode_and_report_in_folder_order) {
  // More voices than are decoded ahead at a time, some that do not decode among them.
  std::vector<sar_entry> members;
  file_map expected;
  const std::vector<int> bad = {3, 11, 17};
  for (int i = 0; i < 20; ++i) {
    // The leading zero keeps name order the same as index order, so "v03" comes before "v11"
    // whether the voices are taken from the index or from a sorted folder.
    const std::string name = "v" + std::string(i < 10 ? "0" : "") + std::to_string(i);
    const bytes w = wave_of(300 + 50 * i, static_cast<std::uint32_t>(i + 1));
    // The second argument runs through 1 to 9 and starts again, so the voices are not all packed
    // alike.
    bytes nbz = test_support::nbz_file(w, 1 + i % 9);
    if (std::find(bad.begin(), bad.end(), i) != bad.end()) {
      nbz[nbz.size() / 2] ^= 0x55;
      expected["v/" + name + ".nbz"] = nbz;
    } else {
      expected["v/" + name + ".wav"] = w;
    }
    members.push_back({"v\\" + name + ".nbz", nbz});
  }
  auto sar = write("voice.sar", test_support::sar_archive(members));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run(40046, sar), qm::command_result::ended);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(outputs(), expected);
  // Progress lines must follow folder order even if a later voice finishes first. Voices that fail
  // have their line as well.
  std::size_t at = 0;
  for (int i = 0; i < 20; ++i) {
    const std::string line = "データの圧縮解除中…[v" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".nbz]";
    const std::size_t found = err.find(line, at);
    ASSERT_NE(found, std::string::npos) << line;
    at = found + line.size();
  }
  ASSERT_EQ(ui_.boxes.size(), 1u);
  const std::string& text = ui_.boxes[0].text;
  const std::size_t v03 = text.find("v03.nbz"), v11 = text.find("v11.nbz"), v17 = text.find("v17.nbz");
  // Checking the last position is enough. If v03 or v11 were missing, its `npos` would be on the
  // left of one of the comparisons below and fail it.
  ASSERT_NE(v17, std::string::npos) << text;
  EXPECT_LT(v03, v11);
  EXPECT_LT(v11, v17);
}

// A voice whose decoding ahead ran out of memory is decoded again in its turn: with
// threads the files and the box are those of one thread.
TEST_F(nekoneko_test, a_failure_ahead_changes_nothing) {
  std::vector<sar_entry> members;
  file_map expected;
  for (int i = 0; i < 12; ++i) {
    const std::string name = "v" + std::to_string(10 + i);
    const bytes w = wave_of(200 + 30 * i, static_cast<std::uint32_t>(i + 1));
    bytes nbz = test_support::nbz_file(w, 1 + i % 9);
    // The seventh index gives "v17". A voice that fails for good must still be told apart from one
    // that failed only ahead of its turn, which ends as a .wav.
    if (i == 7) {
      nbz[nbz.size() / 2] ^= 0x55;  // one that does not decode, on any thread
      expected["v/" + name + ".nbz"] = nbz;
    } else {
      expected["v/" + name + ".wav"] = w;
    }
    members.push_back({"v\\" + name + ".nbz", nbz});
  }
  auto sar = write("voice.sar", test_support::sar_archive(members));
  std::vector<std::string> one_thread;
  // Zero has to come first, because that pass records the box the threaded passes are compared
  // with.
  for (int threads : {0, 1, 4}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    // The second argument turns the failures on, for the threaded passes only. The object lives
    // for one pass, so the setting does not carry over to the next.
    test_support::failing_ahead failing(threads, threads != 0);
    // The folder is not created again here, so the run has to make it before it can write.
    std::filesystem::remove_all(out_);
    ui_.boxes.clear();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run(40046, sar), qm::command_result::ended);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(outputs(), expected);
    if (threads == 0) {
      one_thread = box_lines();
      ASSERT_EQ(one_thread.size(), 1u);
      EXPECT_NE(one_thread[0].find("v17.nbz"), std::string::npos) << one_thread[0];
    } else {
      EXPECT_EQ(box_lines(), one_thread);
    }
  }
}

// A voice whose WAVE does not fit on the disk stays as its .nbz, named with the
// reason, and the voices after it are still decoded: on a file size limit (EFBIG)
// and on a small file system (ENOSPC), decoded in turn and by threads ahead.
TEST_F(nekoneko_test, a_voice_on_a_full_disk_names_the_full_disk) {
  // Silence packs to a few hundred bytes: every .nbz fits where the large WAVE does not.
  const auto silence = [](std::size_t samples) {
    const std::string w = test_support::make_wave(std::string(samples * 2, '\0'));
    return bytes(w.begin(), w.end());
  };
  // The large WAVE has 1,500,000 data bytes, more than the 1,048,576 of the file size limit and
  // the 524,288 of the small file system. The other two have 2,000 and 4,000 and fit either way.
  // The one in the middle shows that the run goes on after a failure.
  const bytes a = silence(1'000), large = silence(750'000), c = silence(2'000);
  const bytes large_nbz = test_support::nbz_file(large, 9);
  const auto sar = write("voice.sar", test_support::sar_archive({{"v\\a.nbz", test_support::nbz_file(a, 9)},
                                                                 {"v\\large.nbz", large_nbz},
                                                                 {"v\\c.nbz", test_support::nbz_file(c, 9)}}));
  // Each row uses one of the two limits, and 0 means that the other one is in force.
  struct disk {
    const char* name;
    rlim_t file_size_limit;   // a limit per file (EFBIG), or
    std::size_t file_system;  // a file system of this size (ENOSPC)
  };
  const disk disks[] = {{"file size limit", 1 << 20, 0}, {"small file system", 0, 512 * 1024}};
  for (const disk& d : disks)
    for (int threads : {0, 1, 4}) {
      SCOPED_TRACE(std::string(d.name) + ", " + std::to_string(threads) + " threads ahead");
      std::filesystem::remove_all(out_);
      std::filesystem::create_directories(out_);
      // Declared outside the `if` so that it lasts to the end of the pass: the files checked by
      // `outputs()` lie on this file system. The folder has to exist before it is set up.
      std::optional<test_support::refusing_folder> small;
      if (d.file_system != 0) {
        small.emplace(test_support::refusing_folder::full_after(out_, d.file_system));
        // Not every machine can provide such a file system. The reason is printed and this pass is
        // left out, while the others still run.
        if (!small->ready()) {
          std::printf("skipped (%s): %s\n", d.name, small->why().c_str());
          continue;
        }
      }
      // Here only the number of threads is set. With `false` no failure is forced, so the full
      // disk is the sole cause of trouble.
      test_support::failing_ahead fixed(threads, false);
      ui_.boxes.clear();
      ::testing::internal::CaptureStderr();
      qm::command_result result;
      {
        // The inner block ends the limit as soon as the command returns. It applies to the whole
        // process, so it would otherwise also cover what the test itself writes afterwards.
        std::optional<test_support::file_size_limit> limit;
        if (d.file_size_limit != 0) limit.emplace(d.file_size_limit);
        result = run(40046, sar);
      }
      ::testing::internal::GetCapturedStderr();
      EXPECT_EQ(result, qm::command_result::ended);
      // The .nbz must survive byte for byte, since it is the only copy of the voice once its WAVE
      // could not be written.
      EXPECT_EQ(outputs(), (file_map{{"v/a.wav", a}, {"v/large.nbz", large_nbz}, {"v/c.wav", c}}));
      ASSERT_EQ(ui_.boxes.size(), 1u);
      EXPECT_NE(ui_.boxes[0].text.find(
                    "v/large.nbz: WAVE に変換できなかったため、そのまま残しました（ディスクの空き容量が足りません）"),
                std::string::npos)
          << ui_.boxes[0].text;
    }
}

TEST_F(nekoneko_test, clean_voice_run_succeeds) {
  const bytes w1 = wave_of(10, 1);
  auto sar = write("voice.sar", test_support::sar_archive({{"v\\a001.nbz", test_support::nbz_file(w1, 1)}}));
  ::testing::internal::CaptureStderr();
  // With every voice decoded the voice command returns `success` and shows the same closing box as
  // the archive commands, with no warning before it.
  EXPECT_EQ(run(40046, sar), qm::command_result::success);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(outputs(), (file_map{{"v/a001.wav", w1}}));
  EXPECT_EQ(box_lines(), std::vector<std::string>{"[Quillmarch Tern] 処理を完了しました"});
}

TEST_F(nekoneko_test, nbz_files_that_do_not_decode) {
  const bytes w = wave_of(50, 1);
  const bytes good = test_support::nbz_file(w, 9);
  // Bytes after the end of the bzip2 stream are ignored, so this file must decode to the same WAVE
  // as the whole one.
  bytes garbage_after = good;
  for (std::uint8_t b : pattern(100, 3)) garbage_after.push_back(b);
  bytes no_signature = good;
  // The stream follows a 4-byte head, so index 4 is the "B" of the "BZh" signature.
  no_signature[4] = 'X';
  struct nbz_case {
    const char* label;
    bytes nbz;
    bool decodes;
  };
  const nbz_case cases[] = {
      {"whole", good, true},
      {"garbage after the stream", garbage_after, true},
      {"head only", slice(good, 0, 4), false},
      {"shorter than its head", slice(good, 0, 2), false},
      {"no bzip2 signature", no_signature, false},
      {"cut before the end marker", slice(good, 0, good.size() - 5), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto nbz = write("x.nbz", c.nbz);
    const auto wav = dir_ / "x.wav";
    // Failure is reported by the return value, not by an exception, even for a file of 2 bytes.
    EXPECT_EQ(qm::decode_nbz_file(nbz, wav), c.decodes);
    if (c.decodes) {
      EXPECT_EQ(test_support::read_file(wav), w);
    }
    // No temporary file left behind, and the .nbz untouched.
    const std::vector<std::string> left =
        c.decodes ? std::vector<std::string>{"out", "x.nbz", "x.wav"} : std::vector<std::string>{"out", "x.nbz"};
    // "out" is the output folder, which lies in the same directory. A failed decode must add no
    // name at all, neither "x.wav" nor a partly written file.
    EXPECT_EQ(test_support::names_in(dir_), left);
    EXPECT_EQ(test_support::read_file(nbz), c.nbz);
    // Otherwise the WAVE of a case that decodes would still be there when the next case checks
    // that none was made. Removing a file that does not exist is no error.
    std::filesystem::remove(wav);
  }
}

}  // namespace
}  // namespace plain_archive_test
