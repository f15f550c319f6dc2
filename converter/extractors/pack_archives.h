// Archives whose members pass through a stream cipher or a byte transform and
// may be LZSS-coded: the RepiPack archives (three index layouts) and the
// LostPassage archives. Both read through one pack layer: a stream over the
// archive's bytes (a file's mapping or any span), and a sink that takes one
// member's output, fed by refills that pass the member's data filter with a
// running key carried from one refill to the next.
//
// Every operation reports a pack_status. Readers never read outside the
// archive: an entry or member that does not fit is refused or cut at the end.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "converter/extractors/member_output.h"
#include "converter/toolkit/byte_reader.h"
#include "platform/fd_io.h"
#include "platform/pending_file.h"
#include "platform/ui.h"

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
  std::uint64_t read_size = 0;  // bytes one entry needs (layout 1 reads the next one's offset too)
  std::uint32_t cipher = 0;     // 0 none, 1 word cipher 1, 2 word cipher 2, 3 nibble swap
};

class pack_members_behind;

// One open archive.
struct pack_stream {
  std::optional<file_bytes> file;      // the mapping, when opened from a path
  platform::unique_fd source;          // the same file, for member data (see fetch_pack_bytes)
  int source_fd = -1;                  // source's descriptor while `data` are its bytes; a view's copy
  std::span<const std::uint8_t> data;  // the archive's bytes
  std::uint64_t position = 0;
  pack_layout layout;
  std::uint32_t key = 0;                  // running key, carried from refill to refill
  std::uint64_t data_base = 0;            // LostPassage: where member offsets count from
  pack_members_behind* behind = nullptr;  // when set, members are written on its threads

  std::uint64_t size() const { return data.size(); }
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

// Opens the file (kept as one mapping) and probes its layout: 0, 2 when no layout fits,
// 6 when it does not open or holds fewer than 148 bytes.
pack_status open_pack_stream(const std::filesystem::path& archive, pack_stream& stream);
// The same over bytes in memory (they must outlive the stream).
pack_status open_pack_stream(std::span<const std::uint8_t> bytes, pack_stream& stream);
// True when the stream now stands at `position` (the end itself is a position).
bool seek_pack_stream(pack_stream& stream, std::uint64_t position);
// Reads up to buffer.size() bytes; the count read (0 at the end).
std::size_t read_pack_stream(pack_stream& stream, std::span<std::uint8_t> buffer);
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

// One member's output: a file written under a temporary name, or a block of memory.
struct pack_sink {
  std::optional<platform::pending_file> file;
  std::vector<std::uint8_t>* memory = nullptr;
  std::vector<std::uint8_t> input;  // the refill buffer
  std::size_t fill = 0;
  std::size_t read_index = 0;
  std::uint64_t to_read = 0;  // stored bytes still to be read
  std::uint32_t data_mode = 0;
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

// Fills a member's sink, reading from the stream it is handed.
using pack_fill = std::function<pack_status(pack_stream&, pack_sink&)>;

// Writes one member under the output folder at its stored name: `fill` writes its
// output into the sink, from `raw` stored bytes or LZ input at `data_position`, reading
// through a view of `stream`. Whatever keeps it from being written whole is noted in
// `out`; a member cut by the archive's end keeps what was read or decoded. With
// `stream.behind` set, the member is only handed over once its file is open (0 then).
pack_status write_pack_member(member_output& out, const pack_stream& stream, const pack_listing_record& record,
                              std::uint64_t data_position, bool raw, pack_fill fill);

// Members filled and written by a few threads while the next entries are read. Files
// take their names strictly in member order, so one replaces another as in a single
// loop; what becomes of each is noted in member order, where a single loop would have
// noted it, when settled. Settle before reporting.
class pack_members_behind {
 public:
  // Without threads (none wanted, or none to be had) each member is written when handed over.
  explicit pack_members_behind(unsigned threads = default_threads());
  // Writes what was handed over, then stops.
  ~pack_members_behind();
  pack_members_behind(const pack_members_behind&) = delete;
  pack_members_behind& operator=(const pack_members_behind&) = delete;

