#include "converter/extractors/ogg_carvers.h"

#include "carver_test_util.h"
#include "converter/media/ogg_vorbis.h"
#include "platform/headless_ui.h"
#include "tests/support/converter/vorbis_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace carver_test;
using namespace test_support;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

std::uint32_t le32_at(const bytes& b, std::size_t at) {
  // The top byte is widened before its shift: as a plain int, a byte of 0x80 or more moved up by
  // 24 would land in the sign bit.
  return b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 | std::uint32_t(b.at(at + 3)) << 24;
}
std::uint16_t le16_at(const bytes& b, std::size_t at) {
  return static_cast<std::uint16_t>(b.at(at) | b.at(at + 1) << 8);
}

bytes ogg_stream(std::size_t frames, int channels, long rate, int serial) {
  return as_bytes(
      encode_vorbis(test_tone(frames, channels, rate), {.channels = channels, .rate = rate, .serial = serial}));
}

// Distance from the stream's first byte to its vendor text, which is how far the carver must step
// back from a hit. Without the text this is npos, far outside the range that the three-stream test
// accepts.
std::size_t vendor_offset(const bytes& stream) {
  const std::string s(stream.begin(), stream.end());
  return s.find("Xiph.Org");
}

// ---- Retry order, with a stand-in decoder ------------------------------------------

// A stand-in stream: "OggS" where the stream starts, its vendor text `112 + d`
// bytes further on. Its piece decodes only when it starts exactly at "OggS",
// which takes the shift -d.
bytes fake_stream(int d, std::size_t size = 2000) {
  // The + 50 keeps the second argument positive for negative displacements, which go down to -5
  // here.
  bytes b = quiet_bytes(size, static_cast<std::uint32_t>(d + 50));
  const std::string oggs = "OggS", vendor = "Xiph.Org";
  std::copy(oggs.begin(), oggs.end(), b.begin());
  // With d = 2 the text lies at 114. Stepping back 112 lands on byte 2, so the shift -2 is needed
  // to reach "OggS" at 0.
  std::copy(vendor.begin(), vendor.end(), b.begin() + 112 + d);
  return b;
}

// The same attempts kept twice: grouped by piece to compare the order of shifts, and in one flat
// list to check where the pieces start and end.
struct attempt_log {
  std::vector<std::vector<int>> shifts;  // per piece
  std::vector<qm::ogg_piece_attempt> all;
};

// The callback holds a reference to `log`, so the log must outlive the carve that uses these
// options.
qm::ogg_carve_options fake_options(attempt_log& log, bool retry = true) {
  qm::ogg_carve_options o;
  o.retry = retry;
  o.decode = [](const fs::path& piece, const fs::path& wave, int) {
    const bytes b = read_file(piece);
    // The size test comes first, since a piece under four bytes has no begin() + 4. Returning 0
    // tells the carver that this attempt failed.
    if (b.size() < 4 || std::string(b.begin(), b.begin() + 4) != "OggS") return 0;
    // A successful attempt leaves a file behind, so the tests can tell from its existence which
    // pieces decoded.
    write_file(wave, b);
    return 1;
  };
  o.on_attempt = [&log](const qm::ogg_piece_attempt& a) {
    // Rows are added up to the piece's own index. A piece that was skipped would leave an empty
    // row, which the comparison with the expected lists would show.
    if (log.shifts.size() <= a.piece) log.shifts.resize(a.piece + 1);
    log.shifts[a.piece].push_back(a.shift);
    log.all.push_back(a);
  };
  return o;
}

struct retry_case {
  const char* what;
  std::vector<int> displacement;  // per stream; 99: never decodes
  std::vector<std::vector<int>> shifts;
};

class OggRetry : public ::testing::TestWithParam<retry_case> {};

TEST_P(OggRetry, ShiftsInOrderCarriedFromPieceToPiece) {
  const retry_case& c = GetParam();
  const fs::path dir = scratch_dir();
  std::vector<bytes> streams;
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < c.displacement.size(); ++i) {
    bytes s = fake_stream(c.displacement[i] == 99 ? 0 : c.displacement[i]);
    if (c.displacement[i] == 99) s[0] = 'X';  // no "OggS": no shift helps
    streams.push_back(std::move(s));
    // Streams of 2,000 bytes start at 300, 3300, 6300, so 1,000 bytes lie between one and the next
    // and a shift of a few bytes never reaches a neighbour.
    offsets.push_back(300 + i * 3000);
  }
  write_file(dir / "p.bin", place_members(streams, offsets, offsets.back() + 2500).data);
  attempt_log log;
  // The result is 1 even in the case whose first piece never decodes: one lost piece does not fail
  // the carve.
  ASSERT_EQ(qm::carve_ogg_pieces(dir / "p.bin", dir, "Xiph.Org", ".wav", 112, fake_options(log)), 1);
  EXPECT_EQ(log.shifts, c.shifts) << c.what;
  for (std::size_t i = 0; i < c.displacement.size(); ++i)
    EXPECT_EQ(fs::exists(dir / ("p_0000" + std::to_string(i) + ".wav")), c.displacement[i] != 99) << i;
  // The piece file is gone, whatever happened.
  EXPECT_FALSE(fs::exists(dir / "p_00000.wav_.dta"));
}

