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

std::optional<std::vector<std::uint64_t>> find_block_hits(const carved_input& input, std::string_view signature,
                                                          std::size_t block_size) {
  std::vector<std::uint64_t> hits;
  const std::size_t n = signature.size();
  const std::uint64_t size = input.size();
  if (n == 0 || block_size == 0 || size < n) return hits;
  std::vector<std::uint8_t> window;
  // Windows overlap by n - 1 bytes, so that a signature across their seam is found; after
  // a hit the rest of its block is passed over, as in one search over the whole data.
  for (std::uint64_t at = 0; at + n <= size;) {
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(carve_window, size - at));
    if (!input.read(at, length, window)) return std::nullopt;
    std::uint64_t next = 0;  // in the window
    while (next + n <= length) {
      const void* p = ::memmem(window.data() + next, length - next, signature.data(), n);
      if (!p) break;
      const std::uint64_t h = at + static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(p) - window.data());
      hits.push_back(h);
      next = (h / block_size + 1) * block_size - at;
    }
    if (at + length == size) break;
    at = std::max(at + length - (n - 1), at + next);
  }
  return hits;
}

std::optional<std::bitset<256>> keys_with_hits(const carved_input& input, std::string_view signature) {
  std::bitset<256> keys;
  const std::size_t n = signature.size();
  const std::uint64_t size = input.size();
  if (n == 0 || size < n) return keys;
  std::vector<std::uint8_t> window;
  // Each window tests the places where the whole signature lies inside it; the next one
  // starts at the first place not yet tested.
  for (std::uint64_t at = 0; at + n <= size;) {
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(carve_window, size - at));
    if (!input.read(at, length, window)) return std::nullopt;
    keys |= keys_with_hits(window, signature);
    if (at + length == size) break;
    at += length - (n - 1);
  }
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

std::optional<carved_input> open_carved_input(const fs::path& input) {
  auto source = std::make_shared<range_source>(input);
  if (source->ok()) return carved_input(std::move(source));
  // Why it does not open, as the archives tell it.
  opened_archive a = open_archive(input);
  if (a.state == opened_archive::ok) return carved_input(std::move(a.source));
  const int error = a.state == opened_archive::missing ? ENOENT : a.error;
  log_note(input.string(), "開けません（" + text_reason(error) + "）");
  record_failure(input.filename().string() + ": 開けません（" + text_reason(error) + "）");
  return std::nullopt;
}

void note_carved_input_cut(const fs::path& input) {
  log_note(input.string(), std::string(text_archive_cut));
  record_failure(input.filename().string() + ": " + std::string(text_archive_cut));
}

namespace {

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

// Writes [start, end) of the input, each byte XORed with `key`, to `path` through a
// staged file, a window at a time. The staged file records why it could not be written;
// a piece the input no longer holds whole is recorded here, by name.
bool write_carved_piece(const carved_input& in, std::uint64_t start, std::uint64_t end, const fs::path& path,
                        std::uint8_t key) {
  staged_file out(path);
  if (!out.open()) return false;
  std::vector<std::uint8_t> window;
  for (std::uint64_t at = start; at < end;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(end - at, std::size_t{1} << 20));
    if (!in.read(at, n, window)) {
      out.discard();
      record_failure(path.filename().string() + ": " + std::string(text_archive_cut));
      return false;
    }
    if (key != 0)
      for (std::uint8_t& b : window) b ^= key;
    if (std::fwrite(window.data(), 1, n, out.file()) != n) return false;
    at += n;
  }
  return out.commit();
}

