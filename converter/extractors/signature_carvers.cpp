#include "converter/extractors/signature_carvers.h"

#include "common/byte_order.h"
#include "converter/extractors/member_output.h"
#include "converter/toolkit/byte_reader.h"
#include "converter/toolkit/log_line.h"
#include "converter/toolkit/paths.h"
#include "converter/toolkit/run_outcome.h"
#include "converter/toolkit/staged_output.h"
#include "converter/toolkit/system_texts.h"
#include "platform/fd_io.h"
#include "platform/files.h"
#include "platform/output_root.h"
#include "platform/pending_file.h"
#include "platform/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <type_traits>

namespace qm {

namespace fs = std::filesystem;

std::vector<std::uint64_t> find_block_hits(std::span<const std::uint8_t> data, std::string_view signature,
                                           std::size_t block_size) {
  std::vector<std::uint64_t> hits;
  const std::size_t n = signature.size();
  if (n == 0 || block_size == 0 || data.size() < n) return hits;
  const std::uint8_t* base = data.data();
  std::size_t pos = 0;
  // One search runs over many blocks at once; after a hit the rest of its block is passed over.
  while (pos + n <= data.size()) {
    const void* p = ::memmem(base + pos, data.size() - pos, signature.data(), n);
    if (!p) break;
    const std::size_t h = static_cast<const std::uint8_t*>(p) - base;
    hits.push_back(h);
    pos = (h / block_size + 1) * block_size;
  }
  return hits;
}

std::bitset<256> keys_with_hits(std::span<const std::uint8_t> data, std::string_view signature) {
  std::bitset<256> keys;
  const std::size_t n = signature.size();
  if (n == 0 || data.size() < n) return keys;
  // data[i + j] ^ k == sig[j] for all j  <=>  data[i + j] ^ data[i] == sig[j] ^ sig[0], with k = data[i] ^ sig[0].
  std::vector<std::uint8_t> diff(n);
  for (std::size_t j = 0; j < n; ++j) diff[j] = static_cast<std::uint8_t>(signature[j] ^ signature[0]);
  const std::uint8_t s0 = static_cast<std::uint8_t>(signature[0]);
  const std::uint8_t* d = data.data();
  const std::size_t last = data.size() - n;
  std::array<bool, 256> seen{};
  auto test_at = [&](std::size_t i) {
    const std::uint8_t first = d[i];
    std::size_t j = 1;
    while (j < n && static_cast<std::uint8_t>(d[i + j] ^ first) == diff[j]) ++j;
    if (j == n) seen[first ^ s0] = true;
  };
  std::size_t i = 0;
  if (n > 1) {
    // Eight positions at a time: only where d[i] ^ d[i + 1] equals the signature's
    // first difference can a key have a hit.
    constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    const std::uint64_t want = ones * diff[1];
    for (; i + 8 <= last && i + 9 <= data.size(); i += 8) {
      std::uint64_t x, y;
      std::memcpy(&x, d + i, 8);
      std::memcpy(&y, d + i + 1, 8);
      const std::uint64_t z = x ^ y ^ want;
      if (((z - ones) & ~z & highs) == 0) continue;
      for (std::size_t k = 0; k < 8; ++k) test_at(i + k);
    }
  }
  for (; i <= last; ++i) test_at(i);
  for (std::size_t k = 0; k < 255; ++k)
    if (seen[k]) keys.set(k);
  return keys;
}

std::vector<carved_piece> pieces_from_hits(const std::vector<std::uint64_t>& hits, std::uint64_t size,
                                           std::int64_t start_offset) {
  std::vector<carved_piece> pieces;
  pieces.reserve(hits.size());
  auto start_of = [&](std::uint64_t h) -> std::uint64_t {
    if (start_offset < 0 && h < static_cast<std::uint64_t>(-start_offset)) return 0;
    return std::min<std::uint64_t>(h + start_offset, size);
  };
  for (std::size_t i = 0; i < hits.size(); ++i) {
    carved_piece p;
    p.start = start_of(hits[i]);
    p.end = i + 1 < hits.size() ? start_of(hits[i + 1]) : size;
    if (p.end < p.start) p.end = p.start;
    pieces.push_back(p);
  }
  return pieces;
}

namespace {
std::string natural_piece_name(const fs::path& input, std::size_t index, std::string_view extension) {
  std::string name = input.stem().native();
  name += '_';
  name += numbered(index, 5);
  name += extension;
  return name;
}
}  // namespace

std::filesystem::path piece_name(const fs::path& folder, const fs::path& input, std::size_t index,
                                 std::string_view extension) {
  // An input name near the limit leaves no room for the number.
  return folder / platform::fitted_file_name(natural_piece_name(input, index, extension));
}

fs::path piece_names::operator()(std::size_t index) const { return piece_name(folder_, input_, index, extension_); }

void piece_names::note_written(std::size_t index, const fs::path& path) const {
  const std::string natural = natural_piece_name(input_, index, extension_);
  if (path.filename().native() != natural)
    record_note(natural + ": 名前が長すぎるため " + path.filename().string() + " として書き出しました");
}

std::optional<file_bytes> open_carved_input(const fs::path& input) {
  opened_archive a = open_archive(input);
  if (a.state == opened_archive::ok) return std::move(a.bytes);
  const int error = a.state == opened_archive::missing ? ENOENT : a.error;
  log_note(input.string(), "開けません（" + text_reason(error) + "）");
  record_failure(input.filename().string() + ": 開けません（" + text_reason(error) + "）");
  return std::nullopt;
}

namespace {

// The input's descriptor beside its mapping, so that plain pieces are copied inside the kernel.
platform::unique_fd open_input_descriptor(const fs::path& p) {
  std::error_code ec;
  return platform::open_regular_for_reading(p, ec);
}

// Copies [offset, offset + n) of `in` into `path` through a temporary name; false when the kernel
// copy is not available here or fails (then nothing is left behind).
bool copy_piece_in_kernel(int in, std::uint64_t offset, std::uint64_t n, const fs::path& path) {
  if (in < 0) return false;
  // A failure here is not yet the run's: the caller writes the piece the ordinary way.
  platform::pending_file out(path, {.unnamed = true});
  if (!out.ok()) return false;
  const int fd = out.fd();
  loff_t from = static_cast<loff_t>(offset);
  std::uint64_t left = n;
  while (left > 0) {
    const ssize_t r =
        ::copy_file_range(in, &from, fd, nullptr, static_cast<std::size_t>(std::min<std::uint64_t>(left, 1u << 30)), 0);
    if (r <= 0) return false;
    left -= static_cast<std::uint64_t>(r);
  }
  return out.commit();
}

// Writes each piece to the name `name_of` gives; false when one could not be written (the rest still are).
template <class NameOf>
bool write_pieces(std::span<const std::uint8_t> data, const std::vector<carved_piece>& pieces, NameOf name_of,
                  std::uint8_t key = 0, int in = -1) {
  bool all = true;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const carved_piece& p = pieces[i];
    const fs::path name = name_of(i);
    // The staged file records why it could not be written.
    if ((key == 0 && copy_piece_in_kernel(in, p.start, p.end - p.start, name)) ||
        write_file_bytes(name, data.subspan(p.start, p.end - p.start), key)) {
      if constexpr (std::is_same_v<NameOf, piece_names>) name_of.note_written(i, name);
      continue;
    }
    log_note(name.string(), "書き出せません");
    all = false;
  }
  return all;
}

int carve_plain(const fs::path& input, const fs::path& output, std::string_view signature, std::string_view extension) {
  auto file = open_carved_input(input);
  if (!file) return 0;
  ensure_folder(output);
  const auto data = file->bytes();
  const auto pieces = pieces_from_hits(find_block_hits(data, signature), data.size());
  if (pieces.empty()) return carve_nothing_found;
  const platform::unique_fd in = open_input_descriptor(input);
  return write_pieces(data, pieces, piece_names(output, input, extension), 0, in.get()) ? 1 : 0;
}

// The keys of the last analysed input, so that the dispatch's key-by-key calls
// read the input once.
struct key_analysis {
  std::string path;
  std::string signature;
  std::uintmax_t size = 0;
  std::int64_t mtime_ns = 0;
  dev_t device = 0;
  ino_t inode = 0;
  std::bitset<256> keys;
};

std::mutex g_analysis_mutex;
std::optional<key_analysis> g_analysis;

struct file_identity {
  std::uintmax_t size = 0;
  std::int64_t mtime_ns = 0;
  dev_t device = 0;
  ino_t inode = 0;
};

std::optional<file_identity> identify(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return file_identity{static_cast<std::uintmax_t>(st.st_size),
                       std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec, st.st_dev, st.st_ino};
}

}  // namespace

