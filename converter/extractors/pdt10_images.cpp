// PDT10 decoding: an LZ scheme over 3-byte pixels with flags from the highest
// bit down and references of 1 to 16 pixels from 1 to 4096 pixels back.
#include "converter/extractors/pdt10_images.h"

#include "common/bmp_header.h"
#include "common/byte_order.h"
#include "common/ordered_ahead.h"
#include "converter/extractors/member_output.h"
#include "converter/extractors/pdt10_images_format.h"
#include "converter/toolkit/log_line.h"
#include "converter/toolkit/paths.h"
#include "converter/toolkit/system_texts.h"
#include "platform/fd_io.h"
#include "platform/files.h"
#include "platform/pending_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>

namespace qm {

namespace {

constexpr std::uint32_t bmp_pixels_per_metre = 14000;

bool has_full_magic(std::span<const std::uint8_t> file) {
  return file.size() >= pdt10_images_format::header_size &&
         std::equal(pdt10_images_format::magic.begin(), pdt10_images_format::magic.end(), file.begin());
}

// A reference: `length` pixels from `distance` back, at pixel n; only those below `cap`
// are kept, and before the first pixel there is only black.
inline void copy_reference(std::uint8_t* out, std::size_t n, std::size_t cap, std::size_t length,
                           std::size_t distance) {
  const std::size_t stop = std::min(n + length, cap);
  std::size_t i = n;
  for (; i < stop && i < distance; ++i) std::memset(out + i * 3, 0, 3);
  if (i < stop && stop - i <= distance)
    std::memcpy(out + i * 3, out + (i - distance) * 3, (stop - i) * 3);  // no overlap
  else
    for (; i < stop; ++i) std::memcpy(out + i * 3, out + (i - distance) * 3, 3);
}

// Decodes until `target` pixels exist (or more: a reference, or a whole group of eight,
// may run past it). Pixels past the end of the image are counted but not kept.
void decode_until(pdt10_row_state& s, std::size_t target) {
  const std::span<const std::uint8_t> all = s.data.data();
  const std::uint8_t* const d = all.data();
  const std::size_t end = all.size();
  std::size_t pos = s.data.position();
  std::uint8_t* const out = s.pixels;
  const std::size_t cap = s.capacity;
  std::size_t n = s.produced;
  std::uint8_t flags = s.flags, mask = s.mask;
  auto cut = [&] {
    s.data.seek(pos);
    s.produced = n;
    throw format_error("色データが位置 " + std::to_string(pos) + " で終わっています（" + std::to_string(n) +
                       " 画素の後）");
  };
  // The longest a group of eight can be: its flag byte and eight literals.
  constexpr std::size_t longest_group = 1 + 8 * pdt10_images_format::pixel_bytes;
  constexpr std::size_t most_pixels = 8 * 16;
  while (n < target) {
    mask = static_cast<std::uint8_t>(mask >> 1);
    if (mask == 0) {
      // A group whose bytes and pixels surely fit runs without the checks; all eight
      // literals, the usual group of a detailed picture, is one copy.
      if (end - pos >= longest_group && n <= cap && cap - n >= most_pixels) {
        const std::uint8_t f = d[pos++];
        if (f == 0xFF) {
          std::memcpy(out + n * 3, d + pos, 8 * pdt10_images_format::pixel_bytes);
          pos += 8 * pdt10_images_format::pixel_bytes;
          n += 8;
          continue;
        }
        for (std::uint8_t bit = pdt10_images_format::first_flag; bit != 0; bit = static_cast<std::uint8_t>(bit >> 1)) {
          if (f & bit) {
            std::memcpy(out + n * 3, d + pos, 3);
            pos += 3;
            ++n;
          } else {
            const unsigned g = common::read_le16(d + pos);
            pos += 2;
            const std::size_t length = (g & 0x0F) + 1, distance = (g >> 4) + 1;
            // A reference far enough back copies the longest length whatever its own:
            // one fixed copy, and the pixels past it are decoded over before any is read.
            if (distance >= 16 && distance <= n)
              std::memcpy(out + n * 3, out + (n - distance) * 3, 16 * pdt10_images_format::pixel_bytes);
            else
              copy_reference(out, n, cap, length, distance);
            n += length;
          }
        }
        continue;
      }
      if (pos >= end) cut();
      flags = d[pos++];
      mask = pdt10_images_format::first_flag;
    }
    if (flags & mask) {
      if (end - pos < pdt10_images_format::pixel_bytes) cut();
      if (n < cap) std::memcpy(out + n * 3, d + pos, 3);
      pos += 3;
      ++n;
    } else {
      if (end - pos < 2) cut();
      const unsigned g = common::read_le16(d + pos);
      pos += 2;
      const std::size_t length = (g & 0x0F) + 1;
      copy_reference(out, n, cap, length, (g >> 4) + 1);
      n += length;
    }
  }
  s.data.seek(pos);
  s.produced = n;
  s.flags = flags;
  s.mask = mask;
}

// A buffer reused from file to file. It grows without zeroing: every byte handed out
// was read into first.
struct read_buffer {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t size = 0;
  std::uint8_t* at_least(std::size_t n) {
    if (size < n) {
      bytes.reset();
      bytes = std::make_unique_for_overwrite<std::uint8_t[]>(n);
      size = n;
    }
    return bytes.get();
  }
};

// A file's bytes: read into `buffer`, since copying from the page cache costs far less
// than first touches of a fresh mapping, and a file cut short meanwhile then gives the
// bytes that were there instead of a fault; a file larger than any picture is read into
// `large` instead, so that the buffer kept for the next files does not follow a stray
// large file. Empty when the file does not open as a regular file.
std::span<const std::uint8_t> file_contents(const std::filesystem::path& path, read_buffer& buffer,
                                            std::optional<file_bytes>& large) {
  constexpr std::size_t largest_read = 64u << 20;
  std::error_code ec;
  const platform::unique_fd fd = platform::open_regular_for_reading(path, ec);
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > largest_read) {
    large = file_bytes::read_in(path);
    return large ? large->bytes() : std::span<const std::uint8_t>{};
  }
  std::uint8_t* const at = buffer.at_least(static_cast<std::size_t>(size));
  return {at, platform::pread_full(fd.get(), at, static_cast<std::size_t>(size), 0)};
}

// What converting one file after another reuses: fresh pages for every picture cost
// more than decoding it, and a thread's page faults hold up the others'.
struct pdt10_scratch {
  read_buffer bytes;  // the file's
  std::unique_ptr<std::uint8_t[]> pixels;
  std::size_t pixel_bytes = 0;
  std::vector<std::uint8_t> stage;  // rows on their way to the BMP file
};

int decode_pdt10_image_into(std::span<const std::uint8_t> file, bmp_image& image, pdt10_scratch* scratch);

int load_pdt10_image_into(bmp_image& image, std::span<const std::uint8_t> bytes, int* status,
                          pdt10_scratch* scratch = nullptr) {
  int r = pdt10_bad_header;
  if (bytes.size() > 5 &&
      std::equal(pdt10_images_format::magic.begin(), pdt10_images_format::magic.begin() + 6, bytes.begin()))
    r = decode_pdt10_image_into(bytes, image, scratch);
  if (status) *status = r;
  return r == pdt10_ok ? 1 : 0;
}

// `short_of_memory` is set when the file failed for want of memory.
int convert_pdt10_file(const std::filesystem::path& pdt, const std::filesystem::path& bmp, std::string* why,
                       pdt10_scratch& scratch, bool* short_of_memory = nullptr);
int write_bmp_file_staged(const bmp_image& image, const std::filesystem::path& path, std::vector<std::uint8_t>& stage);

}  // namespace