// Writes each piece to the name `name_of` gives; false when one could not be written (the rest still are).
template <class NameOf>
bool write_pieces(const carved_input& in, const std::vector<carved_piece>& pieces, NameOf name_of,
                  std::uint8_t key = 0) {
  bool all = true;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const carved_piece& p = pieces[i];
    const fs::path name = name_of(i);
    if ((key == 0 && copy_piece_in_kernel(in.descriptor(), p.start, p.end - p.start, name)) ||
        write_carved_piece(in, p.start, p.end, name, key)) {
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
  const auto hits = find_block_hits(*file, signature);
  if (!hits) {
    note_carved_input_cut(input);
    return 0;
  }
  const auto pieces = pieces_from_hits(*hits, file->size());
  if (pieces.empty()) return carve_nothing_found;
  return write_pieces(*file, pieces, piece_names(output, input, extension)) ? 1 : 0;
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
  if (key == 0) {
    const auto keys = keys_with_hits(*file, signature);
    if (!keys) {
      note_carved_input_cut(args.input);
      return 0;
    }
    key_analysis a{args.input.native(), std::string(signature), id->size, id->mtime_ns, id->device, id->inode, *keys};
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
  const auto hits = find_block_hits(*file, enciphered);
  if (!hits) {
    note_carved_input_cut(args.input);
    return 0;
  }
  const auto pieces = pieces_from_hits(*hits, file->size());
  if (pieces.empty()) return 0;
  ensure_folder(args.output);
  return write_pieces(*file, pieces, piece_names(args.output, args.input, extension), key) ? 1 : 0;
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
  const std::string prefix =
      contains_nocase(args.input.native(), "cs_vg") ? "結い橋音楽データ☆No_" : "結い橋音声データ☆No_";
  const auto hits = find_block_hits(*file, riff_signature);
  if (!hits) {
    note_carved_input_cut(args.input);
    return 0;
  }
  const auto pieces = pieces_from_hits(*hits, file->size());
  if (pieces.empty()) return carve_nothing_found;
  return write_pieces(*file, pieces, [&](std::size_t i) { return args.output / (prefix + numbered(i, 5) + ".wav"); })
             ? 1
             : 0;
}

int carve_cspack2_hg2_images(platform::ui& ui, const command_args& args) {
  ui.message_box(cspack2_notice, caption_plain, platform::mb_iconinformation);
  auto file = open_carved_input(args.input);
  if (!file) return 0;
  ensure_folder(args.output);
  const auto hits = find_block_hits(*file, hg2_signature);
  if (!hits) {
    note_carved_input_cut(args.input);
    return 0;
  }
  const auto pieces = pieces_from_hits(*hits, file->size());
  if (pieces.empty()) return carve_nothing_found;
  std::size_t made_group = static_cast<std::size_t>(-1);
  return write_pieces(*file, pieces,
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

namespace {

// The walk over `size` bytes that `bytes_at(position, n)` gives (null when they cannot be
// had: then nullopt).
template <class BytesAt>
std::optional<std::vector<std::uint32_t>> walk_bitmaps(std::uint64_t size, BytesAt bytes_at) {
  std::vector<std::uint32_t> sizes;
  std::uint64_t pos = 0;
  while (size - pos >= 2) {
    const std::uint64_t at = pos;
    const std::uint8_t* b = bytes_at(pos, 2);
    if (!b) return std::nullopt;
    const bool bm = b[0] == 'B' && b[1] == 'M';
    pos += 2;
    if (!bm) continue;
    if (size - pos < 4) break;
    b = bytes_at(pos, 4);
    if (!b) return std::nullopt;
    const std::uint32_t n = common::read_le32(b);
    // Smaller than its own file header, or running past the end: not a bitmap; the walk ends.
    if (n < 14 || n > size - at) break;
    sizes.push_back(n);
    pos = at + n;
  }
  return sizes;
}

}  // namespace

std::vector<std::uint32_t> walk_tactics_bitmaps(std::span<const std::uint8_t> data) {
  return *walk_bitmaps(data.size(), [&](std::uint64_t at, std::size_t) { return data.data() + at; });
}

std::optional<std::vector<std::uint32_t>> walk_tactics_bitmaps(const carved_input& input) {
  std::vector<std::uint8_t> window;
  std::uint64_t window_at = 0;
  return walk_bitmaps(input.size(), [&](std::uint64_t at, std::size_t n) -> const std::uint8_t* {
    if (at < window_at || at + n > window_at + window.size()) {
      window_at = at;
      const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(carve_window, input.size() - at));
      if (length < n || !input.read(at, length, window)) {
        window.clear();
        return nullptr;
      }
    }
    return window.data() + (at - window_at);
  });
}

namespace {

struct jfif_result {
  bool ok = true;
  std::vector<fs::path> written;
};

jfif_result carve_jfif(const carved_input& in, const fs::path& input, const fs::path& output, std::string_view prefix) {
  jfif_result r;
  const auto hits = find_block_hits(in, jfif_signature, jfif_block_size);
  if (!hits) {
    note_carved_input_cut(input);
    r.ok = false;
    return r;
  }
  const auto pieces = pieces_from_hits(*hits, in.size(), -6);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const fs::path name = output / (std::string(prefix) + numbered(i, 4) + ".jpg");
    if (write_carved_piece(in, pieces[i].start, pieces[i].end, name, 0)) {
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
  return carve_jfif(*file, input, output, prefix).ok ? 1 : 0;
}

int extract_tactics_archive(platform::ui&, const command_args& args, std::string_view prefix) {
  auto file = open_carved_input(args.input);
  if (!file) return 0;
  const auto walked = walk_tactics_bitmaps(*file);
  if (!walked) {
    note_carved_input_cut(args.input);
    return 0;
  }
  const std::vector<std::uint32_t>& sizes = *walked;
  ensure_folder(args.output);
  std::error_code ec;

  bool ok = true;
  std::vector<fs::path> bitmaps;
  // Taken to lie back to back from the start; the last one found is not written.
  std::uint64_t at = 0;
  for (std::size_t i = 0; i + 1 < sizes.size(); ++i) {
    const std::uint64_t n = std::min<std::uint64_t>(sizes[i], file->size() - at);
    const fs::path name = args.output / (std::string(prefix) + numbered(i, 3) + ".bmp");
    if (write_carved_piece(*file, at, at + n, name, 0)) {
      bitmaps.push_back(name);
    } else {
      log_note(name.string(), "書き出せません");
      ok = false;
    }
    at += n;
  }
  jfif_result jpegs = carve_jfif(*file, args.input, args.output, prefix);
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
