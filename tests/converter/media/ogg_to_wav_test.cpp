/*
 * Feeds the Ogg-to-WAVE converter streams encoded on the spot and checks the header, the samples,
 * the boxes and the files left in the folder. Inputs are made by encode_vorbis, or by
 * ogg_of_packets when a packet must be wrong, and map_pages finds the byte positions at which to
 * cut them. The tests move from whole and chained streams to broken tails after a good stream,
 * then to inputs with no usable first stream, and to the rules for replacing and deleting files.
 * The last group compares the samples with those of oggdec and is skipped where that tool is
 * missing.
 */
#include "converter/media/ogg_vorbis.h"
#include "media_test_util.h"
#include "platform/headless_ui.h"
#include "tests/support/converter/vorbis_fixture.h"

#include <ogg/ogg.h>

#include <cmath>

namespace {

using namespace media_test;
using platform::headless_ui;
using test_support::encode_vorbis;
using test_support::test_tone;

constexpr unsigned warning_ok = platform::mb_iconwarning | platform::mb_ok;

// Compares only as far as the shorter vector reaches and gives 0 when either is empty, so a
// missing tail goes unnoticed here. Callers check the sample count separately.
double rms_difference(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b) {
  double sum = 0;
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) sum += double(a[i] - b[i]) * (a[i] - b[i]);
  return n ? std::sqrt(sum / n) : 0;
}

// Ogg pages carrying the given packets as one logical stream (CRCs right).
std::string ogg_of_packets(const std::vector<std::string>& packets, int serial = 7) {
  ogg_stream_state os;
  ogg_stream_init(&os, serial);
  std::string out;
  for (std::size_t i = 0; i < packets.size(); ++i) {
    ogg_packet op{};
    // libogg takes a non-const pointer but copies the bytes in ogg_stream_packetin, so the
    // constant strings are not changed.
    op.packet = reinterpret_cast<unsigned char*>(const_cast<char*>(packets[i].data()));
    op.bytes = static_cast<long>(packets[i].size());
    // The first packet opens the stream and the last one closes it; a single packet would do both.
    op.b_o_s = i == 0;
    op.e_o_s = i + 1 == packets.size();
    op.packetno = static_cast<ogg_int64_t>(i);
    ogg_stream_packetin(&os, &op);
    ogg_page og;
    // Flushing after every packet gives each its own page, where ogg_stream_pageout would wait for
    // more data. Vorbis needs its first header alone on the first page.
    while (ogg_stream_flush(&os, &og)) {
      out.append(reinterpret_cast<char*>(og.header), og.header_len);
      out.append(reinterpret_cast<char*>(og.body), og.body_len);
    }
  }
  // Frees what libogg allocated inside os. The pages were already copied into out, because their
  // pointers refer to that memory.
  ogg_stream_clear(&os);
  return out;
}

// The first packet of an Ogg file (the Vorbis identification header).
std::string first_packet(const std::string& ogg) {
  // A Vorbis first page holds exactly that packet: 27 header bytes, one lacing value.
  const std::size_t segments = static_cast<unsigned char>(ogg.at(26));
  // Byte 26 of a page header counts the lacing values that follow it, and their sum is the body
  // length. For a Vorbis identification header that is one value of 30, so the packet runs from
  // byte 28 to 57.
  const std::size_t body = 27 + segments;
  std::size_t len = 0;
  for (std::size_t i = 0; i < segments; ++i) len += static_cast<unsigned char>(ogg.at(27 + i));
  return ogg.substr(body, len);
}

struct format_case {
  int channels;
  long rate;
};

class OggToWavFormats : public ::testing::TestWithParam<format_case> {};