// Shifts run from -5 to 5, 11 values. From 0 the search goes down to -5, then jumps to 1 and goes
// up. The next piece begins with the shift the last one ended on and keeps its direction: after 3
// was reached going up, a stream displaced by -4 is tried at 3, then 4. At 5 there is nothing
// above, so the search turns down, as in 5, 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, OggRetry,
    ::testing::Values(retry_case{"first try fits", {0, 0}, {{0}, {0}}},
                      retry_case{"k = -2 is carried to the next piece", {2, 2, 3}, {{0, -1, -2}, {-2}, {-2, -3}}},
                      retry_case{"down to -5, then upward", {-3, -4}, {{0, -1, -2, -3, -4, -5, 1, 2, 3}, {3, 4}}},
                      retry_case{"a piece that never decodes stops after 11 tries, and k goes on from 5",
                                 {99, 1},
                                 {{0, -1, -2, -3, -4, -5, 1, 2, 3, 4, 5}, {5, 4, 3, 2, 1, 0, -1}}},
                      retry_case{
                          "upward from 5 turns down", {-5, -4}, {{0, -1, -2, -3, -4, -5, 1, 2, 3, 4, 5}, {5, 4}}}));

TEST(OggRetry, ShiftedStartIsClampedAtZeroAndSingleAttemptEndsAtTheNextHit) {
  const fs::path dir = scratch_dir();
  // The first vendor text 20 bytes into the file: its piece would start at -92.
  bytes data = quiet_bytes(5000);
  const std::string vendor = "Xiph.Org";
  std::copy(vendor.begin(), vendor.end(), data.begin() + 20);
  std::copy(vendor.begin(), vendor.end(), data.begin() + 3000);
  write_file(dir / "v.bin", data);

  attempt_log log;
  qm::carve_ogg_pieces(dir / "v.bin", dir, "Xiph.Org", ".wav", 112, fake_options(log));
  // Neither piece holds "OggS", so both go through all 11 shifts: 2 * 11 = 22.
  ASSERT_EQ(log.all.size(), 22u);
  for (const auto& a : log.all) {
    if (a.piece != 0) continue;
    // Even the largest shift gives 20 - 112 + 5 = -87, so the start stays at 0 throughout.
    EXPECT_EQ(a.start, 0u);
    // The end moves with the shift, because it is where the next piece would start: 2,883 for the
    // shift -5 and 2,893 for 5.
    EXPECT_EQ(a.end, static_cast<std::uint64_t>(3000 - 112 + a.shift));
  }

  attempt_log single;
  qm::carve_ogg_pieces(dir / "v.bin", dir, "Xiph.Org", ".wav", 112, fake_options(single, false));
  ASSERT_EQ(single.all.size(), 2u);
  EXPECT_EQ(single.all[0].start, 0u);
  // Without retries the first piece runs to the next vendor text itself, not to 112 bytes before
  // it, so it takes in the head of the next stream. The last piece runs to the end of the file.
  EXPECT_EQ(single.all[0].end, 3000u);
  EXPECT_EQ(single.all[1].start, 3000u - 112);
  EXPECT_EQ(single.all[1].end, 5000u);
}

TEST(OggRetry, NothingFoundAndUnreadableInput) {
  platform::headless_ui ui;
  const fs::path dir = scratch_dir();
  write_file(dir / "junk.bin", quiet_bytes(9000));
  EXPECT_EQ(qm::carve_ogg_pieces_stereo(ui, {.input = dir / "junk.bin", .output = dir}, "Xiph.Org", ".wav", 112),
            qm::carve_nothing_found);
  // The input is still alone in the folder: a search without hits leaves neither a WAVE file nor a
  // piece file.
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"junk.bin"});
  EXPECT_EQ(qm::carve_ogg_pieces_stereo(ui, {.input = dir / "missing.bin", .output = dir}, "Xiph.Org", ".wav", 112), 0);
  write_file(dir / "empty.bin", {});
  // An empty file can be read and merely holds no hits, and this entry point answers 1 for it,
  // whereas the missing file above gave 0.
  EXPECT_EQ(qm::carve_ogg_voice_pieces(dir / "empty.bin", dir, "Xiph.Org", ".wav", 112), 1);
}

