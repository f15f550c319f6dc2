/*
 * Unpacks the game's packages into a folder, copies its two movies, brightens an 8-bit BMP's
 * palette and rewrites the character records in sys.a. Unpacking starts with a keyword that picks
 * a layout; the index is read under that layout, then members are written one by one in index
 * order. Worker threads may draw or copy members beforehand, but notes, boxes and the choice of
 * final path stay with the ordered pass. That pass does a member's whole work itself when nothing
 * usable was made ahead. The palette and status editors share no state with the unpacking and
 * build their output before putting it in place.
 */
#include "converter/extractors/leaf_package.h"

#include "common/bmp_header.h"
#include "common/byte_order.h"
#include "common/ordered_ahead.h"
#include "common/wave_header.h"
#include "converter/extractors/leaf_image.h"
#include "converter/extractors/leaf_image_format.h"
#include "converter/extractors/leaf_package_format.h"
#include "converter/toolkit/log_line.h"
#include "converter/toolkit/paths.h"
#include "converter/toolkit/range_copy.h"
#include "converter/toolkit/staged_output.h"
#include "converter/toolkit/system_texts.h"
#include "platform/fd_io.h"
#include "platform/files.h"
#include "platform/pending_file.h"
#include "platform/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>

namespace qm {

using namespace leaf_package_format;
using namespace leaf_image_format;

namespace {

// Each row gives the keyword, the usual file name, where member data begins, a fixed member count,
// whether the magic is tested, and the handling. A count of 0 means the count is taken from the
// file. Data begins right behind the index: for egbg.a 7076 - 4 = 221 * 32, and for se.a 8164 - 4
// = 255 * 32, the 4 being the two words before the entries.
constexpr leaf_package_layout layouts[] = {
    {"uta_ch", "char.a", 5348, 0, true, leaf_handling::images},
    {"uta_mp", "map.a", 5444, 0, true, leaf_handling::map},
    {"uta_ci", "chip.a", 5156, 0, true, leaf_handling::images},
    {"uta_eg", "egbg.a", 7076, 221, false, leaf_handling::events},
    {"uta_op", "openning1.v", 0, 0, false, leaf_handling::movies},
    {"uta_sy", "sys.a", 3364, 0, true, leaf_handling::images},
    {"uta_de", "demo.a", 3108, 0, true, leaf_handling::images},
    {"uta_se", "se.a", 8164, 255, false, leaf_handling::sounds},
};

// Zero-based place in map.a's index. The ahead filter, stored_by_name and member all test it, and
// must agree, or work would be made ahead for a member that is then dropped without a note.
constexpr std::size_t map_skipped_entry = 56;
// Event pictures outside the codec are told apart by size alone. A 640 x 480 one takes 1024 +
// 307200 = 308224 bytes with a palette, below the bound, and 1228800 bytes as 32-bit pixels, above
// it.
constexpr std::uint64_t events_indexed_size = 500'000;  // measured from byte 32

constexpr std::string_view not_a_package = "｢うたわれるもの｣パッケージファイルではありません";
constexpr std::string_view open_failed = "ファイルオープンに失敗しました";

std::string missing_text(std::string_view file_name) {
  return "ファイル｢" + std::string(file_name) + "｣が発見できませんでした";
}

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// The folder as picked, with the separator the system adds when it lacks one.
std::filesystem::path folder_of(const std::filesystem::path& output) {
  // Emptiness is tested first because back() on an empty string is undefined.
  std::string s = output.native();
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

// What a member turned out as: written, left out (and noted), or its file could not be written.
enum class written { ok, skipped, failed };

// Whether a member may go through the image codec, by its name alone.
bool codec_by_name(leaf_handling handling, std::string_view entry_name) {
  // Needs no member bytes, so the extraction loop can use it to choose what to make ahead before
  // anything is read. For maps it is only a first sieve: through_codec still looks for the tag.
  switch (handling) {
    case leaf_handling::images:
      return true;
    case leaf_handling::map:
      return !contains(entry_name, ".fmp");
    case leaf_handling::events:
      return contains(entry_name, "falc0m");
    default:
      return false;
  }
}

// Whether a member's bytes go through the image codec (the others are stored, raw
// pictures or sounds).
bool through_codec(leaf_handling handling, std::string_view entry_name, std::span<const std::uint8_t> data) {
  if (!codec_by_name(handling, entry_name)) return false;
  // The size test keeps the view inside the data: the 12-character tag at byte 20 ends at 32,
  // exactly where the header does. A map member without the tag goes to raw_bmp instead.
  return handling != leaf_handling::map ||
         (data.size() >= part_header_size && std::string_view(reinterpret_cast<const char*>(data.data()) + part_tag_at,
                                                              aqua_plus_tag.size()) == aqua_plus_tag);
}

// Drawing a picture costs about as much as writing its BMP, so pictures are drawn
// ahead on other threads. Those draw under smaller caps, which bound the memory held
// ahead; a picture that is refused there, or would show a box, is drawn again in
// order by the caller, so whatever it shows comes at its place.
constexpr leaf_limits ahead_limits{std::uint64_t{1} << 22, std::uint64_t{1} << 23};
// Members over 32 MiB are not even read ahead, since each worker keeps its read buffer between
// members.
constexpr std::uint64_t ahead_member_bytes = std::uint64_t{1} << 25;

// Carries one extraction. make_ahead and draw_ahead run on worker threads and touch only fixed
// fields, thread_local storage and the locked spare list; member and the private writers use
// buffer_, canvas_, renamed_ and the notes in out_, so they belong to a single thread. The
// descriptor is shared because pread leaves its position alone.
class package_run {
 public:
  package_run(platform::ui& ui, const leaf_package_layout& layout, const std::filesystem::path& input,
              const std::filesystem::path& folder, std::uint64_t size)
      : ui_(ui),
        layout_(layout),
        input_(input),
        size_(size),
        out_(folder, size),
        fd_(::open(input.c_str(), O_RDONLY | O_CLOEXEC)) {}

  member_output& out() { return out_; }

  // A member made ahead: its picture drawn, or its stored bytes in a pending file.
  struct made {
    // Empty when there is no picture, whatever the reason; member then reads and handles the bytes
    // itself.
    std::vector<std::uint8_t> bmp;
    std::unique_ptr<platform::pending_file> stored;
  };

  // Whether member i is written as stored whatever its bytes (a map's own file).
  bool stored_by_name(std::size_t i, const indexed_member& m) const {
    return layout_.handling == leaf_handling::map && i != map_skipped_entry && contains(m.name, ".fmp");
  }

  // Member i made ahead where it can be: a picture drawn, a stored member copied into
  // its folder when that is there already. Safe on any thread.
  made make_ahead(std::size_t i, const indexed_member& m) {
    if (!stored_by_name(i, m)) return {draw_ahead(m), nullptr};
    const auto file_name = leaf_member_file_name(layout_.handling, m.name);
    // Offsets are tested before the narrowing casts below, which would otherwise wrap a position
    // beyond 4294967295. Nothing is noted here: an empty result sends the member to the ordered
    // pass, which runs its own range check.
    if (!file_name || m.end <= m.start || m.end > size_ || m.end > 0xFFFFFFFFu) return {};
    const auto target = platform::member_output_path(out_.folder(), *file_name);
    if (!target) return {};
    return {
        {},
        copy_range_to_pending(static_cast<std::uint32_t>(m.start), static_cast<std::uint32_t>(m.end), input_, *target)};
  }

  // The BMP of member `m` when it is a picture drawn within `ahead_limits` without
  // a box; else empty. Safe on any thread.
  std::vector<std::uint8_t> draw_ahead(const indexed_member& m) {
    // A recycled buffer arrives empty, so every early return below hands back "no picture" without
    // clearing it.
    std::vector<std::uint8_t> bmp = spare_buffer();
    if (m.end <= m.start || m.end > size_ || m.end > 0xFFFFFFFFu || m.end - m.start > ahead_member_bytes) return bmp;
    // Such a name yields no file name, so member will skip the entry and a drawing would be
    // wasted.
    if (layout_.handling == leaf_handling::events && m.name.size() < 2) return bmp;
    // Kept for the life of the thread, so their memory is reused from one member to the next.
    thread_local std::vector<std::uint8_t> data;
    thread_local leaf_canvas canvas;
    try {
      const std::size_t n = m.end - m.start;
      data.resize(n);
      if (platform::pread_full(fd_.get(), data.data(), n, m.start) != n) return bmp;
      if (!through_codec(layout_.handling, m.name, data)) return bmp;
      // No ui is set, so a worker can't open a box; a cell read outside the canvas still sets
      // outside_shown, and the result is then thrown away. The canvas keeps a pointer to this
      // local state, which is why init_leaf_canvas has to run before every drawing.
      leaf_decode_state state;
      state.limits = ahead_limits;
      init_leaf_canvas(canvas, 0, &state);
      if (!draw_leaf_image(canvas, data) || state.outside_shown || !leaf_bmp_bytes(canvas, bmp)) bmp.clear();
    } catch (...) {
      bmp.clear();  // the caller draws it again and meets the failure there
    }
    return bmp;
  }

  // `ahead`: the member made ahead (make_ahead), or nothing.
  written member(std::size_t index, const indexed_member& m, made ahead) {
    // Takes the steps in a fixed order: name, path, range, folders, then the cheapest source of
    // bytes: a pending file, a finished BMP, or a fresh read. `skipped` leaves the run successful,
    // while `failed` makes extract_leaf_package return 0.
    std::vector<std::uint8_t> bmp = std::move(ahead.bmp);
    if (layout_.handling == leaf_handling::map && index == map_skipped_entry) return written::skipped;
    const auto file_name = leaf_member_file_name(layout_.handling, m.name);
    if (!file_name) {
      out_.note(shown_member_name(m.name), "名前が短すぎるため書き出せません");
      return written::skipped;
    }
    const auto path = out_.path_for(*file_name);
    if (!path) return written::skipped;
    const std::string shown = shown_member_name(*file_name);
    const auto range = out_.range_for(shown, m.start, m.end);
    if (!range) return written::skipped;
    // Has to come before the commit and both write routes, which all put a file under this path.
    make_member_folders(*path);
    // The pending file was aimed at a path worked out on a worker. It is used only if path_for
    // settled on the same one; otherwise, or if the commit fails, the member is read and written
    // below as though nothing had been made.
    if (ahead.stored && ahead.stored->target() == *path && ahead.stored->commit()) {
      out_.wrote(shown, *path);
      return written::ok;
    }
    if (!bmp.empty()) {
      const bool ok = write_member_bytes(out_, shown, *path, {}, bmp);
      // Handed back once the write is over, whether it succeeded or not, so that a worker can fill
      // it again.
      recycle(std::move(bmp));
      return ok ? written::ok : written::failed;
    }
    try {
      // One buffer and one canvas for all members: no fresh pages for each.
      const std::size_t n = range->end - range->start;
      buffer_.resize(n);
      if (platform::pread_full(fd_.get(), buffer_.data(), n, range->start) != n) {
        // The package may have been cut short since its index was read.
        struct stat st {};
        const bool cut = ::fstat(fd_.get(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) < range->end;
        out_.note(shown, cut ? text_archive_cut : "読み込みに失敗しました");
        return written::skipped;
      }
      // Compared after the extension change: "a.px" became "a.BMP" and counts as renamed, a name
      // that was kept does not. image_or_stored reads it, so it must be set before write.
      renamed_ = *file_name != m.name;
      return write(m.name, *path, shown, *range, buffer_) ? written::ok : written::failed;
    } catch (const std::bad_alloc&) {
      // Running out of memory costs only this member; the loop goes on with the next, which may be
      // smaller.
      ui_.message_box("メモリエラーです", "Err", platform::mb_ok);
      out_.note(shown, "メモリが足りないため書き出せませんでした");
      return written::skipped;
    }
  }

 private:
  // Fresh pages for every picture would cost about what writing it does.
  std::vector<std::uint8_t> spare_buffer() {
    // Workers take buffers here while the ordered pass returns them, hence the lock. With none
    // spare the caller gets a new empty vector.
    std::lock_guard lock(spare_mutex_);
    if (spare_.empty()) return {};
    std::vector<std::uint8_t> b = std::move(spare_.back());
    spare_.pop_back();
    return b;
  }
  void recycle(std::vector<std::uint8_t>&& b) {
    std::lock_guard lock(spare_mutex_);
    // clear keeps the allocation, which is the point of the list. At most 16 are kept; a further
    // buffer is freed when the caller's vector goes.
    b.clear();
    if (spare_.size() < 16) spare_.push_back(std::move(b));
  }

  // False when the output could not be written.
  bool write(std::string_view entry_name, const std::filesystem::path& path, const std::string& shown,
             member_range range, std::span<const std::uint8_t> data) {
    // The codec is asked first, so the switch sees only what it turned down: maps without the tag,
    // events without "falc0m" in the name, and sounds. Members of `images` packages never get past
    // this line.
    if (through_codec(layout_.handling, entry_name, data)) return image_or_stored(path, shown, range, data);
    switch (layout_.handling) {
      case leaf_handling::map:
        if (contains(entry_name, ".fmp")) return stored(path, shown, range);
        return raw_bmp(path, shown, range, data, leaf_raw_form::indexed8);
      case leaf_handling::events: {
        // The first comparison keeps the subtraction from wrapping round to a huge value when a
        // member is shorter than its header. A short one counts as indexed8 and is then turned
        // down by leaf_raw_bmp_fits.
        const bool wide = data.size() > part_header_size && data.size() - part_header_size > events_indexed_size;
        return raw_bmp(path, shown, range, data, wide ? leaf_raw_form::pixels32 : leaf_raw_form::indexed8);
      }
      case leaf_handling::sounds:
        return sound(path, shown, data);
      default:
        break;
    }
    return false;
  }

  bool stored(const std::filesystem::path& path, const std::string& shown, member_range range) {
    // Copies the range from the package file itself, not from the buffer already read.
    return copy_member(out_, shown, input_, path, range, member_copier::file_range);
  }

  // Draws with the default limits and a ui, so a picture refused ahead for its size gets its full
  // chance here, and the out-of-canvas box appears at the member's own turn. A refused drawing
  // isn't an error: the bytes are kept as they are under the same file name.
  bool image_or_stored(const std::filesystem::path& path, const std::string& shown, member_range range,
                       std::span<const std::uint8_t> data) {
    leaf_decode_state state;
    state.ui = &ui_;
    init_leaf_canvas(canvas_, 0, &state);
    if (!draw_leaf_image(canvas_, data)) {
      if (!stored(path, shown, range)) return false;
      // A file named as a BMP that holds no BMP deserves a word.
      if (renamed_) out_.note_changed(shown, "画像として読めないため、そのまま書き出しました");
      return true;
    }
    return write_member_file(out_, shown, path, [&](std::FILE* f) { return write_leaf_bmp_to(f, canvas_); });
  }

  bool raw_bmp(const std::filesystem::path& path, const std::string& shown, member_range range,
               std::span<const std::uint8_t> data, leaf_raw_form form) {
    // Tested before a file is opened, because write_leaf_raw_bmp trusts the width and height it
    // reads and would run past the member if they were too large.
    if (!leaf_raw_bmp_fits(data, form)) {
      if (!stored(path, shown, range)) return false;
      out_.note_changed(shown, "画像の大きさが中身と合わないため、そのまま書き出しました");
      return true;
    }
    return write_member_file(out_, shown, path, [&](std::FILE* f) { return write_leaf_raw_bmp(f, data, form); });
  }

  bool sound(const std::filesystem::path& path, const std::string& shown, std::span<const std::uint8_t> data) {
    // Returns true although nothing is written: the loss is noted, and only an output that can't
    // be written may fail the run.
    if (data.size() < se_header_size) {
      out_.note(shown, "効果音のヘッダーが欠けているため書き出せません");
      return true;
    }
    const std::uint64_t samples = data.size() - se_header_size;
    const std::uint32_t stored_length = common::read_le32(data.data() + se_data_length_at);
    // A differing length is logged and no more. The header and the copy both use the bytes
    // present, so a member with 1000 bytes after its header gets a data size of 1000 whatever it
    // records.
    if (stored_length != samples)
      log_note(shown, "記録されたデータ長は " + std::to_string(stored_length) + "、ヘッダーの後は " +
                          std::to_string(samples) + " バイトです");
    const auto header = leaf_sound_header(data, samples);
    return write_member_file(out_, shown, path, [&](std::FILE* f) {
      return std::fwrite(header.data(), 1, header.size(), f) == header.size() &&
             std::fwrite(data.data() + se_header_size, 1, samples, f) == samples;
    });
  }

  platform::ui& ui_;
  const leaf_package_layout& layout_;
  const std::filesystem::path& input_;
  std::uint64_t size_;
  member_output out_;
  platform::unique_fd fd_;
  std::vector<std::uint8_t> buffer_;
  leaf_canvas canvas_;
  bool renamed_ = false;  // the member's file name is not its entry name
  std::mutex spare_mutex_;
  // Guarded by spare_mutex_. Each buffer here is empty but keeps its capacity.
  std::vector<std::vector<std::uint8_t>> spare_;  // BMP buffers written and free again
};

// The opening movies: the picked file and its sibling, named by the digit before ".v".
int extract_movies(platform::ui& ui, const std::filesystem::path& output, const std::filesystem::path& input) {
  // Works out both names from the one picked: "openning2.v" has its digit at 11 - 3 = 8, giving
  // "openning1.v" and "openning2.v" in the same folder. With another character there, the picked
  // file stays first and only the second name is derived. A name without ".v" leaves the second
  // path empty, which is reported as a missing movie.
  const std::filesystem::path folder = folder_of(output);
  const std::string name = input.filename().native();
  std::filesystem::path first = input, second;
  const bool dotted_v = name.size() >= 3 && name[name.size() - 2] == '.' && (name.back() == 'v' || name.back() == 'V');
  if (dotted_v) {
    std::string one = name, two = name;
    const std::size_t digit = name.size() - 3;
    two[digit] = '2';
    // Either movie may be the one picked.
    if (name[digit] == '1' || name[digit] == '2') {
      one[digit] = '1';
      first = input.parent_path() / one;
    }
    second = input.parent_path() / two;
  }
  make_path_folders(folder / "00000409.016");

  struct movie {
    // `shown` and `target` are fixed names, so the box and the output file don't depend on what
    // the picked file is called.
    std::filesystem::path source;
    std::string_view shown, target;
  };
  const movie movies[] = {{first, "openning1.v", "openning1.avi"}, {second, "openning2.v", "openning2.avi"}};
  bool all = true;
  member_output out(folder, 0);
  for (const movie& m : movies) {
    // One missing movie doesn't stop the other; it only turns the result into 0.
    if (m.source.empty() || !file_exists(m.source)) {
      ui.message_box(missing_text(m.shown), "Error", platform::mb_ok);
      all = false;
      continue;
    }
    const std::int64_t size = get_file_size(m.source);
    // member_range holds 32-bit ends, so a larger size would be cut by the cast below and only
    // part of the movie copied.
    if (size < 0 || size > 0xFFFFFFFFll) {
      out.note(m.target, "4GB を越えるため書き出せません");
      all = false;
      continue;
    }
    const member_range whole{0, static_cast<std::uint32_t>(size)};
    if (!copy_member(out, m.target, m.source, folder / m.target, whole, member_copier::file_range)) all = false;
  }
  out.report(ui, caption_plain);
  return all ? 1 : 0;
}

}  // namespace

// The pointer leads into the static table, so it stays valid for the whole run; null for an
// unknown keyword.
const leaf_package_layout* find_leaf_package(std::string_view keyword) {
  for (const auto& l : layouts)
    if (l.keyword == keyword) return &l;
  return nullptr;
}

// Reads as many entries as the caller asks for, not as many as `count` says. With 0 it yields just
// the magic and the count, which is how a caller learns the count before a second reading. A short
// index isn't an error: the whole entries are kept and `cut` is set.
leaf_package_index read_leaf_package_index(byte_reader r, std::size_t entries, std::uint64_t data_base) {
  leaf_package_index index;
  index.magic = r.le16();
  index.count = r.le16();
  // Bounded by what the file can hold, so a large count in a tiny file reserves little.
  index.members.reserve(std::min(entries, r.remaining() / package_entry_size));
  for (std::size_t i = 0; i < entries; ++i) {
    if (r.remaining() < package_entry_size) {
      index.cut = true;
      break;
    }
    indexed_member m;
    m.name = r.fixed_name(package_name_width);
    // Size comes before offset. In char.a an entry of size 50 at offset 100 covers 5348 + 100 =
    // 5448 up to 5498. The 64-bit base keeps the start from wrapping; ranges aren't checked
    // against the file here, so a user of the index has to do it.
    const std::uint32_t size = r.le32();
    const std::uint32_t offset = r.le32();
    m.start = data_base + offset;
    m.end = m.start + size;
    index.members.push_back(std::move(m));
  }
  return index;
}

// Images and maps lose only a final "px", in that exact case, so "a.px" gives "a.BMP" and "a.fmp"
// is kept. Events lose their last two characters whatever they are, so "abcd" gives "abBMP", and a
// name under two characters has no result.
std::optional<std::string> leaf_member_file_name(leaf_handling handling, std::string_view entry_name) {
  std::string name(entry_name);
  switch (handling) {
    case leaf_handling::images:
    case leaf_handling::map:
      if (name.size() >= 2 && name.compare(name.size() - 2, 2, "px") == 0) name.replace(name.size() - 2, 2, "BMP");
      return name;
    case leaf_handling::events:
      if (name.size() < 2) return std::nullopt;
      name.replace(name.size() - 2, 2, "BMP");
      return name;
    default:
      return name;
  }
}

// The gate for write_leaf_raw_bmp: true only if the pixels lie inside the member and the finished
// BMP can state its size in 32 bits.
bool leaf_raw_bmp_fits(std::span<const std::uint8_t> member, leaf_raw_form form) {
  if (member.size() < part_header_size) return false;
  const std::uint64_t w = common::read_le32(member.data());
  const std::uint64_t h = common::read_le32(member.data() + 4);
  // Zero is refused first because h divides below.
  if (w == 0 || h == 0) return false;
  // Comparing by division avoids the product w * h * 4, which can pass 64 bits with full 32-bit
  // sides. Rounding down loses nothing: w <= room / h holds exactly when w * h <= room.
  std::uint64_t room = member.size() - part_header_size;
  if (form == leaf_raw_form::indexed8) {
    if (room < palette_bytes) return false;
    room -= palette_bytes;
    if (w > room / h) return false;
  } else if (w > room / 4 / h) {
    return false;
  }
  // A BMP row is padded to a multiple of 4 bytes: a width of 5 gives (15 + 3) & ~3 = 16. The 54 in
  // the test is the header, so header and rows together stay within 4294967295.
  const std::uint64_t row = (3 * w + 3) & ~std::uint64_t{3};
  return h <= (0xFFFFFFFFull - 54) / row;
}

// Expects the 1024-byte palette at the start of `data` and width * height indexes behind it;
// nothing is checked here.
bool append_palette_pixels_flipped(std::FILE* file, std::span<const std::uint8_t> data, std::uint32_t width,
                                   std::uint32_t height) {
  const std::uint8_t* palette = data.data();
  const std::uint8_t* indices = data.data() + palette_bytes;
  const std::size_t row = (3 * std::size_t{width} + 3) & ~std::size_t{3};
  std::vector<std::uint8_t> line(row, 0);
  // Last row first, since a BMP with a positive height is stored bottom-up. Testing before the
  // decrement lets the unsigned counter end at row 0 without wrapping.
  for (std::size_t r = height; r-- > 0;) {
    const std::uint8_t* src = indices + r * width;
    // Copies three bytes of the four-byte palette entry and drops the fourth. Index 255 reads
    // bytes 1020 to 1022, still inside the palette. The padding at the end of the line is never
    // touched and stays zero.
    for (std::size_t c = 0; c < width; ++c) std::memcpy(&line[3 * c], palette + 4 * src[c], 3);
    if (std::fwrite(line.data(), 1, row, file) != row) return false;
  }
  return true;
}

// Like the palette version, but each pixel is four bytes in place, of which the first three are
// written.
bool append_pixels_flipped(std::FILE* file, std::span<const std::uint8_t> data, std::uint32_t width,
                           std::uint32_t height) {
  const std::size_t row = (3 * std::size_t{width} + 3) & ~std::size_t{3};
  std::vector<std::uint8_t> line(row, 0);
  for (std::size_t r = height; r-- > 0;) {
    const std::uint8_t* src = data.data() + 4 * r * width;
    for (std::size_t c = 0; c < width; ++c) std::memcpy(&line[3 * c], src + 4 * c, 3);
    if (std::fwrite(line.data(), 1, row, file) != row) return false;
  }
  return true;
}

// The resolution field of these BMPs: 96 dots an inch.
constexpr std::uint32_t raw_bmp_pixels_per_metre = 3780;

// Call it only after leaf_raw_bmp_fits accepted the same member and form. That check is what keeps
// the 32-bit row and image sizes below from overflowing and the reads inside the member.
bool write_leaf_raw_bmp(std::FILE* file, std::span<const std::uint8_t> member, leaf_raw_form form) {
  const std::uint32_t w = common::read_le32(member.data());
  const std::uint32_t h = common::read_le32(member.data() + 4);
  const std::uint32_t row = (3 * w + 3) & ~3u;
  const std::uint32_t image = row * h;
  const common::bmp_header_bytes header = common::make_bmp_header({.width = w,
                                                                   .height = h,
                                                                   .bits_per_pixel = 24,
                                                                   .pixel_bytes = image,
                                                                   .pixels_per_metre = raw_bmp_pixels_per_metre});
  if (std::fwrite(header.data(), 1, header.size(), file) != header.size()) return false;
  const auto pixels = member.subspan(part_header_size);
  return form == leaf_raw_form::indexed8 ? append_palette_pixels_flipped(file, pixels, w, h)
                                         : append_pixels_flipped(file, pixels, w, h);
}

// The member must hold at least se_header_size bytes; `sound` tests that before calling.
std::array<std::uint8_t, 44> leaf_sound_header(std::span<const std::uint8_t> member, std::uint64_t data_size) {
  common::wave_format format;
  format.channels = member[se_channels_at];
  format.block_align = member[se_block_align_at];
  format.sample_rate = common::read_le16(member.data() + se_rate_at);
  format.bits_per_sample = member[se_bits_at];
  format.byte_rate = common::read_le32(member.data() + se_byte_rate_at);
  common::wave_header_bytes header = common::make_wave_header(format, data_size);
  // The member's own byte rate and alignment, also where they are 0.
  common::store_le32(header.data() + 28, format.byte_rate);
  // Bytes 28 and 32 are the byte rate and block alignment in a 44-byte WAVE header. They are
  // stored after make_wave_header so that the member's values are the ones that remain.
  common::store_le16(header.data() + 32, format.block_align);
  return header;
}

// Returns 1 when no member's output failed, even if some were skipped and listed, and 0 for an
// unknown keyword, an unusable package or a failed write.
int extract_leaf_package(platform::ui& ui, const command_args& args, std::string_view keyword) {
  const leaf_package_layout* layout = find_leaf_package(keyword);
  if (!layout) return 0;
  if (layout->handling == leaf_handling::movies) return extract_movies(ui, args.output, args.input);

  const opened_archive archive = open_archive(args.input);
  if (archive.state == opened_archive::missing) {
    ui.message_box(missing_text(layout->file_name), "Error", platform::mb_ok);
    return 0;
  }
  if (archive.state == opened_archive::unreadable) {
    ui.message_box(open_failed, "Error", platform::mb_ok);
    return 0;
  }
  const auto bytes = archive.bytes->bytes();
  leaf_package_index index;
  try {
    const std::size_t entries = layout->fixed_count;
    // For a layout without a fixed count the first reading only fetches the header, and the next
    // line reads again from the start with the count found there.
    index = read_leaf_package_index(archive.bytes->reader(), entries, layout->data_base);
    if (entries == 0) index = read_leaf_package_index(archive.bytes->reader(), index.count, layout->data_base);
  } catch (const format_error& e) {
    log_bad_index(args.input, e);
    ui.message_box(not_a_package, "FileError", platform::mb_iconwarning);
    return 0;
  }
  // Layouts that don't test the magic go on with whatever the file begins with.
  if (layout->magic_tested && index.magic != package_magic) {
    log_note(args.input.string(), "パッケージではありません（識別子 " + std::to_string(index.magic) + "）");
    ui.message_box(not_a_package, "FileError", platform::mb_iconwarning);
    return 0;
  }

  const std::filesystem::path folder = folder_of(args.output);
  make_path_folders(folder / "00000409.256");
  package_run run(ui, *layout, args.input, folder, bytes.size());
  if (index.cut)
    run.out().note(std::string(layout->file_name), "索引が途中で切れているため、一部のファイルしかありません");
  // Sounds have nothing to make ahead: codec_by_name is false for them and stored_by_name accepts
  // only maps.
  const unsigned threads = layout->handling == leaf_handling::sounds ? 0 : common::ahead_threads(6);
  // Declared after `run` and `index`, because its lambdas hold references to both and locals are
  // destroyed in reverse order. The first lambda picks the members worth making, the second makes
  // one.
  common::ordered_ahead<package_run::made> ahead(
      index.members.size(),
      [&](std::size_t i) {
        return (codec_by_name(layout->handling, index.members[i].name) &&
                !(layout->handling == leaf_handling::map && i == map_skipped_entry)) ||
               run.stored_by_name(i, index.members[i]);
      },
      [&](std::size_t i) { return run.make_ahead(i, index.members[i]); }, threads, std::size_t{threads} * 2);
  bool failed = false;
  for (std::size_t i = 0; i < index.members.size(); ++i) {
    // A member with nothing made ahead gets an empty `made`. Taking them in index order keeps
    // notes and boxes in the package's order.
    if (run.member(i, index.members[i], ahead.take(i).value_or(package_run::made{})) != written::failed) continue;
    // The box once, at the first file that cannot be written; the members after it are
    // still written, and the list at the end names every one that was not.
    if (!failed) ui.message_box(open_failed, "Error", platform::mb_ok);
    failed = true;
  }
  run.out().report(ui, caption_plain);
  return failed ? 0 : 1;
}

// ---- Palette brightener ----

std::uint8_t leaf_palette_curve(std::uint8_t b) {
  // Raises dark values steeply: 1 gives 55, 61 gives 175, 62 gives 176 and 101 gives 254, so the
  // two slopes meet without a jump and neither exceeds a byte. 102 to 247 give 255; 0 and 248 to
  // 255 give 0.
  if (b == 0) return 0;
  if (b <= 61) return static_cast<std::uint8_t>(53 + 2 * b);
  if (b <= 101) return static_cast<std::uint8_t>(52 + 2 * b);
  if (b <= 247) return 255;
  return 0;
}

int optimize_bitmap_palette(platform::ui& ui, const command_args& args) {
  constexpr std::size_t pixels_at = 54 + palette_bytes;
  const auto bytes = file_bytes::read_in(args.input);
  // A view into `bytes`, which therefore has to outlive the writing below. A file that couldn't be
  // read gives an empty view, and the test of `bytes` comes first so that no byte of it is looked
  // at.
  const auto b = bytes ? bytes->bytes() : std::span<const std::uint8_t>();
  // Only an 8-bit BMP with its palette right after a 40-byte header has the bytes this rewrites.
  const bool fits = bytes && b.size() >= pixels_at && b[0] == 'B' && b[1] == 'M' &&
                    common::read_le32(&b[10]) == pixels_at && common::read_le32(&b[14]) == 40 &&
                    common::read_le16(&b[28]) == 8;
  if (!fits) {
    ui.message_box(text_file_problem, caption_plain, platform::mb_ok);
    return 0;
  }
  std::uint8_t palette[palette_bytes];
  // The curve goes over all 1024 bytes, the fourth byte of each entry included.
  for (std::size_t i = 0; i < palette_bytes; ++i) palette[i] = leaf_palette_curve(b[54 + i]);
  staged_file out(args.output_file);
  if (!out.open()) return 0;
  std::FILE* f = out.file();
  // Header and pixels are copied unchanged around the new palette, so the file keeps its length
  // and its offsets stay right. Only a complete write is committed.
  const bool ok = std::fwrite(b.data(), 1, 54, f) == 54 && std::fwrite(palette, 1, palette_bytes, f) == palette_bytes &&
                  std::fwrite(b.data() + pixels_at, 1, b.size() - pixels_at, f) == b.size() - pixels_at;
  return ok && out.commit() ? 1 : 0;
}

// ---- Character-status editor ----

namespace {

struct status_record {
  std::string_view name;  // UTF-8 here; CP932 in the file
  // Held as 32 bits but written at the width in status_widths, lowest byte first; a value too
  // large for a 2-byte field would lose its upper half silently. The 21 widths add up to 54 bytes.
  std::uint32_t s[21];
};

// Widths of s1..s21 in bytes.
constexpr std::uint8_t status_widths[21] = {2, 2, 2, 4, 4, 2, 2, 2, 2, 2, 2, 4, 2, 2, 4, 2, 2, 4, 2, 2, 4};

// Rows are written in this order over the records in sys.a, so a row's place decides which record
// it replaces.
constexpr status_record status_table[status_record_count] = {
    {"エルルゥ", {768, 0, 1, 0, 442, 9, 7, 11, 191, 2, 1, 0, 32, 1, 0, 20, 1, 0, 31, 1, 0}},
    {"アルルゥ", {512, 0, 5, 0, 7354, 9, 7, 1, 161, 3, 1, 0, 30, 1, 0, 43, 1, 0, 31, 1, 0}},
    {"テオロ", {768, 0, 1, 0, 7354, 10, 5, 1, 98, 3, 1, 0, 30, 1, 0, 26, 1, 0, 18, 1, 0}},
    {"オボロ", {0, 0, 4, 0, 2022586, 13, 5, 1, 111, 5, 1, 0, 29, 1, 0, 24, 1, 0, 23, 1, 0}},
    {"ドリィ", {512, 0, 3, 0, 442, 10, 4, 11, 87, 2, 1, 0, 30, 1, 0, 21, 1, 0, 27, 1, 0}},
    {"グラァ", {512, 0, 3, 0, 442, 11, 4, 12, 87, 2, 1, 0, 27, 1, 0, 23, 1, 0, 25, 1, 0}},
    {"ベナウィ", {256, 0, 10, 0, 2022586, 11, 4, 37, 140, 5, 1, 0, 33, 1, 0, 36, 1, 0, 32, 1, 0}},
    {"クロウ", {768, 0, 9, 0, 122042, 9, 4, 37, 139, 4, 1, 0, 33, 1, 0, 27, 1, 0, 21, 1, 0}},
    {"ウルトリィ", {1025, 2, 14, 0, 442, 11, 4, 1, 111, 2, 1, 0, 28, 1, 0, 22, 1, 0, 35, 1, 0}},
    {"カミュ", {1281, 2, 14, 0, 442, 9, 4, 1, 111, 2, 1, 0, 34, 1, 0, 22, 1, 0, 36, 1, 0}},
    {"カルラ", {0, 0, 12, 0, 7354, 9, 4, 1, 138, 3, 1, 0, 40, 1, 0, 29, 1, 0, 14, 1, 0}},
    {"トウカ", {256, 0, 14, 0, 122042, 10, 4, 1, 99, 4, 1, 0, 29, 1, 0, 32, 1, 0, 30, 1, 0}},
    {"デリホウライ", {0, 0, 14, 0, 122042, 9, 3, 1, 70, 4, 1, 0, 34, 1, 0, 32, 1, 0, 22, 1, 0}},
    {"ゲンジマル", {768, 0, 24, 0, 122042, 15, 6, 1, 200, 4, 1, 0, 40, 1, 0, 45, 1, 0, 45, 1, 0}},
    {"ハクオロ", {1536, 0, 1, 0, 122042, 10, 4, 1, 90, 4, 1, 0, 27, 1, 0, 27, 1, 0, 27, 1, 0}},
};

constexpr int status_cancelled = -98, status_write_failed = -3, status_read_failed = -4, status_no_file = -9;

// The game folder's sys.a, its name in any case; the exact name first.
std::optional<std::filesystem::path> find_sys_a(const std::filesystem::path& folder) {
  if (platform::file_exists(folder / "sys.a")) return folder / "sys.a";
  // Reached only when the exact name is absent, so of several spellings that one wins; otherwise
  // the first listed entry that exists as a file is taken.
  for (const auto& p : platform::list_folder(folder, "sys.a"))
    if (platform::file_exists(p)) return p;
  return std::nullopt;
}

// Copies [from, to) of `in` onto the end of `out`. False on a short read (*read_failed) or a failed write.
bool copy_span(int in, int out, std::uint64_t from, std::uint64_t to, bool* read_failed) {
  std::vector<std::uint8_t> buffer(1 << 20);
  while (from < to) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), to - from));
    if (platform::pread_full(in, buffer.data(), n, from) != n) {
      *read_failed = true;
      return false;
    }
    if (!platform::write_all(out, buffer.data(), n)) return false;
    from += n;
  }
  return true;
}

}  // namespace

