// What every index-table extractor does around its copies: turn an archive's
// member name into an output path, fit a member's byte range to the archive,
// and tell the user once, at the end, about the members it could not write in
// full.
#pragma once

#include "common/ordered_ahead.h"
#include "converter/toolkit/byte_reader.h"
#include "converter/toolkit/paths.h"
#include "converter/toolkit/range_copy.h"
#include "converter/toolkit/staged_output.h"
#include "converter/toolkit/system_texts.h"
#include "platform/pending_file.h"
#include "platform/ui.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// One member of an archive as its index gives it: the stored name (CP932) and
// the byte range [start, end) in the archive, unchecked.
struct indexed_member {
  std::string name;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

// A range the copiers can take: inside the archive and within 32-bit positions.
struct member_range {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

class member_output {
 public:
  member_output(std::filesystem::path folder, std::uint64_t archive_size)
      : folder_(std::move(folder)), archive_size_(archive_size) {}
  // Failures never reported are handed to the run, so they still end it.
  ~member_output();
  member_output(const member_output&) = delete;
  member_output& operator=(const member_output&) = delete;

  const std::filesystem::path& folder() const { return folder_; }
  std::uint64_t archive_size() const { return archive_size_; }

  // The path of a member named by the archive, under the output folder; a
  // refused name is noted and gives nullopt. A name too long for the file
  // system is shortened and that is noted as a change.
  std::optional<std::filesystem::path> path_for(std::string_view cp932_name);

  // A file named here rather than by the archive (UTF-8, one component) under the
  // output folder; a name too long for the file system is shortened and noted.
  std::filesystem::path file_for(const std::string& name);

  // The part of [start, end) that the archive holds. A member that runs past
  // the end is cut there and noted; one that starts at or past the end, or
  // whose end lies before its start, is noted and gives nullopt.
  std::optional<member_range> range_for(std::string_view shown_name, std::uint64_t start, std::uint64_t end);

  // Notes a copier status other than success.
  void check_copy(std::string_view shown_name, int status);
  // Notes a failure: the member was not written, or not in full.
  void note(std::string_view shown_name, std::string_view what);
  // A place among the failures for one learnt later (from a write still under
  // way on another thread): note_at() puts it where note() would have put it
  // then. Marks must be noted in the order they were taken.
  std::size_t failure_mark() const { return problems_.size() - placed_late_; }
  void note_at(std::size_t mark, std::string_view shown_name, std::string_view what);
  // Notes a member written in another form than usual (a changed name, kept as
  // stored): it counts as written.
  void note_changed(std::string_view shown_name, std::string_view what);
  // The same for a change learnt later, put where note_changed() would have put it
  // when the mark was taken; marks must be noted in the order they were taken.
  std::size_t change_mark() const { return changes_.size() - changes_placed_late_; }
  void note_changed_at(std::size_t mark, std::string_view shown_name, std::string_view what);
  // Notes a member that could not be written: `error` is the errno that says why.
  void note_unwritten(std::string_view shown_name, int error);
  // Notes an index table that ends inside an entry: `have` of its `entry_size` bytes are there.
  void note_table_cut(std::string_view archive_name, std::size_t have, std::size_t entry_size);

  // Tells that member `shown_name` now stands written at `target`. A member written
  // there earlier in the run has been replaced by it, and that is noted (under the
  // earlier member's name) as a change. The member writers below tell it themselves.
  void wrote(std::string_view shown_name, const std::filesystem::path& target);
  // The same for a write settled later, noted in the member's place (change_mark()).
  void wrote_at(std::size_t change_mark, std::string_view shown_name, const std::filesystem::path& target);
  // True when the run has written a file at `target` (which it replaces without asking).
  bool wrote_here(const std::filesystem::path& target) const { return written_.contains(target); }