int read_pdt10_header(pdt10_header& out, std::span<const std::uint8_t> file) {
  if (!has_full_magic(file)) return -2;
  out.width = common::read_le32(file.data() + pdt10_images_format::width_offset);
  out.height = common::read_le32(file.data() + pdt10_images_format::height_offset);
  return 0;
}

int read_pdt10_header(pdt10_header& out, const std::filesystem::path& path) {
  auto bytes = file_bytes::read_in(path);
  if (!bytes) return -1;
  return read_pdt10_header(out, bytes->bytes());
}

int check_pdt10_file(std::span<const std::uint8_t> file) { return has_full_magic(file) ? 0 : -2; }

bool alloc_bmp_pixels(bmp_image& image) {
  image.pixels.reset(new (std::nothrow) std::uint8_t[image.block_bytes()]);
  return image.pixels != nullptr;
}

void free_bmp_pixels(bmp_image& image) { image.pixels.reset(); }

std::span<const std::uint8_t> decode_pdt10_row(pdt10_row_state& s) {
  const std::size_t end = s.output + s.width;
  if (s.produced < end) decode_until(s, end);
  const std::span<const std::uint8_t> row(s.pixels + s.output * 3, std::size_t{s.width} * 3);
  s.output = end;
  return row;
}

int decode_pdt10_image(std::span<const std::uint8_t> file, bmp_image& image) {
  return decode_pdt10_image_into(file, image, nullptr);
}

