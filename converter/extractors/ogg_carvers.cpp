#include "converter/extractors/ogg_carvers.h"

#include "converter/extractors/signature_carvers.h"
#include "converter/media/ogg_vorbis.h"
#include "converter/toolkit/byte_reader.h"
#include "converter/toolkit/log_line.h"
#include "converter/toolkit/paths.h"
#include "converter/toolkit/run_outcome.h"
#include "converter/toolkit/staged_output.h"
#include "converter/toolkit/system_texts.h"
#include "platform/fd_io.h"
#include "platform/files.h"
#include "platform/output_root.h"
#include "platform/text.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

namespace qm {

namespace fs = std::filesystem;

namespace {

constexpr int shift_count = 2 * ogg_max_shift + 1;

// The boundary shift and its direction, carried from piece to piece.
struct shift_state {
  int k = 0;
  bool down = true;

  // Down: k decreases and turns up on reaching the lowest shift; up: the mirror image.
  void step() {
    if (down) {
      --k;
      if (k <= -ogg_max_shift) {
        k = -ogg_max_shift;
        down = false;
      }
    } else {
      ++k;
      if (k >= ogg_max_shift) {
        k = ogg_max_shift;
        down = true;
      }
    }
  }
};

// A temporary file of our own beside the outputs, removed at the end (and by a
// signal that ends the run). It is created through the output door and kept
// open, so each piece rewrites it in place.
class piece_file {
 public:
  explicit piece_file(const fs::path& first_output) {
    const std::string base = first_output.filename().native() + "_";
    // Never take over a file that is already there.
    for (int n = 0; n < 1000 && path_.empty(); ++n) {
      fs::path p = first_output.parent_path() /
                   platform::fitted_file_name(base + (n == 0 ? std::string() : std::to_string(n)) + ".dta");
      std::error_code ec;
      fd_ = platform::create_output_part_file(p, O_RDWR, 0600, mark_, ec);
      if (fd_) {
        path_ = std::move(p);
      } else {
        error_ = ec.value();
        if (error_ != EEXIST) break;
      }
    }
  }
  ~piece_file() {
    if (!path_.empty()) {
      fd_.reset();
      std::error_code ec;
      platform::remove_output_file(path_, ec);
      mark_.clear();
    }
  }
  piece_file(const piece_file&) = delete;
  piece_file& operator=(const piece_file&) = delete;

  bool ready() const { return !path_.empty(); }
  const fs::path& path() const { return path_; }
  // The errno of the last failure.
  int error() const { return error_; }

  enum class written { ok, input_cut, failed };
  // The input's [start, end) as the piece, a window at a time: the input is read, never
  // mapped, so that one cut short during the run is told instead of faulting.
  written write(const carved_input& in, std::uint64_t start, std::uint64_t end) {
    if (::ftruncate(fd_.get(), 0) != 0 || ::lseek(fd_.get(), 0, SEEK_SET) != 0) {
      error_ = errno;
      return written::failed;
    }
    for (std::uint64_t at = start; at < end;) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(end - at, std::size_t{1} << 20));
      if (!in.read(at, n, window_)) return written::input_cut;
      if (!platform::write_all(fd_.get(), window_.data(), n)) {
        error_ = errno;
        return written::failed;
      }
      at += n;
    }
    return written::ok;
  }

 private:
  fs::path path_;
  platform::part_file_mark mark_;
  platform::unique_fd fd_;
  int error_ = 0;
  std::vector<std::uint8_t> window_;
};

int default_decode(const fs::path& piece, const fs::path& wave, int channels) {
  return convert_ogg_to_wav_quiet(written_input(piece), wave, channels, delete_input::no);
}

}  // namespace