  // What a conversion of a member's file came to.
  enum class conversion { done, failed, replaced, unread };
  // Converts the file the run wrote for a member at `source` into `target`: `convert`
  // reads `source` as it is handed to it, open (through the output door: from the folder
  // it was written in, never through a link), writes target (told whether it replaces a
  // file of this run, which it does without asking) and says whether it did. A source
  // that no longer opens so (gone, or a link now) is not converted: the member is noted
  // as failed with the reason (unread). The conversion stands in its member's place: a
  // file a later member wrote at `target` stays, and the conversion is noted as
  // replaced by it. The converted file counts as written under "member → file" and
  // replaces as a member does. With `remove_source` the member's file goes once
  // converted, and only then. A source the run did not write is not converted (failed),
  // nor one a conversion's file has taken since (replaced: that was noted then).
  conversion convert_written(const std::filesystem::path& source, const std::filesystem::path& target,
                             const std::function<bool(conversion_input source, bool replacing_own)>& convert,
                             bool remove_source);

  bool has_problems() const { return !problems_.empty(); }
  const std::vector<std::string>& problems() const { return problems_; }
  const std::vector<std::string>& changes() const { return changes_; }

  // One box: the failures under one heading, the changes under another;
  // nothing when all went as usual. The failures end the run as failed.
  void report(platform::ui& ui, std::string_view caption);