// ---- Real streams ----------------------------------------------------------------

struct wave_info {
  std::uint16_t channels;
  std::uint32_t rate;
  std::uint32_t data_size;
};
wave_info read_wave(const fs::path& p) {
  const bytes w = read_file(p);
  EXPECT_GE(w.size(), 44u);
  EXPECT_EQ(std::string(w.begin(), w.begin() + 4), "RIFF");
  // The RIFF size leaves out its own 8-byte head, and the data size the whole 44-byte header, so
  // both follow from the file's length.
  EXPECT_EQ(le32_at(w, 4), w.size() - 8);
  EXPECT_EQ(le32_at(w, 40), w.size() - 44);
  return {le16_at(w, 22), le32_at(w, 24), le32_at(w, 40)};
}

// The WAVE file of one stream converted on its own.
wave_info alone(const fs::path& dir, const bytes& stream, const std::string& name) {
  // Both files take their names from `name`, so streams converted into the same folder need
  // different names or the later one overwrites the earlier.
  write_file(dir / (name + ".ogg"), stream);
  EXPECT_EQ(qm::convert_ogg_to_wav_quiet(dir / (name + ".ogg"), dir / (name + ".wav"), 2), 1);
  return read_wave(dir / (name + ".wav"));
}

TEST(OggCarvers, ThreeStreamsInJunkMakeThreeWaveFiles) {
  platform::headless_ui ui;
  const fs::path dir = scratch_dir();
  const bytes s0 = ogg_stream(30000, 2, 44100, 11), s1 = ogg_stream(12000, 1, 22050, 12),
              s2 = ogg_stream(5000, 2, 32000, 13);
  for (const bytes* s : {&s0, &s1, &s2}) {
    const std::size_t at = vendor_offset(*s);
    // Retries reach five bytes either way from 112. If the encoder's text lay further off, the
    // carve below could not find the stream's start, and this check tells that apart from a carver
    // error.
    EXPECT_TRUE(at >= 112 - 5 && at <= 112 + 5) << "vendor text at " << at;
  }
  const package p = build_package({s0, s1, s2}, {777, 2500, 1300}, 2000);
  write_file(dir / "music.bin", p.data);
  fs::create_directories(dir / "out");
  ASSERT_EQ(
      qm::carve_ogg_pieces_stereo(ui, {.input = dir / "music.bin", .output = dir / "out/"}, "Xiph.Org", ".wav", 112),
      1);
  EXPECT_THAT(names_in(dir / "out"), ElementsAre("music_00000.wav", "music_00001.wav", "music_00002.wav"));

  fs::create_directories(dir / "ref");
  const wave_info want[] = {alone(dir / "ref", s0, "0"), alone(dir / "ref", s1, "1"), alone(dir / "ref", s2, "2")};
  for (int i = 0; i < 3; ++i) {
    const wave_info got = read_wave(dir / "out" / ("music_0000" + std::to_string(i) + ".wav"));
    EXPECT_EQ(got.channels, want[i].channels) << i;
    EXPECT_EQ(got.rate, want[i].rate) << i;
    EXPECT_EQ(got.data_size, want[i].data_size) << i;
    EXPECT_EQ(read_file(dir / "out" / ("music_0000" + std::to_string(i) + ".wav")),
              read_file(dir / "ref" / (std::to_string(i) + ".wav")));
  }
  // Got and wanted come from the same decoder, so the comparisons above would also pass if both
  // had turned the mono stream into stereo.
  EXPECT_EQ(want[1].channels, 1);
  EXPECT_FALSE(fs::exists(dir / "out/music_00000.wav_.dta"));
}

