// Extraction without knowing the archive layout: a package is cut into pieces
// that start where a file signature ("RIFF", the JPEG or PNG signature,
// "HG-2", "JFIF") is found, each piece written to a numbered file.
#pragma once

#include "converter/toolkit/byte_reader.h"
#include "converter/toolkit/command_args.h"
#include "converter/toolkit/range_copy.h"
#include "platform/ui.h"

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

inline constexpr std::string_view riff_signature = "RIFF";
inline constexpr std::string_view jpeg_signature = "\xFF\xD8\xFF\xE0";
inline constexpr std::string_view png_signature = "\x89PNG";
inline constexpr std::string_view hg2_signature = "HG-2";
inline constexpr std::string_view jfif_signature = "JFIF";

inline constexpr std::size_t carve_block_size = 1024;

// The result of a carver called once per command when the input holds nothing
// it looks for: its command says so and the run does not succeed.
inline constexpr int carve_nothing_found = 2;

// A carver's input, read in windows through its descriptor and never mapped: a file
// that another program cuts short during the run ends the scan or the piece with a
// failure that names it, instead of a fault.
class carved_input {
 public:
  explicit carved_input(std::shared_ptr<range_source> source) : source_(std::move(source)) {}
  std::uint64_t size() const { return source_->size(); }
  int descriptor() const { return source_->descriptor(); }
  // [at, at + n) into `into`; false when the file ends first.
  bool read(std::uint64_t at, std::size_t n, std::vector<std::uint8_t>& into) const {
    into.resize(n);
    return source_->read(at, into);
  }

 private:
  std::shared_ptr<range_source> source_;
};
// A carver's input; nullopt when it cannot be read, with the run told why.
std::optional<carved_input> open_carved_input(const std::filesystem::path& input);
// Tells the run that `input` ended before its size when it was opened.
void note_carved_input_cut(const std::filesystem::path& input);
// The bytes a carver reads at a time.
inline constexpr std::size_t carve_window = std::size_t{1} << 20;
inline constexpr std::size_t jfif_block_size = 512;

// The data is taken in blocks of `block_size` bytes from its start; in each
// block only the first position where `signature` starts counts. A signature
// is tested only where all its bytes exist, also when it runs on into the next
// block. Returns the hit positions in order.
std::vector<std::uint64_t> find_block_hits(std::span<const std::uint8_t> data, std::string_view signature,
                                           std::size_t block_size = carve_block_size);
// The same over the whole input, a window at a time; nullopt when it ends early.
std::optional<std::vector<std::uint64_t>> find_block_hits(const carved_input& input, std::string_view signature,
                                                          std::size_t block_size = carve_block_size);

// The single-byte keys k (0 to 254) for which `signature` XOR k occurs
// somewhere in the data, found in one pass.
std::bitset<256> keys_with_hits(std::span<const std::uint8_t> data, std::string_view signature);
// The same over the whole input, a window at a time; nullopt when it ends early.
std::optional<std::bitset<256>> keys_with_hits(const carved_input& input, std::string_view signature);

// A piece of the input: [start, end).
struct carved_piece {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};
// Pieces that start at each hit (moved by `start_offset`, clamped at 0) and end
// where the next one starts; the last ends at `size`.
std::vector<carved_piece> pieces_from_hits(const std::vector<std::uint64_t>& hits, std::uint64_t size,
                                           std::int64_t start_offset = 0);

// "<folder>/<input's base name>_<index, 5 digits or more><extension>".
std::filesystem::path piece_name(const std::filesystem::path& folder, const std::filesystem::path& input,
                                 std::size_t index, std::string_view extension);

// Numbered piece names as piece_name gives them, each fitted to a directory
// entry; the ones shortened are listed in the run's notes once written.
class piece_names {
 public:
  piece_names(std::filesystem::path folder, std::filesystem::path input, std::string_view extension)
      : folder_(std::move(folder)), input_(std::move(input)), extension_(extension) {}
  std::filesystem::path operator()(std::size_t index) const;
  // Notes the written piece `path` when its name had to be shortened.
  void note_written(std::size_t index, const std::filesystem::path& path) const;

 private:
  std::filesystem::path folder_, input_;
  std::string extension_;
};

// The general carvers. 1 when done, carve_nothing_found when there was no
// signature; 0 when the input cannot be read or a piece could not be written.
int carve_riff_pieces(platform::ui& ui, const command_args& args);
int carve_magic_pieces(platform::ui& ui, const command_args& args, std::string_view signature,
                       std::string_view extension);

// The automatic analysis with one trial key (the args' key): the data is taken XORed with
// the key, and each piece is written deciphered (key 0 writes what
// carve_magic_pieces writes). 1 only when at least one piece was found and
// written. Called with keys 0, 1, 2, ... on one input, it finds the keys that
// have hits in one pass on its first call and answers the others from that.
int carve_keyed_magic_pieces(platform::ui& ui, const command_args& args, std::string_view signature,
                             std::string_view extension);

// 結い橋: voices and sounds cut at "RIFF", images at "HG-2" into folders of a
// hundred. Both show their information box first. 1 when done, carve_nothing_found
// when there was no signature, 0 after a failure.
int carve_cspack2_waves(platform::ui& ui, const command_args& args);
int carve_cspack2_hg2_images(platform::ui& ui, const command_args& args);
// "%d～%d" for the hundred that holds `index`, e.g. "100～200" for 100 to 199.
std::string cspack2_group_folder(std::size_t index);

// 鈴がうたう日: the bitmaps stored back to back at the start, then the JPEG
// images; small pieces this run wrote are removed again. 1 when done,
// carve_nothing_found when no file was left, 0 when the input does not open or
// a piece could not be written.
int extract_tactics_archive(platform::ui& ui, const command_args& args, std::string_view prefix);
// JPEG images found by their "JFIF" text, each taken to start 6 bytes before
// it. 1 when done.
int carve_jfif_images(const std::filesystem::path& input, const std::filesystem::path& output, std::string_view prefix);

// The sizes of the bitmaps met walking the data from its start in 2-byte
// steps ("BM" and a 32-bit size, skipped whole). The walk stops at the end of
// the data and at the first size that cannot be a bitmap there.
std::vector<std::uint32_t> walk_tactics_bitmaps(std::span<const std::uint8_t> data);
// The same over the whole input; nullopt when it ends early.
std::optional<std::vector<std::uint32_t>> walk_tactics_bitmaps(const carved_input& input);

}  // namespace qm