 private:
  std::filesystem::path folder_;
  std::uint64_t archive_size_;
  std::vector<std::string> problems_;
  std::vector<std::string> changes_;
  std::size_t placed_late_ = 0;          // failures put in by note_at()
  std::size_t changes_placed_late_ = 0;  // changes put in by note_changed_at()
  struct written_file {
    std::string name;     // the member (or conversion) written there last
    std::uint64_t place;  // its member's place in the run's writes
    bool converted;       // written by a conversion, not as a member
  };
  std::map<std::filesystem::path, written_file> written_;
  std::uint64_t writes_ = 0;  // member writes so far
  void wrote_in_place(std::string_view shown_name, const std::filesystem::path& target,
                      std::optional<std::size_t> change_mark);
  bool reported_ = false;
};

// Test hook: runs on the run's own thread each time a member (or a converted file) stands
// written, with the count so far since the hook was set; a test changes the world there
// at a known point of a run (cuts the archive short).
using written_hook_fn = std::function<void(std::size_t count)>;
void set_written_hook(written_hook_fn hook);
// Tells the hook that one more file stands written: member_output::wrote does, and so do
// the converters that write without a member_output.
void tell_written();

// The copier that writes the members of one archive.
enum class member_copier {
  file_range,    // copy_file_range, creating the file
  new_file,      // copy_range_to_new_file
  load_binary5,  // LoadBinary5 at full speed, creating the file (an empty member: an empty file)
};

// Copies one member into `target`, noting a failure. True when the file was written.
bool copy_member(member_output& out, std::string_view shown_name, const std::filesystem::path& input,
                 const std::filesystem::path& target, member_range range, member_copier how);

// Copies one member into `target` behind `head` (the bytes it stores in their
// place), noting a failure. True when the file was written.
bool copy_member_after_head(member_output& out, std::string_view shown_name, const std::filesystem::path& input,
                            const std::filesystem::path& target, member_range range,
                            std::span<const std::uint8_t> head);

// Thrown by a member writer's body for a member that cannot be written as it is
// being made, with the reason in words.
struct member_refused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Writes `head` and then `body` into `target` (created anew; complete or not at
// all), noting a failure. For members that are rebuilt or unpacked in memory.
bool write_member_bytes(member_output& out, std::string_view shown_name, const std::filesystem::path& target,
                        std::span<const std::uint8_t> head, std::span<const std::uint8_t> body);
// Writes a member made here rather than copied (a decoded picture, a header before the
// stored bytes) into `target` through a staged file: `body` writes the bytes in order and
// says whether every write succeeded. Notes a failure; true when the file was written.
// A body that runs out of memory (std::bad_alloc) or throws member_refused fails this
// member alone, noted with its reason; the run goes on with the next.
bool write_member_file(member_output& out, std::string_view shown_name, const std::filesystem::path& target,
                       const std::function<bool(std::FILE*)>& body);

// A member that threads may write ahead of its turn, and where it will go.
struct member_ahead {
  std::filesystem::path target;
  member_range range;
};

// Which members threads may write ahead of their turn (each into its pending file,
// named in member order): those with a name and a range that need no note, whose file
// is no member's folder and whose folders are no member's file (any member's, written
// ahead or not), so that when each is made does not matter. The rest are written in
// their turn.
std::vector<std::optional<member_ahead>> plan_members_ahead(const std::vector<indexed_member>& members,
                                                            const std::filesystem::path& output,
                                                            std::uint64_t archive_size);

// The one road by which an extractor writes its members ahead of their turn: a few
// threads make the members plan_members_ahead allows, each complete under its pending
// name, and the extractor's own loop names each in its turn, so that names, notes,
// failures and replacements come as from that loop alone.
class members_ahead {
 public:
  // Makes the file of member i as `m` gives it (its folders are made); null when it
  // cannot, and the loop then writes the member in its turn as always, telling why.
  // It runs on the threads: it notes nothing and shows nothing.
  using maker = std::function<std::unique_ptr<platform::pending_file>(std::size_t i, const member_ahead& m)>;

  // `members` as the loop will write them: each with the name it will be written under
  // and its range; one written otherwise (decoded, renamed) stays out of the work with
  // an empty range. `other_names` are the other files the run writes (converted
  // members beside their stored ones): no member is made ahead where one of them goes.
  members_ahead(std::vector<indexed_member> members, const std::filesystem::path& output, std::uint64_t archive_size,
                maker make, unsigned threads, const std::vector<std::string>& other_names = {});
  members_ahead(const members_ahead&) = delete;
  members_ahead& operator=(const members_ahead&) = delete;

  // Member i's turn (turns come in member order; one skipped is dropped): true when it
  // was made ahead for `target` and now stands written there, told to `out`; else the
  // loop writes it itself.
  bool settle(std::size_t i, member_output& out, std::string_view shown_name, const std::filesystem::path& target);

 private:
  std::vector<std::optional<member_ahead>> plan_;
  maker make_;
  // Folders the threads made (or found) in this run: each is looked up once.
  std::mutex folders_mutex_;
  std::set<std::filesystem::path> folders_made_;
  common::ordered_ahead<std::unique_ptr<platform::pending_file>> ahead_;
};

// Member i of a loop whose members may be made ahead of their turn: the loop's
// writer settles it through `ahead` when there is one.
struct ahead_turn {
  members_ahead* ahead = nullptr;
  std::size_t index = 0;
};

// The plain copy of a member's range out of `input`, for members_ahead: the input is
// opened once, here, and every thread copies from that one descriptor.
members_ahead::maker copy_ahead(const std::filesystem::path& input);
// The same out of an input already open.
members_ahead::maker copy_ahead(std::shared_ptr<const range_source> source);

// A member made from its range out of `input` for members_ahead: `head` first (it
// must outlive the maker), then the range with each piece passed through `transform`
// in place (none: as stored). Into a file made as the copiers make theirs.
using bytes_transform = std::function<void(std::span<std::uint8_t>)>;
members_ahead::maker made_ahead(const std::filesystem::path& input, std::span<const std::uint8_t> head,
                                bytes_transform transform = {});
// The same out of `source`, the archive already open for the run.
members_ahead::maker made_ahead(std::shared_ptr<const range_source> source, std::span<const std::uint8_t> head,
                                bytes_transform transform = {});

// Copies every member to the path its name gives under the output folder, creating the
// folders of each path; `threads` copy ahead of the loop (members_ahead). Returns the
// paths written, in index order.
std::vector<std::filesystem::path> copy_named_members(member_output& out, const std::filesystem::path& input,
                                                      const std::vector<indexed_member>& members, member_copier how,
                                                      unsigned threads = common::ahead_threads(4));
// The same out of `input` already open as `source` (one open for the index and every copy).
std::vector<std::filesystem::path> copy_named_members(member_output& out, const std::filesystem::path& input,
                                                      const std::shared_ptr<range_source>& source,
                                                      const std::vector<indexed_member>& members, member_copier how,
                                                      unsigned threads = common::ahead_threads(4));

// Decodes each written member whose extension is `ext` (ASCII case folded; every
// member when empty) from Ogg Vorbis to a WAVE file beside it, removing the member
// once decoded; a member that does not decode stays as it is and is noted.
void decode_ogg_members(platform::ui& ui, member_output& out, const std::vector<std::filesystem::path>& written,
                        std::string_view ext, int channels);

// Decodes the file the run wrote at `ogg` to `wav` as member_output::convert_written
// does its conversions, removing it once decoded; notes nothing of a failure.
member_output::conversion decode_written_ogg(platform::ui& ui, member_output& out, const std::filesystem::path& ogg,
                                             const std::filesystem::path& wav, int channels);

// Decodes one written member from Ogg Vorbis to `wav`, removing it once decoded;
// a member that does not decode stays as it is and is noted. True when decoded.
bool decode_ogg_member(platform::ui& ui, member_output& out, const std::filesystem::path& ogg,
                       const std::filesystem::path& wav, int channels);

// An archive opened for its index: missing (no such file) or unreadable
// (exists but does not open) tell the workers' two first failures apart.
struct opened_archive {
  enum state_t { ok, missing, unreadable } state = missing;
  std::optional<file_bytes> bytes;
  std::shared_ptr<range_source> source;  // ok: the archive open, for copying its members
  int error = 0;                         // unreadable: why (errno)
};
opened_archive open_archive(const std::filesystem::path& input);

// Logs why an archive's index was refused.
void log_bad_index(const std::filesystem::path& input, const std::exception& e);

// A box a worker shows; an empty text shows none.
struct worker_box {
  std::string_view text = {};
  unsigned flags = platform::mb_ok;
  std::string_view caption = caption_plain;
};
void show_worker_box(platform::ui& ui, const worker_box& box);

// The boxes several workers show.
inline constexpr worker_box box_no_file{text_no_file, platform::mb_ok};
inline constexpr worker_box box_no_file_warning{text_no_file, platform::mb_iconwarning};
inline constexpr worker_box box_file_problem_warning{text_file_problem, platform::mb_iconwarning};
inline constexpr worker_box box_unknown_error{text_unknown_error, platform::mb_iconwarning};
inline constexpr worker_box box_index_damaged{text_index_damaged, platform::mb_iconwarning};

// What a worker shows when its archive will not do: the file is missing, it
// does not open, or its index does not fit it. Each ends the worker with 0.
struct archive_failure_boxes {
  worker_box missing = {};
  worker_box unreadable = {};
  worker_box bad_index = {};
};

// An archive open for the whole run: its bytes for the index, and the same open
// file for copying its members.
struct open_archive_bytes {
  file_bytes bytes;
  std::shared_ptr<range_source> source;
};
// The archive, or nullopt after the worker's box.
std::optional<open_archive_bytes> open_archive_or_box(platform::ui& ui, const std::filesystem::path& input,
                                                      const archive_failure_boxes& boxes);

using index_reader = std::function<std::vector<indexed_member>(byte_reader)>;
// The index `read` finds in `archive` (read from `input`); nullopt after
// logging why it was refused and showing the worker's box (box_index_damaged
// where the worker has none).
std::optional<std::vector<indexed_member>> read_index_or_box(platform::ui& ui, const std::filesystem::path& input,
                                                             const file_bytes& archive, const index_reader& read,
                                                             const archive_failure_boxes& boxes);

struct indexed_archive {
  file_bytes bytes;
  std::vector<indexed_member> members;
  std::shared_ptr<range_source> source;  // the archive open, for copying its members
};
// Both steps above.
std::optional<indexed_archive> open_indexed_archive(platform::ui& ui, const std::filesystem::path& input,
                                                    const index_reader& read, const archive_failure_boxes& boxes);

// The whole run of a plain index extractor: open the archive, read its index, copy
// every member, report. 1 when done; 0 after the worker's box.
int extract_indexed_archive(platform::ui& ui, const std::filesystem::path& input, const std::filesystem::path& output,
                            const index_reader& read, const archive_failure_boxes& boxes, member_copier how);

// Runs a worker's body; running out of memory before any member is written ends it
// with `box` (or, with none, a line in the run's list) and 0. A member that runs out
// of memory while being written is that member's note (write_member_file).
int with_memory_box(platform::ui& ui, const worker_box& box, const std::function<int()>& body);

// A member name as the user reads it: CP932 shown as UTF-8, a control character
// escaped (common::shown_text), so that it neither acts nor breaks a line.
std::string shown_member_name(std::string_view cp932_name);

}  // namespace qm