TEST_P(OggToWavFormats, HeaderFieldsAndFramesFollowTheStream) {
  const auto [ch, rate] = GetParam();
  const fs::path dir = scratch_dir();
  // A fifth of a second: 4410 frames at 22050 Hz and 8820 at 44100 Hz.
  const std::size_t frames = static_cast<std::size_t>(rate / 5);
  const auto pcm = test_tone(frames, ch, rate);
  write_file(dir / "in.ogg", encode_vorbis(pcm, {.channels = ch, .rate = rate}));

  headless_ui ui;
  ASSERT_EQ(qm::convert_ogg_to_wav(ui, dir / "in.ogg", dir / "out.wav", ch), 1);
  EXPECT_TRUE(ui.boxes.empty());
  const std::string bytes = read_file(dir / "out.wav");
  const wave_file w = parse_wave44(bytes);
  EXPECT_EQ(w.fmt_size, 16u);
  EXPECT_EQ(w.format, 1);
  EXPECT_EQ(w.channels, ch);
  EXPECT_EQ(w.rate, static_cast<std::uint32_t>(rate));
  EXPECT_EQ(w.byte_rate, static_cast<std::uint32_t>(rate * ch * 2));
  EXPECT_EQ(w.block_align, ch * 2);
  EXPECT_EQ(w.bits, 16);
  // Both sizes are checked against the real file length, so a header written before the sample
  // count was known and never updated would fail.
  EXPECT_EQ(w.data_size, bytes.size() - 44);
  EXPECT_EQ(w.riff_size, bytes.size() - 8);
  EXPECT_EQ(w.samples.size(), frames * ch);
  // Lossy, but the tone (RMS about 9,900) comes back closely.
  EXPECT_LT(rms_difference(w.samples, pcm), 400.0);
  EXPECT_TRUE(fs::exists(dir / "in.ogg"));  // the picked file stays
  EXPECT_EQ(folder_names(dir), (std::vector<std::string>{"in.ogg", "out.wav"}));
}

INSTANTIATE_TEST_SUITE_P(MonoStereo, OggToWavFormats,
                         ::testing::Values(format_case{1, 22050}, format_case{2, 44100}, format_case{1, 44100},
                                           format_case{2, 22050}));

// The last argument says 2 channels, but the stream is mono. The header must follow the stream:
// 22050 * 1 * 2 = 44100 bytes a second and 2 bytes a frame.
TEST(OggToWav, HeaderCarriesTheStreamsChannelCountWhateverTheCallerSays) {
  const fs::path dir = scratch_dir();
  write_file(dir / "in.ogg", encode_vorbis(test_tone(4000, 1, 22050), {.channels = 1, .rate = 22050}));
  headless_ui ui;
  ASSERT_EQ(qm::convert_ogg_to_wav(ui, dir / "in.ogg", dir / "out.wav", 2), 1);
  const wave_file w = parse_wave44(read_file(dir / "out.wav"));
  EXPECT_EQ(w.channels, 1);
  EXPECT_EQ(w.byte_rate, 44100u);
  EXPECT_EQ(w.block_align, 2);
  EXPECT_EQ(w.samples.size(), 4000u);
}

TEST(OggToWav, ChainedStreamsMakeOneFile) {
  const fs::path dir = scratch_dir();
  const auto a = test_tone(5000, 2, 44100);
  const auto b = test_tone(3000, 2, 44100);
  // Chaining is plain concatenation of whole streams. The serial numbers differ so that the second
  // stream's pages are not taken for more of the first.
  write_file(dir / "in.ogg", encode_vorbis(a, {.serial = 1}) + encode_vorbis(b, {.serial = 2}));
  headless_ui ui;
  ASSERT_EQ(qm::convert_ogg_to_wav(ui, dir / "in.ogg", dir / "out.wav", 2), 1);
  const wave_file w = parse_wave44(read_file(dir / "out.wav"));
  ASSERT_EQ(w.samples.size(), (5000u + 3000u) * 2);
  // 5000 stereo frames are 10000 samples, so the split falls exactly on the join. The ASSERT on
  // the total keeps these iterators inside the vector.
  std::vector<std::int16_t> first(w.samples.begin(), w.samples.begin() + 10000);
  std::vector<std::int16_t> second(w.samples.begin() + 10000, w.samples.end());
  EXPECT_LT(rms_difference(first, a), 400.0);
  EXPECT_LT(rms_difference(second, b), 400.0);
}