int carve_ogg_pieces(const fs::path& input, const fs::path& output, std::string_view search, std::string_view extension,
                     int back_off, const ogg_carve_options& options) {
  auto file = open_carved_input(input);
  if (!file) return 0;
  const std::uint64_t size = file->size();
  const auto found = find_block_hits(*file, search);
  if (!found) {
    note_carved_input_cut(input);
    return 0;
  }
  const std::vector<std::uint64_t>& hits = *found;
  if (hits.empty()) return 1;

  // Nominal bounds, before any shift: a stream starts `back_off` bytes before its
  // hit. Retrying variants end a piece where the next one starts; the single
  // attempt ends it at the next hit itself.
  struct bounds {
    std::int64_t start, end;
  };
  std::vector<bounds> pieces(hits.size());
  for (std::size_t i = 0; i < hits.size(); ++i) {
    pieces[i].start = static_cast<std::int64_t>(hits[i]) - back_off;
    if (i + 1 == hits.size())
      pieces[i].end = static_cast<std::int64_t>(size);
    else if (options.retry)
      pieces[i].end = static_cast<std::int64_t>(hits[i + 1]) - back_off;
    else
      pieces[i].end = static_cast<std::int64_t>(hits[i + 1]);  // the decoder stops at the next stream's start
  }

  ensure_folder(output);
  const piece_names names(output, input, extension);
  piece_file temp(piece_name(output, input, 0, extension));
  if (!temp.ready()) {
    // No piece can be tried: each stream found is named, with the folder's reason.
    log_note(output.string(), "作業用のファイルを作れません（" + text_reason(temp.error()) + "）");
    if (failed_for_picked_folder(temp.error())) return 0;
    for (std::size_t i = 0; i < pieces.size(); ++i)
      record_failure(names(i).filename().string() + ": 書き出せません（" + text_reason(temp.error()) + "）");
    return 0;
  }
  const auto& decode = options.decode ? options.decode : default_decode;

  shift_state shift;
  bool all_written = true;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const fs::path wave = names(i);
    std::array<bool, shift_count> tried{};
    bool decoded = false;
    // A piece that could not be written is named once (the run has recorded why)
    // and given up: no other start would help. The pieces after it are still tried.
    bool given_up = false;
    for (int attempts = 0; attempts < shift_count && !decoded && !given_up; ++attempts) {
      if (attempts > 0) {
        // Each shift at most once per piece.
        do shift.step();
        while (tried[shift.k + ogg_max_shift]);
      }
      const int k = options.retry ? shift.k : 0;
      tried[shift.k + ogg_max_shift] = true;

      ogg_piece_attempt a;
      a.piece = i;
      a.shift = k;
      // A shifted start before the input's first byte is taken from byte 0.
      const std::int64_t s = pieces[i].start + k;
      // The last piece ends with the input whatever the shift: a shift would drop its last bytes.
      const std::int64_t e = i + 1 == pieces.size() ? pieces[i].end : pieces[i].end + k;
      a.start = static_cast<std::uint64_t>(std::clamp<std::int64_t>(s, 0, static_cast<std::int64_t>(size)));
      a.end = static_cast<std::uint64_t>(std::clamp<std::int64_t>(e, 0, static_cast<std::int64_t>(size)));
      if (a.end > a.start) {
        // A piece that could not be written is a failure of the run, not a piece that does not decode.
        const piece_file::written w = temp.write(*file, a.start, a.end);
        if (w != piece_file::written::ok) {
          record_failure(wave.filename().string() + ": " +
                         (w == piece_file::written::input_cut ? std::string(text_archive_cut)
                                                              : "書き出せません（" + text_reason(temp.error()) + "）"));
          given_up = true;
          break;
        }
        const std::size_t failures = recorded_failures();
        a.decoded = decode(temp.path(), wave, options.channels) == 1;
        given_up = recorded_failures() != failures && !a.decoded;
      }
      decoded = a.decoded;
      if (options.on_attempt) options.on_attempt(a);
      if (!options.retry) break;
    }
    if (decoded) names.note_written(i, wave);
    all_written = all_written && !given_up;
  }
  return all_written ? 1 : 0;
}