int carve_riff_pieces(platform::ui&, const command_args& args) {
  return carve_plain(args.input, args.output, riff_signature, ".wav");
}

int carve_magic_pieces(platform::ui&, const command_args& args, std::string_view signature,
                       std::string_view extension) {
  return carve_plain(args.input, args.output, signature, extension);
}

int carve_keyed_magic_pieces(platform::ui&, const command_args& args, std::string_view signature,
                             std::string_view extension) {
  const std::uint8_t key = args.key;
  if (key == 255 || signature.empty()) return 0;
  const auto id = identify(args.input);
  if (!id) {
    // Told once, at the first key: a run that failed tries no further keys.
    if (key == 0) open_carved_input(args.input);
    return 0;
  }
  {
    // A later key of the same run: the analysis already knows whether it has hits.
    std::lock_guard lock(g_analysis_mutex);
    if (key != 0 && g_analysis && g_analysis->path == args.input.native() && g_analysis->signature == signature &&
        g_analysis->size == id->size && g_analysis->mtime_ns == id->mtime_ns && g_analysis->device == id->device &&
        g_analysis->inode == id->inode && !g_analysis->keys.test(key))
      return 0;
  }
  auto file = open_carved_input(args.input);
  if (!file) return 0;
  const auto data = file->bytes();
  if (key == 0) {
    key_analysis a{args.input.native(), std::string(signature),         id->size, id->mtime_ns, id->device,
                   id->inode,           keys_with_hits(data, signature)};
    const bool has_hits = a.keys.test(0);
    // The keys after this one are answered from the analysis: the log says once that none will do.
    if (a.keys.none()) log_note(args.input.string(), "どの鍵でも探すデータが見つかりません");
    {
      std::lock_guard lock(g_analysis_mutex);
      g_analysis = std::move(a);
    }
    if (!has_hits) return 0;
  }
  // Hits of the XORed data are the places where the raw data holds the signature XOR key.
  std::string enciphered(signature);
  for (char& c : enciphered) c = static_cast<char>(c ^ key);
  const auto pieces = pieces_from_hits(find_block_hits(data, enciphered), data.size());
  if (pieces.empty()) return 0;
  ensure_folder(args.output);
  const platform::unique_fd in = open_input_descriptor(args.input);
  return write_pieces(data, pieces, piece_names(args.output, args.input, extension), key, in.get()) ? 1 : 0;
}