namespace {

int decode_pdt10_image_into(std::span<const std::uint8_t> file, bmp_image& image, pdt10_scratch* scratch) {
  if (check_pdt10_file(file) != 0) return pdt10_bad_header;
  pdt10_header h;
  read_pdt10_header(h, file);
  if (image.width == 0 && image.height != 0) return pdt10_size_mismatch;
  if (image.width == 0) {
    image.width = h.width;
    image.height = h.height;
    image.bits_per_pixel = 24;
  } else if (image.width != h.width || image.height != h.height || image.bits_per_pixel != 24) {
    return pdt10_size_mismatch;
  }
  // A side of 0 is no picture; more pixels than the data can make, or a BMP
  // past its 32-bit fields, is a damaged header: nothing is allocated for it.
  const std::uint64_t count = std::uint64_t{h.width} * h.height;
  const std::uint64_t row = (std::uint64_t{24} * h.width + 31) / 32 * 4;
  if (h.width == 0 || h.height == 0 ||
      count > pdt10_images_format::max_pixels_per_data_byte * (file.size() - pdt10_images_format::header_size) ||
      row * h.height > std::numeric_limits<std::uint32_t>::max() - common::bmp_header_size)
    return pdt10_bad_header;

  if (common::allocation_fails_ahead()) return pdt10_no_memory;
  if (scratch && scratch->pixels && scratch->pixel_bytes >= image.block_bytes()) {
    image.pixels = std::move(scratch->pixels);
  } else {
    if (scratch) scratch->pixels.reset();
    if (!alloc_bmp_pixels(image)) return pdt10_no_memory;
    if (scratch) scratch->pixel_bytes = image.block_bytes();
  }
  pdt10_row_state s;
  s.data = byte_reader(file);
  s.data.seek(pdt10_images_format::header_size);
  s.width = h.width;
  s.pixels = image.pixels.get();
  s.capacity = static_cast<std::size_t>(count);
  try {
    for (std::uint32_t y = 0; y < h.height; ++y) decode_pdt10_row(s);
  } catch (const format_error&) {
    free_bmp_pixels(image);
    return pdt10_data_cut;
  }
  return pdt10_ok;
}

}  // namespace

int load_pdt10_image(bmp_image& image, const std::filesystem::path& path, int* status) {
  read_buffer buffer;
  std::optional<file_bytes> large;
  return load_pdt10_image_into(image, file_contents(path, buffer, large), status);
}

std::array<std::uint8_t, 54> build_bmp_header(const bmp_image& image, std::uint32_t& pixel_bytes) {
  pixel_bytes = static_cast<std::uint32_t>(image.file_row_bytes() * image.height);
  // The image size field stays 0, as an uncompressed BMP may leave it.
  return common::make_bmp_header({.width = image.width,
                                  .height = image.height,
                                  .bits_per_pixel = image.bits_per_pixel,
                                  .pixel_bytes = pixel_bytes,
                                  .states_pixel_bytes = false,
                                  .pixels_per_metre = bmp_pixels_per_metre});
}

int write_bmp_file(const bmp_image& image, const std::filesystem::path& path) {
  std::vector<std::uint8_t> stage;
  return write_bmp_file_staged(image, path, stage);
}

namespace {

int write_bmp_file_staged(const bmp_image& image, const std::filesystem::path& path, std::vector<std::uint8_t>& stage) {
  std::uint32_t pixel_bytes = 0;
  const auto header = build_bmp_header(image, pixel_bytes);
  platform::pending_file out(path, {.unnamed = true});
  if (!out.ok()) return -1;
  // The rows are gathered last first, each with its padding, into a buffer small enough
  // to stay in cache, and written in large pieces: the kernel copies from it several times
  // faster than from the whole block.
  constexpr std::size_t stage_bytes = 256 * 1024;
  const std::size_t row = image.pixel_row_bytes(), file_row = image.file_row_bytes();
  stage.reserve(std::max(stage_bytes, header.size() + file_row));
  stage.assign(header.begin(), header.end());
  for (std::uint32_t y = image.height; y-- > 0;) {
    if (stage.size() + file_row > stage.capacity()) {
      if (!platform::write_all(out.fd(), stage.data(), stage.size())) return -2;
      stage.clear();
    }
    stage.insert(stage.end(), image.row(y), image.row(y) + row);
    stage.resize(stage.size() + (file_row - row));  // zero padding
  }
  if (!platform::write_all(out.fd(), stage.data(), stage.size())) return -2;
  return out.commit() ? 0 : -2;
}

}  // namespace

int convert_pdt10_to_bmp(const std::filesystem::path& pdt, const std::filesystem::path& bmp, std::string* why) {
  pdt10_scratch scratch;
  return convert_pdt10_file(pdt, bmp, why, scratch);
}