namespace {

// The commands' carvings: carve_nothing_found when no piece became a WAVE file.
int carve_for_command(const fs::path& input, const fs::path& output, std::string_view search,
                      std::string_view extension, int back_off, ogg_carve_options o) {
  bool any = false;
  o.on_attempt = [&any](const ogg_piece_attempt& a) { any = any || a.decoded; };
  const int r = carve_ogg_pieces(input, output, search, extension, back_off, o);
  return r == 1 && !any ? carve_nothing_found : r;
}

ogg_carve_options voice_options() {
  ogg_carve_options o;
  o.retry = false;
  o.channels = 1;
  return o;
}

ogg_carve_options retrying_options(int channels) {
  ogg_carve_options o;
  o.channels = channels;
  return o;
}

}  // namespace

int carve_ogg_voice_pieces(const fs::path& input, const fs::path& output, std::string_view search,
                           std::string_view extension, int back_off) {
  return carve_ogg_pieces(input, output, search, extension, back_off, voice_options());
}

int carve_ogg_music_pieces(const fs::path& input, const fs::path& output, std::string_view search,
                           std::string_view extension, int back_off) {
  return carve_ogg_pieces(input, output, search, extension, back_off, retrying_options(2));
}

int carve_ogg_pieces_stereo(platform::ui&, const command_args& args, std::string_view search,
                            std::string_view extension, int back_off) {
  return carve_for_command(args.input, args.output, search, extension, back_off, retrying_options(2));
}

int carve_ogg_pieces_mono(platform::ui&, const command_args& args, std::string_view search, std::string_view extension,
                          int back_off) {
  return carve_for_command(args.input, args.output, search, extension, back_off, retrying_options(1));
}

int carve_magicaltail_voice(const fs::path& input, const fs::path& output) {
  return carve_for_command(input, output, ogg_vendor_text, ".wav", ogg_vendor_back_off, voice_options());
}

int carve_magicaltail_music(const fs::path& input, const fs::path& output) {
  return carve_for_command(input, output, ogg_vendor_text, ".wav", ogg_vendor_back_off, retrying_options(2));
}

namespace {

constexpr std::string_view magicaltail_caption = "まじかる☆ている";

bool magicaltail_input_ok(const fs::path& input, platform::ui& ui) {
  if (platform::file_exists(input)) return true;
  ui.message_box("データファイルの指定が正しくありません", magicaltail_caption, platform::mb_iconwarning);
  return false;
}

bool equal_nocase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

int extract_magicaltail_voice(platform::ui& ui, const command_args& args) {
  if (!magicaltail_input_ok(args.input, ui)) return 0;
  return carve_magicaltail_voice(args.input, args.output);
}

int extract_magicaltail_bgm(platform::ui& ui, const command_args& args) {
  if (!magicaltail_input_ok(args.input, ui)) return 0;
  // Nothing carved: no piece to give a song title.
  if (const int r = carve_magicaltail_music(args.input, args.output); r != 1) return r;
  if (ui.message_box("ファイル名を曲名に変換しますか？", magicaltail_caption, platform::mb_yesno) == platform::id_yes)
    rename_magicaltail_songs(args.output);
  return 1;
}

int rename_magicaltail_songs(const fs::path& folder) {
  const auto entries = platform::list_folder(folder, "STR_*.wav");
  int renamed = 0;
  for (std::size_t i = 0; i < std::size(magicaltail_song_titles); ++i) {
    const std::string carved = "STR_" + numbered(i, 5) + ".wav";
    auto it = std::find_if(entries.begin(), entries.end(), [&](const fs::path& p) {
      std::error_code ec;
      return equal_nocase(p.filename().native(), carved) && fs::is_regular_file(p, ec);
    });
    if (it == entries.end()) continue;
    std::error_code ec;
    if (platform::move_no_replace(*it, folder / (std::string(magicaltail_song_titles[i]) + ".wav"), ec)) ++renamed;
  }
  return renamed;
}

}  // namespace qm