// ---- 結い橋 ------------------------------------------------------------------

namespace {

constexpr std::string_view cspack2_notice =
    "現時点では、当抽出プログラムは内部で定義されているファイル名を使用せずに抽出を行います。\n"
    "ファイル名はプログラム内部で自動生成し、通し番号を付加して出力します。\n";

bool contains_nocase(std::string_view text, std::string_view word) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::search(text.begin(), text.end(), word.begin(), word.end(),
                     [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

}  // namespace

std::string cspack2_group_folder(std::size_t index) {
  const std::size_t g = index / 100 * 100;
  return std::to_string(g) + "～" + std::to_string(g + 100);
}

int carve_cspack2_waves(platform::ui& ui, const command_args& args) {
  ui.message_box(cspack2_notice, caption_plain, platform::mb_iconinformation);
  auto file = open_carved_input(args.input);
  if (!file) return 0;
  ensure_folder(args.output);
  const auto data = file->bytes();
  const std::string prefix =
      contains_nocase(args.input.native(), "cs_vg") ? "結い橋音楽データ☆No_" : "結い橋音声データ☆No_";
  const auto pieces = pieces_from_hits(find_block_hits(data, riff_signature), data.size());
  if (pieces.empty()) return carve_nothing_found;
  return write_pieces(data, pieces, [&](std::size_t i) { return args.output / (prefix + numbered(i, 5) + ".wav"); })
             ? 1
             : 0;
}

int carve_cspack2_hg2_images(platform::ui& ui, const command_args& args) {
  ui.message_box(cspack2_notice, caption_plain, platform::mb_iconinformation);
  auto file = open_carved_input(args.input);
  if (!file) return 0;
  ensure_folder(args.output);
  const auto data = file->bytes();
  const auto pieces = pieces_from_hits(find_block_hits(data, hg2_signature), data.size());
  if (pieces.empty()) return carve_nothing_found;
  std::size_t made_group = static_cast<std::size_t>(-1);
  return write_pieces(data, pieces,
                      [&](std::size_t i) {
                        const fs::path group = args.output / cspack2_group_folder(i);
                        if (i / 100 != made_group) {
                          ensure_folder(group);
                          made_group = i / 100;
                        }
                        return group / ("Yui_CG-No_" + numbered(i, 5) + ".hg2");
                      })
             ? 1
             : 0;
}

// ---- 鈴がうたう日 ----------------------------------------------------------------

std::vector<std::uint32_t> walk_tactics_bitmaps(std::span<const std::uint8_t> data) {
  std::vector<std::uint32_t> sizes;
  const std::size_t size = data.size();
  std::size_t pos = 0;
  while (size - pos >= 2) {
    const std::size_t at = pos;
    const bool bm = data[pos] == 'B' && data[pos + 1] == 'M';
    pos += 2;
    if (!bm) continue;
    if (size - pos < 4) break;
    const std::uint32_t n = common::read_le32(data.data() + pos);
    // Smaller than its own file header, or running past the end: not a bitmap; the walk ends.
    if (n < 14 || n > size - at) break;
    sizes.push_back(n);
    pos = at + n;
  }
  return sizes;
}

namespace {

struct jfif_result {
  bool ok = true;
  std::vector<fs::path> written;
};

jfif_result carve_jfif(std::span<const std::uint8_t> data, const fs::path& output, std::string_view prefix) {
  jfif_result r;
  const auto pieces = pieces_from_hits(find_block_hits(data, jfif_signature, jfif_block_size), data.size(), -6);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const fs::path name = output / (std::string(prefix) + numbered(i, 4) + ".jpg");
    if (write_file_bytes(name, data.subspan(pieces[i].start, pieces[i].end - pieces[i].start))) {
      r.written.push_back(name);
    } else {
      log_note(name.string(), "書き出せません");
      r.ok = false;
    }
  }
  char count[16];
  std::snprintf(count, sizeof count, "% 4d", static_cast<int>(pieces.size()));
  progress_line("...Done!");
  progress_line(std::string(" Result：  JPEG x ") + count);
  return r;
}

}  // namespace

int carve_jfif_images(const fs::path& input, const fs::path& output, std::string_view prefix) {
  auto file = open_carved_input(input);
  if (!file) return 0;
  ensure_folder(output);
  return carve_jfif(file->bytes(), output, prefix).ok ? 1 : 0;
}

int extract_tactics_archive(platform::ui&, const command_args& args, std::string_view prefix) {
  auto file = open_carved_input(args.input);
  if (!file) return 0;
  const auto data = file->bytes();
  const auto sizes = walk_tactics_bitmaps(data);
  ensure_folder(args.output);
  std::error_code ec;

  bool ok = true;
  std::vector<fs::path> bitmaps;
  // Taken to lie back to back from the start; the last one found is not written.
  std::uint64_t at = 0;
  for (std::size_t i = 0; i + 1 < sizes.size(); ++i) {
    const std::uint64_t n = std::min<std::uint64_t>(sizes[i], data.size() - at);
    const fs::path name = args.output / (std::string(prefix) + numbered(i, 3) + ".bmp");
    if (write_file_bytes(name, data.subspan(at, n))) {
      bitmaps.push_back(name);
    } else {
      log_note(name.string(), "書き出せません");
      ok = false;
    }
    at += n;
  }
  jfif_result jpegs = carve_jfif(data, args.output, prefix);
  ok = ok && jpegs.ok;

  // Pieces of 512 bytes or less are stray hits, not images; only this run's own files go.
  std::size_t kept = 0;
  for (const auto* list : {&bitmaps, &jpegs.written})
    for (const fs::path& p : *list) {
      // Through the door: the file this run wrote, never one the name leads to now.
      const platform::unique_fd f = platform::open_output_file(p, O_RDONLY, 0, ec);
      struct stat st {};
      if (f && ::fstat(f.get(), &st) == 0 && st.st_size <= 512 && platform::remove_output_file(p, ec)) continue;
      ++kept;
    }
  if (!ok) return 0;
  return kept == 0 ? carve_nothing_found : 1;
}

}  // namespace qm