// The result has to fill status_records_at to status_records_end exactly: the editor copies the
// rest of the file behind it, and another length would shift everything after.
std::vector<std::uint8_t> leaf_status_records() {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(status_record_size * status_record_count);
  for (const status_record& r : status_table) {
    // A name that can't be converted leaves its field all zero. Shorter names are padded with
    // zeros, longer ones cut at the field's width.
    const std::string name = platform::utf8_to_cp932(r.name).value_or(std::string());
    std::uint8_t field[status_name_width] = {};
    std::memcpy(field, name.data(), std::min(name.size(), sizeof field));
    bytes.insert(bytes.end(), field, field + sizeof field);
    // Little-endian by shifting: 442 is 0x1BA, so a 4-byte field gets BA 01 00 00, and 768 in a
    // 2-byte field gets 00 03.
    for (std::size_t i = 0; i < 21; ++i)
      for (std::size_t k = 0; k < status_widths[i]; ++k) bytes.push_back(static_cast<std::uint8_t>(r.s[i] >> (8 * k)));
  }
  return bytes;
}

// Replaces the records with the fixed table whatever they held, so a second run yields the same
// bytes. The file is checked before the user is asked, and nothing is created until the answer is
// OK.
int edit_leaf_character_status(platform::ui& owner, const command_args& args) {
  const auto data = find_sys_a(args.input);
  if (!data) {
    owner.message_box("ファイルが見つかりません", "Quillmarch", platform::mb_iconwarning);
    return status_no_file;
  }
  auto error_box = [&owner](int code) {
    owner.message_box("error", "error", platform::mb_iconwarning);
    return code;
  };
  platform::unique_fd in(::open(data->c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (!in || ::fstat(in.get(), &st) != 0) return error_box(status_read_failed);
  // The records sit at a fixed place: anything but the game's own sys.a is left alone.
  std::uint8_t magic[2] = {};
  // The size test makes sure the whole record block lies inside the file, so the tail copied later
  // starts no further than its end.
  const bool game_file = S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) >= status_records_end &&
                         platform::pread_full(in.get(), magic, 2, 0) == 2 && common::read_le16(magic) == package_magic;
  if (!game_file) {
    log_note(data->string(), "ゲームの sys.a ではありません（大きさ " + std::to_string(st.st_size) + "）");
    owner.message_box(not_a_package, "FileError", platform::mb_iconwarning);
    return status_no_file;
  }
  if (owner.message_box(
          "｢うたわれるもの｣ゲームデータの操作を行います\nこの操作はセーブデータの改造ではなく、ゲームデータそのも"
          "のを改変します\nこの操作によりキャラのステータス上昇値が大幅に増加します",
          "ステータス操作", platform::mb_okcancel | platform::mb_iconquestion) != platform::id_ok)
    return status_cancelled;

  // The new bytes take sys.a's place only when all of them are on disk.
  platform::pending_file next(*data,
                              {.mode = static_cast<mode_t>(st.st_mode & 07777), .exact_mode = true, .sync = true});
  if (!next.ok()) return error_box(status_write_failed);
  const std::vector<std::uint8_t> records = leaf_status_records();
  bool read_failed = false;
  // The three writes append, so their order is the layout of the file: bytes before the records,
  // the new records, bytes after. If the source has shrunk since fstat, the last copy reads short
  // and the edit is given up.
  const bool ok =
      copy_span(in.get(), next.fd(), 0, status_records_at, &read_failed) &&
      platform::write_all(next.fd(), records.data(), records.size()) &&
      copy_span(in.get(), next.fd(), status_records_end, static_cast<std::uint64_t>(st.st_size), &read_failed);
  if (!ok) {
    // Dropped before the box opens, so no unfinished copy waits beside sys.a while the user reads
    // it.
    next.discard();
    return error_box(read_failed ? status_read_failed : status_write_failed);
  }
  if (!next.commit()) return error_box(status_write_failed);
  return 0;
}

}  // namespace qm
