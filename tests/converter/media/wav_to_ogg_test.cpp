/*
 * Checks the WAV to Ogg Vorbis encoder by encoding generated tones, reading the Vorbis headers and
 * decoding the result back to WAVE. Vorbis is lossy, so the tests compare sample counts, rates and
 * channels rather than sample values. The count also reveals where encoding started and stopped,
 * which is how the tests with extra chunks or broken headers see what was taken as audio. A
 * scripted user interface records message boxes and supplies the answers to questions.
 */
#include "converter/media/ogg_vorbis.h"
#include "media_test_util.h"
#include "platform/headless_ui.h"
#include "tests/support/converter/vorbis_fixture.h"
#include "tests/support/shared/wave_writer.h"

namespace {

using namespace media_test;
using platform::headless_ui;
using test_support::make_wave;
using test_support::pcm16_bytes;
using test_support::test_tone;
using test_support::wave_options;

// Encodes `wave`, decodes the result back; the decoded WAVE's fields and samples.
struct round_trip {
  test_support::vorbis_headers headers;
  wave_file decoded;
  std::vector<platform::recorded_box> boxes;
};

// Uses EXPECT throughout because gtest's ASSERT macros return without a value and so cannot be
// used in a function that returns one. A failed step is recorded and the later ones still run.
round_trip encode_and_decode(const fs::path& dir, const std::string& wave) {
  round_trip r;
  write_file(dir / "in.wav", wave);
  headless_ui ui;
  EXPECT_EQ(qm::convert_wav_to_ogg(ui, dir / "in.wav", dir / "out.ogg"), 1);
  r.boxes = ui.boxes;
  const std::string ogg = read_file(dir / "out.ogg");
  EXPECT_TRUE(test_support::read_vorbis_headers(ogg, r.headers));
  // The decoder is told the channel count, so the headers must be read before this call.
  EXPECT_EQ(qm::convert_ogg_to_wav_quiet(dir / "out.ogg", dir / "back.wav", r.headers.channels), 1);
  r.decoded = parse_wave44(read_file(dir / "back.wav"));
  return r;
}

TEST(WavToOgg, EncodesStereoWithTheCommentAndKeepsTheLength) {
  const fs::path dir = scratch_dir();
  const auto pcm = test_tone(11025, 2, 44100);
  const std::string wave = make_wave(pcm16_bytes(pcm));
  const round_trip r = encode_and_decode(dir, wave);
  EXPECT_TRUE(r.boxes.empty());
  EXPECT_EQ(r.headers.channels, 2);
  EXPECT_EQ(r.headers.rate, 44100);
  EXPECT_EQ(r.headers.comments, std::vector<std::string>{"ENCODER=QuillmarchTern"});
  // Samples are counted over both channels: 11,025 frames of stereo give 22,050.
  EXPECT_EQ(r.decoded.samples.size(), pcm.size());
  EXPECT_EQ(read_file(dir / "in.wav"), wave);  // the input stays
}

TEST(WavToOgg, OgginfoAcceptsTheFile) {
  const std::string ogginfo = find_tool("ogginfo");
  if (ogginfo.empty()) GTEST_SKIP() << "ogginfo (vorbis-tools) is not installed";
  const fs::path dir = scratch_dir();
  write_file(dir / "in.wav", make_wave(pcm16_bytes(test_tone(20000, 2, 44100))));
  headless_ui ui;
  ASSERT_EQ(qm::convert_wav_to_ogg(ui, dir / "in.wav", dir / "out.ogg"), 1);
  // Warnings may go to either stream, so both are captured for the searches below.
  auto r = run_tool(ogginfo + " " + quoted(dir / "out.ogg") + " 2>&1");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("ENCODER=QuillmarchTern"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
}

// The header's own rate and channel count are encoded, and only the data chunk.
struct layout_case {
  const char* name;
  wave_options options;
  int channels;
  long rate;
};

class WavToOggLayouts : public ::testing::TestWithParam<layout_case> {};

TEST_P(WavToOggLayouts, EncodesTheDataChunkWithTheHeadersFormat) {
  const auto& c = GetParam();
  const fs::path dir = scratch_dir();
  // A quarter of a second of sound, rounded down to whole frames: 11,025 at 44,100 Hz and 5,512 at
  // 22,050 Hz.
  const auto pcm = test_tone(static_cast<std::size_t>(c.rate / 4), c.channels, c.rate);
  const round_trip r = encode_and_decode(dir, make_wave(pcm16_bytes(pcm), c.options));
  EXPECT_EQ(r.headers.channels, c.channels);
  EXPECT_EQ(r.headers.rate, c.rate);
  EXPECT_EQ(r.decoded.samples.size(), pcm.size());
}

// Surrounds the samples with other chunks. If the 5,000 trailing bytes were encoded too, the
// stereo result would have 2,500 extra samples and the length check would fail.
wave_options with_chunks() {
  wave_options o;
  o.before_fmt = {{"JUNK", std::string(27, 'j')}};  // odd size: padded
  o.before_data = {{"fact", "abcd"}};
  o.after_data = {{"LIST", std::string(5000, 'L')}};  // would be noise if encoded
  return o;
}
wave_options mono_22050() {
  wave_options o;
  o.channels = 1;
  o.rate = 22050;
  return o;
}
// 0xFFFE is the WAVE tag for the extensible format; such a file must be encoded like plain PCM.
wave_options extensible() {
  wave_options o;
  o.format_tag = 0xFFFE;
  return o;
}
// The largest 32-bit size cannot be met by the file, so the encoder has to stop at the samples
// that are really there.
wave_options data_size_unknown() {
  wave_options o;
  o.data_size_field = 0xFFFFFFFFu;
  return o;
}

INSTANTIATE_TEST_SUITE_P(Files, WavToOggLayouts,
                         ::testing::Values(layout_case{"ChunksAround", with_chunks(), 2, 44100},
                                           layout_case{"Mono22050", mono_22050(), 1, 22050},
                                           layout_case{"Extensible", extensible(), 2, 44100},
                                           layout_case{"DataSizeUnknown", data_size_unknown(), 2, 44100}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WavToOgg, WithoutRiffStructureSamplesStartAfterDaAndSixBytes) {
  const fs::path dir = scratch_dir();
  // "da" at an even offset (10) within the first 60 bytes: samples from byte 18.
  std::string head = "0123456789da\x10\x00\x00\x00zz";
  // Building head from a C string stops at the first NUL, after 13 bytes; the resize fills it up
  // to 18, which is 10 + 2 + 6, so the samples begin exactly where the scan expects them.
  head.resize(18, 'z');
  const std::string samples = pcm16_bytes(test_tone(4000, 2, 44100));
  const round_trip r = encode_and_decode(dir, head + samples);
  // There is no format chunk to read, so stereo at 44,100 Hz is what the encoder falls back on.
  EXPECT_EQ(r.headers.channels, 2);
  EXPECT_EQ(r.headers.rate, 44100);
  EXPECT_EQ(r.decoded.samples.size(), 8000u);
}

TEST(WavToOgg, DataAtAnOddOffsetIsNotFoundAndEncodingStartsAtByte60) {
  const fs::path dir = scratch_dir();
  wave_options o;
  o.before_data = {{"odd ", "abc"}};
  // If the fmt chunk has 16 bytes, the data chunk begins at 12 + 24 + 11 = 47. A scan of even
  // offsets steps over it.
  o.pad_odd_chunks = false;  // the walk loses its footing; the scan takes over
  const std::string wave = make_wave(pcm16_bytes(test_tone(4000, 2, 44100)), o);
  const round_trip r = encode_and_decode(dir, wave);
  // From byte 60 on, only whole frames of 4 bytes count, at two samples each. A file of 16,055
  // bytes would give 15,995 / 4 = 3,998 frames, or 7,996 samples.
  EXPECT_EQ(r.decoded.samples.size(), (wave.size() - 60) / 4 * 2);
}

TEST(WavToOgg, OnlySixteenBitPcmIsEncoded) {
  const fs::path dir = scratch_dir();
  // Tag 1 is integer PCM and 3 is floating point, so both a wrong sample width and a wrong format
  // are tried.
  for (auto [tag, bits] : {std::pair<int, int>{1, 8}, {1, 24}, {3, 32}}) {
    wave_options o;
    o.format_tag = static_cast<std::uint16_t>(tag);
    o.bits = static_cast<std::uint16_t>(bits);
    write_file(dir / "in.wav", make_wave(std::string(4000, '\x10'), o));
    headless_ui ui;
    EXPECT_EQ(qm::convert_wav_to_ogg(ui, dir / "in.wav", dir / "out.ogg"), 0);
    // Asserted, because the lines below index the first box. The interface is new for each format,
    // so the count starts at zero.
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "ファイルに問題があります");
    EXPECT_EQ(ui.boxes[0].caption, "QuillmarchTern");
    EXPECT_EQ(ui.boxes[0].flags, platform::mb_iconwarning);
    EXPECT_EQ(folder_names(dir), std::vector<std::string>{"in.wav"});
  }
}

TEST(WavToOgg, AsksBeforeReplacingAndNoLeavesBothFiles) {
  const fs::path dir = scratch_dir();
  const std::string wave = make_wave(pcm16_bytes(test_tone(2000, 2, 44100)));
  write_file(dir / "in.wav", wave);
  write_file(dir / "out.ogg", "old");
  headless_ui ui;
  ui.answers = {platform::id_no};
  EXPECT_EQ(qm::convert_wav_to_ogg(ui, dir / "in.wav", dir / "out.ogg"), 0);
  // Declining counts as a failure: the question is followed by the same warning as for a bad file,
  // and the call returns 0.
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_EQ(ui.boxes[0].text,
            "ファイル[" + (dir / "out.ogg").string() + "]は、既に存在しています\n上書きしても宜しいですか？");
  EXPECT_EQ(ui.boxes[1].text, "ファイルに問題があります");
  EXPECT_EQ(ui.boxes[1].flags, platform::mb_iconwarning);
  EXPECT_EQ(read_file(dir / "out.ogg"), "old");
  EXPECT_EQ(read_file(dir / "in.wav"), wave);

  // The same interface is used again with a fresh answer. Valid Vorbis headers afterwards prove
  // that the three bytes "old" were replaced.
  ui.answers = {platform::id_yes};
  EXPECT_EQ(qm::convert_wav_to_ogg(ui, dir / "in.wav", dir / "out.ogg"), 1);
  test_support::vorbis_headers h;
  EXPECT_TRUE(test_support::read_vorbis_headers(read_file(dir / "out.ogg"), h));
}

TEST(WavToOgg, MissingInputOrSameFileIsRefused) {
  const fs::path dir = scratch_dir();
  headless_ui ui;
  EXPECT_EQ(qm::convert_wav_to_ogg(ui, dir / "none.wav", dir / "out.ogg"), 0);
  // A missing input fails silently, unlike an unusable one, which shows a warning.
  EXPECT_TRUE(ui.boxes.empty());
  const std::string wave = make_wave(pcm16_bytes(test_tone(2000, 2, 44100)));
  write_file(dir / "in.wav", wave);
  // Any question would now be answered yes, so the refusal cannot depend on the user saying no.
  ui.always = platform::id_yes;
  EXPECT_EQ(qm::convert_wav_to_ogg(ui, dir / "in.wav", dir / "in.wav"), 0);
  EXPECT_EQ(read_file(dir / "in.wav"), wave);
  EXPECT_EQ(folder_names(dir), std::vector<std::string>{"in.wav"});
}

}  // namespace