// A WAVE header has room for one rate, so the 22050 Hz stream cannot follow the 44100 Hz one. The
// call still succeeds with the first stream's 5000 frames.
TEST(OggToWav, ChainedStreamOfAnotherRateEndsTheOutput) {
  const fs::path dir = scratch_dir();
  write_file(dir / "in.ogg", encode_vorbis(test_tone(5000, 2, 44100), {.serial = 1}) +
                                 encode_vorbis(test_tone(3000, 2, 22050), {.rate = 22050, .serial = 2}));
  headless_ui ui;
  ASSERT_EQ(qm::convert_ogg_to_wav(ui, dir / "in.ogg", dir / "out.wav", 2), 1);
  const wave_file w = parse_wave44(read_file(dir / "out.wav"));
  EXPECT_EQ(w.rate, 44100u);
  EXPECT_EQ(w.samples.size(), 5000u * 2);
}

TEST(OggToWav, BytesWithoutAPageAfterAWholeStreamEndTheInput) {
  const fs::path dir = scratch_dir();
  const std::string ogg = encode_vorbis(test_tone(3000, 2, 44100), {});
  write_file(dir / "plain.ogg", ogg);
  // Padding without any page in it must change neither the result nor a single output byte.
  write_file(dir / "padded.ogg", ogg + std::string(9000, '\x55'));
  headless_ui ui;
  ASSERT_EQ(qm::convert_ogg_to_wav(ui, dir / "plain.ogg", dir / "plain.wav", 2), 1);
  ASSERT_EQ(qm::convert_ogg_to_wav(ui, dir / "padded.ogg", dir / "padded.wav", 2), 1);
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(read_file(dir / "padded.wav"), read_file(dir / "plain.wav"));
}

// Where each page of an Ogg file ends, and where its third packet (the last
// Vorbis header) ends.
struct page_map {
  std::vector<std::size_t> page_ends;
  std::size_t headers_end = 0;
};

// Walks the pages by their own length fields and does not look for the capture pattern, so the
// input must start on a page and hold nothing between pages. It is meant for whole streams: a page
// cut in its body would still be recorded with an end past the data.
page_map map_pages(const std::string& ogg) {
  page_map m;
  std::size_t at = 0;
  int packets = 0;
  while (at + 27 <= ogg.size()) {
    const std::size_t segments = static_cast<unsigned char>(ogg.at(at + 26));
    std::size_t body = 0;
    for (std::size_t i = 0; i < segments; ++i) {
      const unsigned lace = static_cast<unsigned char>(ogg.at(at + 27 + i));
      body += lace;
      // A lacing value of 255 means the packet goes on, and a smaller one ends it. A 520-byte
      // packet is laced 255, 255, 10 and counts once.
      if (lace < 255) ++packets;
    }
    at += 27 + segments + body;
    m.page_ends.push_back(at);
    // The end of the page on which the third packet finishes, set only once. Vorbis starts its
    // audio on a fresh page, so this is also where the audio begins.
    if (packets >= 3 && m.headers_end == 0) m.headers_end = at;
  }
  return m;
}

