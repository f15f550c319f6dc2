// Any bytes as a PNG, an Ogg Vorbis file and a WAVE file for the converters:
// no crash, no hang; a failure leaves no output behind and a success writes
// a BMP or WAVE whose sizes agree with the file.
#include "converter/media/ogg_vorbis.h"
#include "converter/media/png_to_bmp.h"
#include "platform/headless_ui.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path& work_dir() {
  static const fs::path dir = [] {
    std::string t = (fs::temp_directory_path() / "media_fuzz.XXXXXX").string();
    if (!::mkdtemp(t.data())) std::abort();
    return fs::path(t);
  }();
  return dir;
}

void put(const fs::path& p, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(p.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

std::uint32_t le32_at(const fs::path& p, long at) {
  std::FILE* f = std::fopen(p.c_str(), "rb");
  unsigned char b[4] = {};
  std::fseek(f, at, SEEK_SET);
  if (std::fread(b, 1, 4, f) != 4) std::abort();
  std::fclose(f);
  return b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t(b[3]) << 24;
}

// Only the input may be left in the folder after a failure.
void expect_only_input(const fs::path& input) {
  for (const auto& e : fs::directory_iterator(work_dir()))
    if (e.path() != input) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path dir = work_dir();
  for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());

  const fs::path png = dir / "in.png", bmp = dir / "out.bmp";
  put(png, data, size);
  if (qm::convert_png_to_bmp(png, bmp) == 1) {
    if (le32_at(bmp, 2) != fs::file_size(bmp)) std::abort();
    fs::remove(bmp);
  }
  expect_only_input(png);
  fs::remove(png);

  const fs::path ogg = dir / "in.ogg", wav = dir / "out.wav";
  put(ogg, data, size);
  if (qm::convert_ogg_to_wav_quiet(ogg, wav, 2) == 1) {
    if (le32_at(wav, 4) + 8 != fs::file_size(wav) || le32_at(wav, 40) + 44 != fs::file_size(wav)) std::abort();
    fs::remove(wav);
  }
  expect_only_input(ogg);
  fs::remove(ogg);

  // The encoder on short inputs only: every accepted byte costs real encoding time.
  if (size <= 4096) {
    const fs::path in = dir / "in.wav", out = dir / "out.ogg";
    put(in, data, size);
    platform::headless_ui ui;
    if (qm::convert_wav_to_ogg(ui, in, out) == 1) fs::remove(out);
    expect_only_input(in);
    fs::remove(in);
  }
  return 0;
}
