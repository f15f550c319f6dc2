// 猫猫ソフト's archives: a big-endian index of NUL-ended member paths whose
// members are copied out with their folders; for みずいろ's voices the members
// are ".nbz" files (4 head bytes, then a bzip2 stream of a WAVE file), each
// decoded to a ".wav" beside it once the archive is out.
#pragma once

#include "converter/extractors/member_output.h"
#include "converter/toolkit/byte_reader.h"
#include "converter/toolkit/command_args.h"
#include "platform/pending_file.h"
#include "platform/ui.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qm {

// ---- Reader -------------------------------------------------------------------------

// The members the index names: start = data base + offset, end = start + size
// (64-bit, unchecked). Throws format_error when a path, an offset or a size
// runs past the end of the file.
std::vector<indexed_member> read_nekoneko_entries(byte_reader r);

// ---- Workers ------------------------------------------------------------------------

// What one extraction did: its problems, the folders of the members (each once,
// in the order met) and the files it wrote.
struct nekoneko_run {
  std::optional<member_output> out;
  std::vector<std::filesystem::path> folders;
  std::set<std::filesystem::path> written;
  bool failed = false;  // a member was refused, cut or not written
};

// Extracts the archive into `output`, printing its progress. False after the
// box for a missing archive or a damaged index (nothing written then).
bool read_nekoneko_index(platform::ui& ui, const std::filesystem::path& output, const std::filesystem::path& archive,
                         nekoneko_run& run);

// True when every member was written.
bool extract_nekoneko_archive(platform::ui& ui, const command_args& args);
// The same, then every ".nbz" member becomes a ".wav" beside it. True when all was.
bool extract_nekoneko_voice(platform::ui& ui, const command_args& args);

// Decodes the ".nbz" files of `folder` that are in `extracted` (by their real
// names; others stay untouched), deleting each once its ".wav" is complete; one
// that does not decode stays and is noted. False when `folder` is not a folder.
bool decode_nbz_folder(const std::filesystem::path& folder, const std::set<std::filesystem::path>& extracted,
                       member_output& out, bool& failed);

// The WAVE inside one ".nbz" into `wav`, through a temporary file beside it
// that takes the name only when the stream was whole. The ".nbz" is left alone.
bool decode_nbz_file(const std::filesystem::path& nbz, const std::filesystem::path& wav);
// The same up to the name: the complete WAVE in its temporary file, to be committed;
// null when the stream was not whole (nothing is left then). `why` (when given) gets
// the reason in words when it was the WAVE that could not be written, or memory that
// ran short; it stays empty for a stream that is damaged or cut.
std::unique_ptr<platform::pending_file> decode_nbz_pending(const std::filesystem::path& nbz,
                                                           const std::filesystem::path& wav,
                                                           std::string* why = nullptr);

// Decodes the bzip2 stream of `input` (which it closes) into `output_fd`, in
// 65,536-byte steps. True only when the stream ended with its end marker and
// CRC, its close succeeded and every write did; `why` as decode_nbz_pending's.
bool bunzip_file_to_file(std::FILE* input, int output_fd, std::string* why = nullptr);

}  // namespace qm