// What may follow a whole first stream without being a whole second one.
struct tail_case {
  const char* name;
  // A plain function pointer, which the lambdas below convert to because they capture nothing.
  std::string (*make)(const std::string& next);  // from the next stream's bytes
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// tail_case. Without it, a failure would print the struct's raw bytes.
void PrintTo(const tail_case& c, std::ostream* os) { *os << c.name; }

// The cuts move forward through the second stream: 20 bytes is inside the 27-byte page header, and
// headers_end + 30 is just past the fixed header of the first audio page. Even complete headers
// with no audio after them must add nothing.
const tail_case tail_cases[] = {
    {"OneByteOfTheNextStream", [](const std::string& b) { return b.substr(0, 1); }},
    {"InsideItsFirstPageHeader", [](const std::string& b) { return b.substr(0, 20); }},
    {"InsideItsFirstPageBody", [](const std::string& b) { return b.substr(0, map_pages(b).page_ends[0] - 1); }},
    {"ItsWholeFirstPageOnly", [](const std::string& b) { return b.substr(0, map_pages(b).page_ends[0]); }},
    {"InsideItsSecondPageHeader", [](const std::string& b) { return b.substr(0, map_pages(b).page_ends[0] + 10); }},
    {"OneByteShortOfItsHeaders", [](const std::string& b) { return b.substr(0, map_pages(b).headers_end - 1); }},
    {"JustAfterItsHeaders", [](const std::string& b) { return b.substr(0, map_pages(b).headers_end); }},
    {"InsideItsFirstAudioPage", [](const std::string& b) { return b.substr(0, map_pages(b).headers_end + 30); }},
    {"ItsFirstPageThenJunk",
     [](const std::string& b) { return b.substr(0, map_pages(b).page_ends[0]) + std::string(6000, '\x55'); }},
    {"AStreamThatIsNotVorbis",
     [](const std::string&) {
       // A well-formed Ogg stream whose first packet lacks the Vorbis signature. Its serial, 9,
       // differs from the 1 of the stream before it.
       return ogg_of_packets({"\x01not vorbis at all", "x", "y"}, 9);
     }},
    {"CorruptSecondaryHeader",
     [](const std::string& b) {
       // The identification header is genuine, so the stream is recognised as Vorbis and fails
       // only at the second header.
       return ogg_of_packets({first_packet(b), "\x03vorbis-but-not-really", "\x05vorbis"}, 9);
     }},
};

class OggToWavAfterAWholeStream : public ::testing::TestWithParam<tail_case> {};

TEST_P(OggToWavAfterAWholeStream, WhatIsNoWholeFurtherStreamEndsTheInput) {
  const fs::path dir = scratch_dir();
  const std::string a = encode_vorbis(test_tone(7000, 2, 44100), {.serial = 1});
  const std::string b = encode_vorbis(test_tone(5000, 2, 44100), {.serial = 2});
  write_file(dir / "a.ogg", a);
  write_file(dir / "piece.ogg", a + GetParam().make(b));
  headless_ui ui;
  ASSERT_EQ(qm::convert_ogg_to_wav(ui, dir / "a.ogg", dir / "a.wav", 2), 1);
  ASSERT_EQ(qm::convert_ogg_to_wav(ui, dir / "piece.ogg", dir / "piece.wav", 2), 1);
  EXPECT_TRUE(ui.boxes.empty());
  // Comparing with the output for the first stream alone shows that the tail adds no samples and
  // leaves the header sizes unchanged.
  EXPECT_EQ(read_file(dir / "piece.wav"), read_file(dir / "a.wav"));
  // The quiet variant, as the carvers use it, with the piece removed after success.
  ASSERT_EQ(qm::convert_ogg_to_wav_quiet(dir / "piece.ogg", dir / "quiet.wav", 2, qm::delete_input::yes), 1);
  EXPECT_EQ(read_file(dir / "quiet.wav"), read_file(dir / "a.wav"));
  EXPECT_FALSE(fs::exists(dir / "piece.ogg"));
}

INSTANTIATE_TEST_SUITE_P(Tails, OggToWavAfterAWholeStream, ::testing::ValuesIn(tail_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The cut third stream must not take the second one with it: 4000 + 3000 frames remain, which is
// 14000 samples.
TEST(OggToWav, WholeChainedStreamIsKeptBeforeACutOne) {
  const fs::path dir = scratch_dir();
  const std::string a = encode_vorbis(test_tone(4000, 2, 44100), {.serial = 1});
  const std::string b = encode_vorbis(test_tone(3000, 2, 44100), {.serial = 2});
  const std::string c = encode_vorbis(test_tone(2000, 2, 44100), {.serial = 3});
  write_file(dir / "ab.ogg", a + b);
  write_file(dir / "abc.ogg", a + b + c.substr(0, map_pages(c).headers_end - 1));
  headless_ui ui;
  ASSERT_EQ(qm::convert_ogg_to_wav(ui, dir / "ab.ogg", dir / "ab.wav", 2), 1);
  ASSERT_EQ(qm::convert_ogg_to_wav(ui, dir / "abc.ogg", dir / "abc.wav", 2), 1);
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(parse_wave44(read_file(dir / "abc.wav")).samples.size(), (4000u + 3000u) * 2);
  EXPECT_EQ(read_file(dir / "abc.wav"), read_file(dir / "ab.wav"));
}

// An input with no usable first stream. The box text and the reason on standard error are kept
// apart because they differ in wording, and one case has a reason but no box.
struct damaged_case {
  const char* name;
  std::string (*make)();
  const char* box;  // nullptr: no box
  const char* err;  // the reason on standard error, after the input's path
};

// Both texts hold no Ogg page at all. They differ only in length, and that alone decides whether a
// box appears.
std::string small_text() { return std::string(1000, 'x'); }
std::string large_text() { return std::string(5000, 'x'); }
// The first page takes 58 bytes, so 100 bytes keep the identification header whole and stop inside
// the next page.
std::string cut_in_headers() { return encode_vorbis(test_tone(2000, 2, 44100), {}).substr(0, 100); }
std::string not_vorbis() { return ogg_of_packets({"\x01hello, this is not vorbis at all", "x", "y"}); }
// The first stream's headers cut off, a whole stream after them: the first never ends.
std::string first_cut_then_whole() {
  const std::string a = encode_vorbis(test_tone(2000, 2, 44100), {.serial = 1});
  // Only the last byte of the headers is missing, so the first stream's final header page is
  // incomplete when the second stream starts. The whole stream behind it must not rescue the file.
  return a.substr(0, map_pages(a).headers_end - 1) + encode_vorbis(test_tone(2000, 2, 44100), {.serial = 2});
}
std::string corrupt_second_header() {
  const std::string id = first_packet(encode_vorbis(test_tone(100, 2, 44100), {}));
  return ogg_of_packets({id, "\x03vorbis-but-not-really", "\x05vorbis"});
}

class OggToWavDamaged : public ::testing::TestWithParam<damaged_case> {};

TEST_P(OggToWavDamaged, FailsWithItsBoxAndLeavesNoOutput) {
  const auto& c = GetParam();
  const fs::path dir = scratch_dir();
  const std::string input = c.make();
  write_file(dir / "in.ogg", input);
  headless_ui ui;
  ::testing::internal::CaptureStderr();
  // Deletion is asked for on purpose, so that the checks below show a failed conversion ignores
  // the request.
  EXPECT_EQ(qm::convert_ogg_to_wav(ui, dir / "in.ogg", dir / "out.wav", 2, qm::delete_input::yes), 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The box keeps its own words; standard error says why in the user's.
  EXPECT_EQ(err, "quillmarch-tern: " + (dir / "in.ogg").string() + ": " + c.err + "\n");
  if (c.box) {
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, c.box);
    EXPECT_EQ(ui.boxes[0].caption, "QuillmarchTern");
    EXPECT_EQ(ui.boxes[0].flags, warning_ok);
  } else {
    EXPECT_TRUE(ui.boxes.empty());
  }
  // No output, no temporary left, the input untouched even when asked to delete it.
  EXPECT_EQ(folder_names(dir), std::vector<std::string>{"in.ogg"});
  EXPECT_EQ(read_file(dir / "in.ogg"), input);
  // The quiet variant fails the same way without a box.
  EXPECT_EQ(qm::convert_ogg_to_wav_quiet(dir / "in.ogg", dir / "out.wav", 2), 0);
  EXPECT_EQ(folder_names(dir), std::vector<std::string>{"in.ogg"});
}

// The two cut inputs must give the same box and the same reason, whether or not a whole stream
// follows the cut.
INSTANTIATE_TEST_SUITE_P(
    Inputs, OggToWavDamaged,
    ::testing::Values(damaged_case{"ShortNonOgg", small_text, nullptr, "Ogg Vorbis のストリームがありません"},
                      damaged_case{"LongNonOgg", large_text, "Input does not appear to be an Ogg bitstream",
                                   "Ogg のビットストリームではありません"},
                      damaged_case{"CutInHeaders", cut_in_headers, "End of file before finding all Vorbis headers",
                                   "Vorbis のヘッダーがそろう前にファイルが終わっています"},
                      damaged_case{"FirstCutInHeadersThenAWholeStream", first_cut_then_whole,
                                   "End of file before finding all Vorbis headers",
                                   "Vorbis のヘッダーがそろう前にファイルが終わっています"},
                      damaged_case{"NotVorbis", not_vorbis, "This Ogg bitstream does not contain Vorbis audio data",
                                   "この Ogg ストリームには Vorbis の音声がありません"},
                      damaged_case{"CorruptSecondHeader", corrupt_second_header, "Corrupt secondary header",
                                   "2 番目以降のヘッダーが壊れています"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OggToWav, MissingInputReturnsZeroQuietly) {
  const fs::path dir = scratch_dir();
  headless_ui ui;
  EXPECT_EQ(qm::convert_ogg_to_wav(ui, dir / "none.ogg", dir / "out.wav", 2), 0);
  // The folder exists, so a check for existence alone would let it through.
  EXPECT_EQ(qm::convert_ogg_to_wav(ui, dir, dir / "out.wav", 2), 0);  // a folder is not a file
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_TRUE(folder_names(dir).empty());
}

TEST(OggToWav, AsksBeforeReplacingAndNoLeavesBothFiles) {
  const fs::path dir = scratch_dir();
  const std::string ogg = encode_vorbis(test_tone(2000, 2, 44100), {});
  write_file(dir / "in.ogg", ogg);
  write_file(dir / "out.wav", "old");

  headless_ui ui;
  ui.answers = {platform::id_no};
  EXPECT_EQ(qm::convert_ogg_to_wav(ui, dir / "in.ogg", dir / "out.wav", 2, qm::delete_input::yes), 0);
  // The question comes first, and answering No is then treated as a failure that brings up the
  // general warning. The input stays although deletion was requested.
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_EQ(ui.boxes[0].text,
            "ファイル[" + (dir / "out.wav").string() + "]は、既に存在しています\n上書きしても宜しいですか？");
  EXPECT_EQ(ui.boxes[0].caption, "QuillmarchTern");
  EXPECT_EQ(ui.boxes[0].flags, platform::mb_iconquestion | platform::mb_yesno);
  EXPECT_EQ(ui.boxes[1].text, "ファイルに問題があります");
  EXPECT_EQ(ui.boxes[1].flags, warning_ok);
  EXPECT_EQ(read_file(dir / "out.wav"), "old");
  EXPECT_EQ(read_file(dir / "in.ogg"), ogg);

  // The recorded boxes are cleared so that the count below covers this call alone: the question
  // and no warning after it.
  ui.boxes.clear();
  ui.answers = {platform::id_yes};
  EXPECT_EQ(qm::convert_ogg_to_wav(ui, dir / "in.ogg", dir / "out.wav", 2), 1);
  EXPECT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(parse_wave44(read_file(dir / "out.wav")).samples.size(), 4000u);
}

TEST(OggToWav, QuietVariantReplacesWithoutAsking) {
  const fs::path dir = scratch_dir();
  write_file(dir / "in.ogg", encode_vorbis(test_tone(2000, 2, 44100), {}));
  write_file(dir / "out.wav", "old");
  EXPECT_EQ(qm::convert_ogg_to_wav_quiet(dir / "in.ogg", dir / "out.wav", 2), 1);
  EXPECT_EQ(parse_wave44(read_file(dir / "out.wav")).samples.size(), 4000u);
}

TEST(OggToWav, DeletesTheInputOnlyWhenAskedAndOnlyAfterSuccess) {
  const fs::path dir = scratch_dir();
  write_file(dir / "in.ogg", encode_vorbis(test_tone(2000, 2, 44100), {}));
  // The folder listing proves both halves at once: the output is there and the input is gone.
  EXPECT_EQ(qm::convert_ogg_to_wav_quiet(dir / "in.ogg", dir / "out.wav", 2, qm::delete_input::yes), 1);
  EXPECT_EQ(folder_names(dir), std::vector<std::string>{"out.wav"});
}

TEST(OggToWav, RefusesToWriteOverItsOwnInput) {
  const fs::path dir = scratch_dir();
  const std::string ogg = encode_vorbis(test_tone(2000, 2, 44100), {});
  write_file(dir / "in.ogg", ogg);
  headless_ui ui;
  // With every question answered Yes, only the converter's own check can keep the input from being
  // overwritten.
  ui.always = platform::id_yes;
  // The added "." makes the two paths differ as text while naming the same file, so comparing the
  // strings would not be enough.
  EXPECT_EQ(qm::convert_ogg_to_wav(ui, dir / "in.ogg", dir / "." / "in.ogg", 2), 0);
  // A single box with the warning means the refusal comes before any question about overwriting.
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "ファイルに問題があります");
  EXPECT_EQ(read_file(dir / "in.ogg"), ogg);
  EXPECT_EQ(folder_names(dir), std::vector<std::string>{"in.ogg"});
}

// Debian's decoder as the reference: the same frames, samples within 2 LSB
// (it scales by 32768 and rounds where we scale by 32767 and truncate).
class OggToWavAgainstOggdec : public ::testing::TestWithParam<format_case> {};

TEST_P(OggToWavAgainstOggdec, SameFramesAndSamplesWithinTwo) {
  const std::string oggdec = find_tool("oggdec");
  if (oggdec.empty()) GTEST_SKIP() << "oggdec (vorbis-tools) is not installed";
  const auto [ch, rate] = GetParam();
  const fs::path dir = scratch_dir();
  // A chained file; the reference decodes each link on its own.
  const std::string link1 = encode_vorbis(test_tone(rate / 8, ch, rate), {.channels = ch, .rate = rate, .serial = 3});
  const std::string link2 = encode_vorbis(test_tone(999, ch, rate), {.channels = ch, .rate = rate, .serial = 4});
  write_file(dir / "in.ogg", link1 + link2);
  write_file(dir / "link1.ogg", link1);
  write_file(dir / "link2.ogg", link2);
  headless_ui ui;
  ASSERT_EQ(qm::convert_ogg_to_wav(ui, dir / "in.ogg", dir / "ours.wav", ch), 1);
  std::vector<std::int16_t> ref;
  for (const char* link : {"link1", "link2"}) {
    const fs::path ogg = dir / (std::string(link) + ".ogg"), wav = dir / (std::string(link) + ".wav");
    // Standard error is joined to standard output so that a failing oggdec explains itself in the
    // assertion message.
    auto r = run_tool(oggdec + " -Q -o " + quoted(wav) + " " + quoted(ogg) + " 2>&1");
    ASSERT_EQ(r.status, 0) << r.out;
    const wave_file w = parse_wave44(read_file(wav));
    EXPECT_EQ(w.channels, ch);
    EXPECT_EQ(w.rate, static_cast<std::uint32_t>(rate));
    // The links are appended in file order, which gives the sequence the converter should produce
    // from the chained file.
    ref.insert(ref.end(), w.samples.begin(), w.samples.end());
  }
  const wave_file ours = parse_wave44(read_file(dir / "ours.wav"));
  // Equal lengths are required first, because the loop below indexes both vectors by the size of
  // ref.
  ASSERT_EQ(ours.samples.size(), ref.size());
  int worst = 0;
  // Takes the largest single difference and not an average, so one bad sample, for instance at the
  // join, is enough to fail.
  for (std::size_t i = 0; i < ref.size(); ++i) worst = std::max(worst, std::abs(ours.samples[i] - ref[i]));
  EXPECT_LE(worst, 2);
}

INSTANTIATE_TEST_SUITE_P(MonoStereo, OggToWavAgainstOggdec,
                         ::testing::Values(format_case{1, 22050}, format_case{2, 44100}));

}  // namespace