namespace {

int convert_pdt10_file(const std::filesystem::path& pdt, const std::filesystem::path& bmp, std::string* why,
                       pdt10_scratch& scratch, bool* short_of_memory) {
  bmp_image image;
  int status = 0;
  const char* reason = nullptr;
  std::optional<file_bytes> large;
  bool loaded = false;
  try {
    loaded = load_pdt10_image_into(image, file_contents(pdt, scratch.bytes, large), &status, &scratch);
  } catch (const std::bad_alloc&) {
    status = pdt10_no_memory;  // the file's bytes could not be had
  }
  if (short_of_memory) *short_of_memory = !loaded && status == pdt10_no_memory;
  if (!loaded) {
    switch (status) {
      case pdt10_bad_header:
        reason = "PDT10 形式ではないか、ヘッダーが壊れています";
        break;
      case pdt10_no_memory:
        reason = text_no_memory.data();  // a literal, so NUL-ended
        break;
      case pdt10_data_cut:
        reason = "画像データが途中で終わっています";
        break;
      default:
        reason = "読み込めませんでした";
        break;
    }
  } else {
    try {
      if (write_bmp_file_staged(image, bmp, scratch.stage) != 0) reason = "書き出しに失敗しました";
    } catch (const std::bad_alloc&) {
      reason = text_no_memory.data();
      if (short_of_memory) *short_of_memory = true;
    }
  }
  if (image.pixels) scratch.pixels = std::move(image.pixels);
  if (!reason) return 0;
  if (why) *why = reason;
  return -1;
}

}  // namespace

int convert_pdt10_folder(platform::ui& ui, const command_args& args, std::string_view) {
  make_path_folders(args.output / "X256.001");
  progress_line("検索中...");
  std::size_t found = 0, written = 0;
  member_output out(args.output, 0);
  const std::vector<std::filesystem::path> paths = platform::list_folder(args.input, "*.pdt");
  std::vector<std::filesystem::path> targets;
  targets.reserve(paths.size());
  for (const auto& path : paths) targets.push_back(with_extension(args.output / path.filename(), ".bmp"));
  // Files sharing a target (x.pdt, x.PDT) are converted here in listing order, so the
  // later still wins; every other file may be converted ahead on another thread.
  std::vector<std::filesystem::path> sorted = targets;
  std::sort(sorted.begin(), sorted.end());
  std::vector<bool> shared(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i)
    shared[i] = std::upper_bound(sorted.begin(), sorted.end(), targets[i]) -
                    std::lower_bound(sorted.begin(), sorted.end(), targets[i]) >
                1;
  struct converted {
    int status = 0;
    std::string why;
    bool short_of_memory = false;
  };
  // Decoding costs several times the writing; a few pictures in flight per thread.
  const unsigned threads = common::ahead_threads(6);
  common::ordered_ahead<converted> ahead(
      paths.size(), [&](std::size_t i) { return !shared[i] && platform::file_exists(paths[i]); },
      [&](std::size_t i) {
        thread_local pdt10_scratch scratch;
        converted c;
        c.status = convert_pdt10_file(paths[i], targets[i], &c.why, scratch, &c.short_of_memory);
        return c;
      },
      threads, std::size_t{threads} * 2);
  pdt10_scratch scratch;  // for the files converted here
  const auto convert_here = [&](std::size_t i) {
    converted c;
    c.status = convert_pdt10_file(paths[i], targets[i], &c.why, scratch, &c.short_of_memory);
    return c;
  };
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const auto& path = paths[i];
    if (!platform::file_exists(path)) continue;
    if (found++ == 0) progress_line("...Done!");
    progress_line("ConvertBMP->" + path.string());
    // A file that failed ahead is converted again here: the threads' memory, or
    // anything else of theirs, never decides what becomes of it.
    std::optional<converted> c = ahead.take(i);
    if (!c || c->status != 0) c = convert_here(i);
    // Short of the memory the threads hold: they stop and give it back, and the file
    // is tried again as on one thread.
    if (c->short_of_memory && ahead.working()) {
      ahead.stop();
      c = convert_here(i);
    }
    if (c->status == 0) {
      ++written;
      tell_written();
    } else
      out.note(path.filename().string(), c->why);
  }
  progress_line("-------------------------------------Result-------------------------------------");
  progress_line("FindFile To PDT :" + std::to_string(found));
  progress_line("Convert File Num:" + std::to_string(written));
  if (found == 0) {
    log_note(args.input.string(), "*.pdt のファイルがありません");
    return 0;
  }
  if (out.has_problems()) {
    out.report(ui, caption_plain);
    return 0;
  }
  return 1;
}

}  // namespace qm
