// The pack layer under the RepiPack and LostPassage archives: a stream over an
// archive's bytes (a file's mapping or any span), a sink that takes one
// member's output, fed by refills that pass the member's data filter with a
// running key carried from one refill to the next, the stored and LZSS member
// decoders, and the member writer that fills members ahead on a few threads
// and names them in member order. Each family brings its layout probe, its
// entry reader and its filter; nothing here knows their layouts.
//
// Every operation reports a pack_status. Readers never read outside the
// archive: an entry or member that does not fit is refused or cut at the end.
#pragma once

#include "common/ordered_ahead.h"
#include "converter/extractors/member_output.h"
#include "converter/toolkit/byte_reader.h"
#include "platform/fd_io.h"
#include "platform/pending_file.h"
#include "platform/ui.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

enum pack_status : int {
  pack_ok = 0,
  pack_unrecognised = 2,  // layout or data mode not known, or an entry that cannot be sized
  pack_no_memory = 4,
  pack_io_error = 6,  // cannot open, seek, read (the data ended), create or write
};

// Where the index lies and how its entries and members are read.
struct pack_layout {
  std::uint64_t count = 0;
  std::uint64_t first = 0;      // position of the first entry
  std::uint64_t step = 0;       // bytes from one entry to the next
  std::uint64_t read_size = 0;  // bytes one entry needs (RepiPack layout 1 reads the next one's offset too)
  std::uint32_t cipher = 0;     // the family's: RepiPack 0 none, 1 word cipher 1, 2 word cipher 2, 3 nibble swap
};

// One open archive.
struct pack_stream {
  std::optional<file_bytes> file;      // the mapping, when opened from a path, until the index is read out
  platform::unique_fd source;          // the same file, for member data (see read_pack_bytes_at)
  int source_fd = -1;                  // source's descriptor while `data` are its bytes; a view's copy
  std::span<const std::uint8_t> data;  // the archive's bytes; of a file, its head up to the index's end
  std::vector<std::uint8_t> head;      // of a file: its bytes up to the end of the index, read out at open
  std::uint64_t file_size = 0;         // of a file: its size when opened (`data` hold only its head)
  std::uint64_t position = 0;
  pack_layout layout;
  std::uint32_t key = 0;        // running key, carried from refill to refill
  std::uint64_t data_base = 0;  // LostPassage: where member offsets count from

  std::uint64_t size() const { return source_fd >= 0 ? file_size : data.size(); }
};

// One index entry as the readers report it.
struct pack_listing_record {
  std::string method;  // "raw", "lz77" or "unknown"
  std::uint64_t entry_position = 0;
  std::uint64_t stored_size = 0;
  std::uint64_t unpacked_size = 0;
  std::int64_t date = 0;  // seconds since 1970 (LostPassage only)
  std::string path;       // the stored name up to its last separator (CP932)
  std::string name;       // the rest

  std::string stored_name() const { return path + name; }
};

// ---- Stream -------------------------------------------------------------------------

// A family's look at an archive's bytes: sets the stream's layout (and data base and
// position where the family has them) and says 0, 2 when no layout of the family fits,
// or 6 when the bytes are too short for its header.
using pack_probe = pack_status (*)(std::span<const std::uint8_t> bytes, pack_stream& stream);

// Opens the file and lets `probe` read its layout: the probe's status, or 6 when the
// file does not open. Its head up to the end of the index is then read out into memory and
// member data are read from the file: another program that cuts the file short during
// the run makes its members come up short, never a fault.
pack_status open_pack_stream(const std::filesystem::path& archive, pack_stream& stream, pack_probe probe);
// The same over bytes in memory (they must outlive the stream).
pack_status open_pack_stream(std::span<const std::uint8_t> bytes, pack_stream& stream, pack_probe probe);
// True when the stream now stands at `position` (the end itself is a position).
bool seek_pack_stream(pack_stream& stream, std::uint64_t position);
// Reads up to buffer.size() bytes; the count read (0 at the end).
std::size_t read_pack_stream(pack_stream& stream, std::span<std::uint8_t> buffer);
// Member bytes [at, at + n) into `to`, read from the file (never through its mapping) when
// the stream has one: the count there was, short where the archive ends.
std::size_t read_pack_bytes_at(const pack_stream& stream, std::uint64_t at, std::uint8_t* to, std::size_t n);
void close_pack_stream(pack_stream& stream);
// Another cursor over the same bytes (layout, data base and descriptor too), for reading
// a member on another thread; it owns nothing and must not outlive `stream`.
pack_stream view_of(const pack_stream& stream);

// ---- Sink ---------------------------------------------------------------------------

// Refills are multiples of 4 (the word ciphers work in whole words) but the last.
inline constexpr std::size_t pack_refill_bytes = 1 << 16;
inline constexpr std::size_t pack_output_block = 1 << 16;
// Stored members go to files in larger blocks: each one is a read and a write call.
inline constexpr std::size_t pack_copy_block = 1 << 20;