  static unsigned default_threads();

  // A member to write, with what to note about it once written.
  struct member {
    std::filesystem::path target;
    pack_stream stream;  // a view of the archive
    pack_sink sink;      // opened on the member's thread
    pack_fill fill;
    std::size_t mark = 0;         // member_output::failure_mark() when handed over
    std::size_t change_mark = 0;  // member_output::change_mark() then
    std::string shown;
    bool cut_noted = false;  // a cut stored member was noted already
    std::uint64_t unpacked = 0;
    // Set by the threads.
    pack_status status = pack_ok;  // of filling the member
    std::uint64_t written = 0;
    bool opened = false;
    bool filled = false;
    bool committed = false;
    int error = 0;  // why it was not written (an errno)
  };
  // Hands over a member, its folders and file not yet made (waits while too many are on
  // their way). Now and then what became of those before it is noted in `out`.
  void post(std::unique_ptr<member> m, member_output& out);
  // Before a member for `target` is handed over: a member file still on its way to a name that is one
  // of target's folders must have it first, as in a single loop (where that member
  // then stands in the way of the folder).
  void before_open(const std::filesystem::path& target);
  // Waits for every member handed over and notes in `out` what became of each: the
  // failures, and the members that replaced one of their name.
  void settle(member_output& out);

 private:
  void work();
  static void fill(member& m);
  // Names the filled members at the head of the line, in order; one thread at a time.
  void name_ready(std::unique_lock<std::mutex>& lock);
  void drain();