// The single attempt's pieces carry the next stream's first bytes and still decode.
TEST(OggCarvers, VoicePiecesCarryingTheNextStreamsStartDecode) {
  const fs::path dir = scratch_dir();
  const bytes s0 = ogg_stream(8000, 1, 22050, 21), s1 = ogg_stream(6000, 1, 22050, 22);
  const std::size_t b0 = vendor_offset(s0), b1 = vendor_offset(s1);
  // The voice carve gets one distance for the whole file and makes a single attempt per piece, so
  // both streams must have their vendor text equally deep.
  ASSERT_EQ(b0, b1);
  const package p = build_package({s0, s1}, {500, 0}, 0);  // back to back
  write_file(dir / "voice.bin", p.data);
  ASSERT_EQ(qm::carve_ogg_voice_pieces(dir / "voice.bin", dir, "Xiph.Org", ".wav", static_cast<int>(b0)), 1);
  fs::create_directories(dir / "ref");
  const wave_info want0 = alone(dir / "ref", s0, "0"), want1 = alone(dir / "ref", s1, "1");
  const wave_info got0 = read_wave(dir / "voice_00000.wav"), got1 = read_wave(dir / "voice_00001.wav");
  EXPECT_EQ(got0.data_size, want0.data_size);
  EXPECT_EQ(got1.data_size, want1.data_size);
  EXPECT_EQ(got0.channels, 1);
  // The first piece holds the second stream up to its vendor text, and still gives the same bytes
  // as the first stream alone: the extra head adds no samples.
  EXPECT_EQ(read_file(dir / "voice_00000.wav"), read_file(dir / "ref/0.wav"));
  EXPECT_EQ(read_file(dir / "voice_00001.wav"), read_file(dir / "ref/1.wav"));
}

// ---- まじかる☆ている ------------------------------------------------------------------

TEST(MagicalTail, RenamingFindsCarvedNamesWithoutCaseAndNeverReplaces) {
  const fs::path dir = scratch_dir();
  write_file(dir / "STR_00000.wav", as_bytes("zero"));
  write_file(dir / "str_00003.wav", as_bytes("three"));
  write_file(dir / "Str_00019.wav", as_bytes("nineteen"));
  write_file(dir / "STR_00004.wav", as_bytes("four"));
  write_file(dir / "街.wav", as_bytes("the user's own"));
  write_file(dir / "STR_00020.wav", as_bytes("no title"));
  // Three of the six files change. STR_00004 keeps its name because its title, 街.wav, is already
  // taken, and STR_00020 because it has no title.
  EXPECT_EQ(qm::rename_magicaltail_songs(dir), 3);
  EXPECT_EQ(read_file(dir / "おとぼけ.wav"), as_bytes("zero"));
  EXPECT_EQ(read_file(dir / "戦闘.wav"), as_bytes("three"));
  EXPECT_EQ(read_file(dir / "MagicStory(FullVer.).wav"), as_bytes("nineteen"));
  EXPECT_EQ(read_file(dir / "街.wav"), as_bytes("the user's own"));
  EXPECT_EQ(read_file(dir / "STR_00004.wav"), as_bytes("four"));
  EXPECT_TRUE(fs::exists(dir / "STR_00020.wav"));
}

TEST(MagicalTail, MissingInputShowsItsBox) {
  const fs::path dir = scratch_dir();
  for (auto* worker : {&qm::extract_magicaltail_voice, &qm::extract_magicaltail_bgm}) {
    // A new UI for each worker, so that the count of one box belongs to that worker alone.
    platform::headless_ui ui;
    EXPECT_EQ(worker(ui, {.input = dir / "missing.bin", .output = dir}), 0);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "データファイルの指定が正しくありません");
    EXPECT_EQ(ui.boxes[0].caption, "まじかる☆ている");
    EXPECT_EQ(ui.boxes[0].flags, platform::mb_iconwarning);
  }
}

TEST(MagicalTail, MusicAsksAndRenamesOnYes) {
  const fs::path dir = scratch_dir();
  const bytes s0 = ogg_stream(4000, 2, 44100, 31), s1 = ogg_stream(3000, 2, 44100, 32);
  write_file(dir / "str.bin", build_package({s0, s1}, {100, 1100}).data);
  for (int answer : {platform::id_no, platform::id_yes}) {
    const fs::path out = dir / (answer == platform::id_yes ? "yes" : "no");
    fs::create_directories(out);
    platform::headless_ui ui;
    // The answer is queued before the call, because the worker asks while it runs.
    ui.answers.push_back(answer);
    ASSERT_EQ(qm::extract_magicaltail_bgm(ui, {.input = dir / "str.bin", .output = out / ""}), 1);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "ファイル名を曲名に変換しますか？");
    // The low four bits of the flags hold the set of buttons; masking leaves the icon open.
    EXPECT_EQ(ui.boxes[0].flags & 0xF, platform::mb_yesno);
    if (answer == platform::id_yes)
      EXPECT_THAT(names_in(out), ElementsAre("おとぼけ.wav", "クラス.wav"));
    else
      EXPECT_THAT(names_in(out), ElementsAre("str_00000.wav", "str_00001.wav"));
  }
}

}  // namespace