// A member's data filter, from `from` into `to` (which may be the same place): the family
// picks it by the member's data mode and the archive's cipher; returns the running key.
using pack_filter = std::uint32_t (*)(std::uint32_t data_mode, std::uint32_t cipher, std::span<const std::uint8_t> from,
                                      std::span<std::uint8_t> to, std::uint32_t key);

// One member's output: a file written under a temporary name, or a block of memory.
struct pack_sink {
  std::optional<platform::pending_file> file;
  std::vector<std::uint8_t>* memory = nullptr;
  std::vector<std::uint8_t> input;  // the refill buffer
  std::size_t fill = 0;
  std::size_t read_index = 0;
  std::uint64_t to_read = 0;  // stored bytes still to be read
  std::uint32_t data_mode = 0;
  pack_filter filter = nullptr;      // none: the stored bytes are the member's
  std::vector<std::uint8_t> window;  // output not yet written
  std::uint64_t written = 0;         // bytes handed to the file or memory
  bool write_failed = false;
  int error = 0;  // why the file could not be made, written or named (an errno)
};

// Creates the folders of `target` and a temporary file beside it: 0, or 6 (with `error` set).
pack_status open_pack_sink(const std::filesystem::path& target, pack_sink& sink);
// A sink that appends to `memory`.
void open_pack_sink(std::vector<std::uint8_t>& memory, pack_sink& sink);
pack_status write_pack_sink(pack_sink& sink, std::span<const std::uint8_t> bytes);
void reset_lz_state(pack_sink& sink, std::uint64_t stored_size);
// The member's next input byte; false when its stored bytes are used up or the archive
// ends (a refill that reads nothing).
bool read_pack_input_byte(pack_stream& stream, pack_sink& sink, std::uint8_t& byte);
void put_sink_byte(pack_sink& sink, std::uint8_t byte);
pack_status flush_pack_sink(pack_sink& sink);
// Flushes and gives the file its name: 0, or 6 (the temporary is removed, `error` says why).
pack_status commit_pack_sink(pack_sink& sink);
// Drops what was written (a file sink's temporary is removed) and what went wrong.
void free_pack_sink(pack_sink& sink);

// From the stream's position: decodes an LZSS member (window re-based to 0, 18 added to
// stored positions) until `unpacked` bytes are out. 6 when its stored bytes or the archive
// end first (what was decoded stays in the sink) or a write fails.
pack_status decode_lz77_member(pack_stream& stream, pack_sink& sink, std::uint64_t stored, std::uint64_t unpacked);
// From the stream's position: copies `size` stored bytes through the member's filter.
// 6 when the archive ends first (what was read stays in the sink) or a write fails.
pack_status copy_stored_member(pack_stream& stream, pack_sink& sink, std::uint64_t size);

// ---- Members ------------------------------------------------------------------------

// Fills a member's sink, reading from the stream it is handed.
using pack_fill = std::function<pack_status(pack_stream&, pack_sink&)>;

// A member to write, as a family's reader finds it in an index entry.
struct pack_member {
  pack_listing_record record;  // stored_size: for a stored member, the bytes it copies
  std::uint64_t data_position = 0;
  bool raw = false;  // stored bytes (fitted to the archive), else LZ input that only has to start inside it
  pack_fill fill;    // writes the member's output into a sink
};

// Reads the entry at `entry_position` as a member to write: 0, or what keeps it from being
// written, noted in `out` when there is one (the member writer reads each entry twice:
// once to plan, then in its turn).
using pack_entry_reader = pack_status (*)(pack_stream& stream, std::uint64_t entry_position, pack_member& member,
                                          member_output* out);

// Writes the member of every entry of the stream's index under the output folder, noting
// in `out` whatever keeps one from being written whole (a member cut by the archive's end
// keeps what was read or decoded). Members whose writing cannot meet another's are filled
// ahead by `threads` threads; every file takes its name in member order, and what becomes
// of each is noted in member order: as from a single loop, with any number of threads.
void write_pack_members(member_output& out, const pack_stream& stream, pack_entry_reader read,
                        unsigned threads = common::ahead_threads(4));

// What a family brings to the worker that both families share.
struct pack_family {
  pack_probe probe;
  // Whether bytes the probe refused still begin with a head of the family: its table
  // then runs past the file, a damaged index rather than another format.
  bool (*names_table)(std::span<const std::uint8_t> bytes);
  pack_entry_reader read;
  std::string_view table_cut;     // logged for a damaged index
  std::string_view unrecognised;  // logged for bytes of no layout of the family
};

// The worker of a family's commands: 1 when every member was written; 0 when the archive
// does not open, is not recognised (a damaged index shows its box), or some member was
// not written (listed in one box).
int extract_pack_archive(platform::ui& ui, const std::filesystem::path& input, const std::filesystem::path& output,
                         const pack_family& family);

// The length of the path part of a stored name: just past its last "\", "/" or ":"; the
// trail byte of a CP932 character is never a separator.
std::size_t find_name_start(std::string_view name);

}  // namespace qm