  std::size_t limit_;  // members on their way at most
  std::mutex mutex_;
  std::condition_variable ready_, moved_;
  std::deque<member*> queue_;                     // waiting for a thread
  std::deque<member*> line_;                      // handed over and not yet named, in member order
  std::vector<std::unique_ptr<member>> waiting_;  // outcomes to note when settled
  std::multiset<std::filesystem::path> unnamed_;  // targets handed over and not yet named
  bool naming_ = false;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

// The length of the path part of a stored name: just past its last "\", "/" or ":"; the
// trail byte of a CP932 character is never a separator.
std::size_t find_name_start(std::string_view name);

// ---- RepiPack ciphers and transforms -------------------------------------------------

std::uint32_t decipher_repipack_words_1(std::uint32_t key, std::span<std::uint8_t> block);
std::uint32_t decipher_repipack_words_2(std::uint32_t key, std::span<std::uint8_t> block);
std::uint32_t decipher_repipack_block(std::uint32_t cipher, std::span<std::uint8_t> block, std::uint32_t key);
std::uint32_t repipack_start_key(std::uint32_t cipher);
void decipher_repipack_entry(std::uint32_t cipher, std::span<std::uint8_t> entry);
bool probe_repipack_cipher_1(std::span<std::uint8_t> key_block_copy);
bool probe_repipack_cipher_2(std::span<std::uint8_t> key_block_copy);
// 1 or 2, or 4 when neither cipher turns the block's end into ".DAT".
std::uint32_t detect_repipack_cipher(std::span<const std::uint8_t> key_block);
bool ends_with_dat(std::span<const std::uint8_t> four);
void unscramble_rotate_xor(std::span<std::uint8_t> block);
void unscramble_xor(std::span<std::uint8_t> block);
void unscramble_swap_nibbles(std::span<std::uint8_t> block);
std::uint32_t unscramble_pack_block(std::uint32_t cipher, std::span<std::uint8_t> block, std::uint32_t key);
std::uint32_t read_nibble_swapped_le32(std::span<const std::uint8_t> four);
// A member's data filter (the word cipher for data mode 1, the byte transform otherwise)
// from `from` into `to`, which may be the same place; returns the running key.
std::uint32_t filter_pack_bytes(std::uint32_t data_mode, std::uint32_t cipher, std::span<const std::uint8_t> from,
                                std::span<std::uint8_t> to, std::uint32_t key);

// ---- RepiPack reader ----------------------------------------------------------------

// Recognises a layout from the archive's first 148 bytes and its size (an index that does
// not fit the file is not recognised). Fills `layout` when given.
bool probe_pack_layout(std::span<const std::uint8_t> head, std::uint64_t archive_size, pack_layout* layout);

// Reads the entry at `entry_position`; reports the member's data mode and absolute data
// position. 6 when the entry does not lie in the archive; 2 (with the name filled) for a
// layout-1 entry whose next offset lies below its own.
pack_status read_pack_entry(pack_listing_record& record, pack_stream& stream, std::uint32_t* data_mode,
                            std::uint64_t* data_position, std::uint64_t entry_position);

// Every entry of an opened archive, in index order; stops at the first that fails.
pack_status list_pack_entries(pack_stream& stream, std::vector<pack_listing_record>& records);

// Writes one member of a listed entry into `sink` (through the member's filter, copied or
// LZ-decoded): 0, 2 for a data mode other than 1 and 2, 6 when its data end early.
pack_status extract_pack_member(pack_stream& stream, const pack_listing_record& record, std::uint32_t data_mode,
                                std::uint64_t data_position, pack_sink& sink);

// Writes the member of the entry at `entry_position` under the output folder, noting in
// `out` whatever keeps it from being written whole.
pack_status extract_pack_entry(pack_stream& stream, std::uint64_t entry_position, member_output& out);

// The worker of the RepiPack command: 1 when every member was written; 0 when the archive
// does not open, is not recognised, or some member was not written (listed in one box).
int extract_repipack_archive(platform::ui& ui, const std::filesystem::path& input, const std::filesystem::path& output);

// ---- LostPassage reader -------------------------------------------------------------

// One entry after unscrambling.
struct lostpassage_entry {
  std::string name;  // path and name, CP932
  std::uint32_t stored_size = 0;
  std::uint32_t offset = 0;  // from the data base
  std::uint32_t method = 0;
  std::uint32_t unpacked_size = 0;
  std::string date;  // 19 characters
};

// Undoes (and makes) the scrambling of an entry: every byte NOT(its nibbles swapped).
void unscramble_lostpassage_entry(std::span<std::uint8_t> entry);
lostpassage_entry parse_lostpassage_entry(std::span<const std::uint8_t> plain_entry);

// Checks the header (12 at 4, a count, its entries inside the file): 0, 2, or 6 when the
// file does not open or is shorter than a header.
pack_status open_lostpassage_archive(const std::filesystem::path& archive, pack_stream& stream);
pack_status open_lostpassage_archive(std::span<const std::uint8_t> bytes, pack_stream& stream);

pack_status read_lostpassage_entry(std::uint32_t* method, std::uint64_t* data_position, pack_stream& stream,
                                   pack_listing_record& record, std::uint64_t entry_position);

// Writes one member (method 0 copies the unpacked size, 1 decodes LZSS) into `sink`:
// 0, 2 for another method, 6 when its data end early.
pack_status extract_lostpassage_member(pack_stream& stream, const pack_listing_record& record, std::uint32_t method,
                                       std::uint64_t data_position, pack_sink& sink);
pack_status extract_lostpassage_entry(member_output& out, pack_stream& stream, std::uint64_t entry_position);

int extract_lostpassage_sound_archive(platform::ui& ui, const std::filesystem::path& input,
                                      const std::filesystem::path& output);
int extract_lostpassage_image_archive(platform::ui& ui, const std::filesystem::path& input,
                                      const std::filesystem::path& output);

// "YYYY/MM/DD hh:mm:ss" in Japan time as seconds since 1970; 0 for a month outside 1..12.
std::int64_t parse_entry_date(std::string_view text);
// value x 10 + character - '0' over the characters.
std::int64_t parse_decimal(std::string_view characters);
bool is_leap_year(std::int64_t year);

}  // namespace qm
