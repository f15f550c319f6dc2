/*
 * Turns the members of an archive into files below an output folder and keeps account of what
 * failed or came out under other terms. For each member a worker asks member_output for a path and
 * a range, copies the bytes, and has the result noted; report() then shows the notes in one box.
 * Members can also be made ahead of their turn as pending files, but they are committed in the
 * loop's own order, so notes and replacements come out as if each had been written in turn.
 * Conversion to WAVE runs after the copying and relies on the record of which member wrote which
 * file. The archive functions at the end open the input once and share its descriptor between
 * index and copies.
 */
#include "converter/extractors/member_output.h"

#include "common/shown_text.h"
#include "converter/media/ogg_vorbis.h"
#include "converter/toolkit/log_line.h"
#include "converter/toolkit/paths.h"
#include "converter/toolkit/range_copy.h"
#include "converter/toolkit/run_outcome.h"
#include "converter/toolkit/staged_output.h"
#include "platform/fd_io.h"
#include "platform/files.h"
#include "platform/output_root.h"
#include "platform/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <set>
#include <system_error>

namespace qm {

namespace {

// A box with thousands of lines helps nobody; the log keeps them all.
constexpr std::size_t problems_in_box = 20;

// The reasons are matched as exact text, so a reason reworded in platform::member_output_path
// falls through to the general sentence at the end.
std::string why_in_words(const std::string& why) {
  if (why == "empty name") return "名前が空です";
  if (why == "control character in name" || why == "NUL byte in name") return "名前に制御文字があります";
  if (why == "absolute name" || why == "drive prefix" || why == "outside the output folder" ||
      why == "\".\" or \"..\" in name")
    return "保存先フォルダの外を指す名前です";
  return "名前に問題があります";
}

// The cannot-write case reads last_output_error() here and not from an argument, so the call
// belongs right after the copy that failed, before other output is tried.
std::string copy_status_in_words(int status) {
  switch (status) {
    case range_copy_no_output:
      return text_cannot_write(last_output_error());
    case range_copy_short_input:
      return std::string(text_archive_cut);
    case range_copy_output_is_input:
      return std::string(text_output_is_input);
    case range_copy_no_input:
      return "アーカイブを読めません";
    case range_copy_no_buffer:
    case range_copy_no_buffer_boxed:
      return std::string(text_no_memory);
    default:
      return "書き出しに失敗しました（" + std::to_string(status) + "）";
  }
}

// LoadBinary5 has status values of its own, so they cannot go through copy_status_in_words.
// copy_member deals with load_binary_no_output before it calls this.
std::string load_binary_status_in_words(std::uint16_t status) {
  switch (status) {
    case load_binary_no_output:
      return text_cannot_write(last_output_error());
    case load_binary_range_past_end:
      return std::string(text_archive_cut);
    case load_binary_output_is_input:
      return std::string(text_output_is_input);
    case load_binary_no_input:
      return "アーカイブを読めません";
    case load_binary_no_buffer:
      return std::string(text_no_memory);
    default:
      return "書き出しに失敗しました（" + std::to_string(status) + "）";
  }
}

// One line of a member list: whatever the name holds, it stays one line.
std::string list_line(std::string_view shown_name, std::string_view what) {
  // The line is joined first and made showable as a whole, because `what` can be text from an
  // exception and needs the same treatment as the name.
  std::string line(shown_name);
  line += ": ";
  line += what;
  return common::shown_text(line);
}

// Each line brings its own leading newline, so `text` should already hold a heading. With 23 lines
// the box gets 20 and a closing "ほか 3 件"; with exactly 20 there is no closing line.
void append_list(std::string& text, const std::vector<std::string>& lines) {
  for (std::size_t i = 0; i < lines.size() && i < problems_in_box; ++i) {
    text += '\n';
    text += lines[i];
  }
  if (lines.size() > problems_in_box) text += "\nほか " + std::to_string(lines.size() - problems_in_box) + " 件";
}

}  // namespace

// For boxes and the log only. Paths are made from the raw CP932 name, which path_for takes
// unchanged.
std::string shown_member_name(std::string_view cp932_name) {
  return common::shown_text(platform::cp932_to_utf8(cp932_name));
}

// An empty result means the name was refused and the refusal is already noted, so the caller just
// goes on to the next member. Each call can add a note, so ask once per member; plan_members_ahead
// goes to the platform function directly and stays silent.
std::optional<std::filesystem::path> member_output::path_for(std::string_view cp932_name) {
  std::string why;
  bool shortened = false;
  auto p = platform::member_output_path(folder_, cp932_name, &why, &shortened);
  if (!p) {
    note(shown_member_name(cp932_name), why_in_words(why));
  } else if (shortened) {
    note_changed(shown_member_name(cp932_name),
                 "名前が長すぎるため " + p->filename().string() + " として書き出しました");
  }
  return p;
}

// Unlike path_for this has no way to refuse a name: whatever fitted_file_name returns is joined to
// the folder, and a difference from the wanted name is recorded as a change, not as a failure.
std::filesystem::path member_output::file_for(const std::string& name) {
  std::string fitted = platform::fitted_file_name(name);
  if (fitted != name) note_changed(name, "名前が長すぎるため " + fitted + " として書き出しました");
  return folder_ / fitted;
}

// Turns a 64-bit half-open range from an index into the 32-bit range the copiers take. No result
// means the member is noted and must be skipped; a range that is only cut short is noted too but
// still written. In an archive of 1000 bytes, 900 to 1200 becomes 900 to 1000, and the note says
// 100 of 300 bytes.
std::optional<member_range> member_output::range_for(std::string_view shown_name, std::uint64_t start,
                                                     std::uint64_t end) {
  // Tested first because the sizes are unsigned: for a reversed range, end - start further down
  // would wrap to a huge number.
  if (end < start) {
    note(shown_name, "範囲が不正です");
    return std::nullopt;
  }
  if (end == start) return member_range{};  // an empty member is an empty file wherever it claims to be
  if (start >= archive_size_) {
    note(shown_name, "アーカイブの外を指しています");
    return std::nullopt;
  }
  // `start` lies inside the archive by now, so a cut range still holds at least one byte.
  std::uint64_t cut = end;
  if (cut > archive_size_) {
    cut = archive_size_;
    note(shown_name, std::string(text_archive_cut) + "（" + std::to_string(end - start) + " バイトのうち " +
                         std::to_string(cut - start) + " バイトだけ書き出しました）");
  }
  // The copiers address 32-bit positions, as the archives do.
  if (cut > std::numeric_limits<std::uint32_t>::max()) {
    note(shown_name, "4GB を越える位置にあるため書き出せません");
    return std::nullopt;
  }
  // Both casts keep their value: start is below cut, and cut was just held to the 32-bit maximum.
  return member_range{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(cut)};
}

// Has to follow the copy directly, since the reason for a failed output is fetched from
// last_output_error(). A failure that belongs to the picked folder gets no line for this member.
void member_output::check_copy(std::string_view shown_name, int status) {
  if (status == range_copy_ok) return;
  if (status == range_copy_no_output && failed_for_picked_folder(last_output_error())) return;
  note(shown_name, copy_status_in_words(status));
}

// Clearing reported_ means that a failure noted after a report() is still handed on, by the next
// report() or by the destructor.
void member_output::note(std::string_view shown_name, std::string_view what) {
  std::string line = list_line(shown_name, what);
  log_note(line);
  problems_.push_back(std::move(line));
  reported_ = false;
}

// Puts a failure where it would have stood had it been told in turn. `mark` is a position in the
// list not counting lines placed late, and calls must come with marks that do not go down. With
// one line already placed late, mark 2 inserts at index 3; the result is held to the end of the
// list.
void member_output::note_at(std::size_t mark, std::string_view shown_name, std::string_view what) {
  std::string line = list_line(shown_name, what);
  log_note(line);
  // Every failure placed late so far was marked at or before `mark`.
  const std::size_t at = std::min(mark + placed_late_, problems_.size());
  problems_.insert(problems_.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
  ++placed_late_;
  reported_ = false;
}

// A change is not a failure, so reported_ stays as it is. Without a following report() a change
// stands only in the log, as the destructor hands over problems_ alone.
void member_output::note_changed(std::string_view shown_name, std::string_view what) {
  std::string line = list_line(shown_name, what);
  log_note(line);
  changes_.push_back(std::move(line));
}

// Works as note_at does, with a counter of its own: failures and changes are separate lists, and a
// late line in one does not shift positions in the other.
void member_output::note_changed_at(std::size_t mark, std::string_view shown_name, std::string_view what) {
  std::string line = list_line(shown_name, what);
  log_note(line);
  // Every change placed late so far was marked at or before `mark`.
  const std::size_t at = std::min(mark + changes_placed_late_, changes_.size());
  changes_.insert(changes_.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
  ++changes_placed_late_;
}

void member_output::note_unwritten(std::string_view shown_name, int error) {
  // A picked folder that could not be made is said once, not for each member.
  if (failed_for_picked_folder(error)) return;
  note(shown_name, text_cannot_write(error));
}

// `have` is the length of the partial entry, such as read_ppac_index leaves in cut_bytes. A ".hed"
// of 90 bytes has entries from 16, so two whole ones end at 80 and the note says 10 of 32 bytes.
void member_output::note_table_cut(std::string_view archive_name, std::size_t have, std::size_t entry_size) {
  note(archive_name, std::string(text_table_cut) + "（最後の項目は " + std::to_string(entry_size) + " バイトのうち " +
                         std::to_string(have) + " バイトしかないため、書き出していません）");
}

namespace {

// `count` is the number of files told to the present hook, not the number written by the process.
struct written_hook_state {
  written_hook_fn hook;
  std::size_t count = 0;
};
// A static inside the function is built at first use, so the hook can be set whatever the order in
// which other files' globals are built. The state has no lock of its own; here files are told from
// the member loop, not from the makers that run ahead.
written_hook_state& written_hook() {
  static written_hook_state h;
  return h;
}

}  // namespace

// Setting a hook also starts the count again, so its first call receives 1.
void set_written_hook(written_hook_fn hook) { written_hook() = {std::move(hook), 0}; }

void tell_written() {
  written_hook_state& h = written_hook();
  // The count goes up only while a hook is set, and before the call, so the hook sees 1, 2, 3 and
  // so on.
  if (h.hook) h.hook(++h.count);
}

// Records which member owns `target`. A second member with the same target takes the record over,
// and the first is noted as replaced. The rising place numbers show the order of writing, which
// convert_written uses to decide whose file may stand. With a change_mark the note goes to that
// position in the list, otherwise to its end.
void member_output::wrote_in_place(std::string_view shown_name, const std::filesystem::path& target,
                                   std::optional<std::size_t> change_mark) {
  tell_written();
  written_file now{std::string(shown_name), ++writes_, false};
  // `now` is copied in here, not moved, because it is needed again below when the target already
  // has a record.
  auto [it, first] = written_.try_emplace(target, now);
  if (first) return;
  if (change_mark)
    note_changed_at(*change_mark, it->second.name, text_replaced_by_later);
  else
    note_changed(it->second.name, text_replaced_by_later);
  // Only after the note above, which has to name the member that is being replaced.
  it->second = std::move(now);
}

void member_output::wrote(std::string_view shown_name, const std::filesystem::path& target) {
  wrote_in_place(shown_name, target, std::nullopt);
}

void member_output::wrote_at(std::size_t change_mark, std::string_view shown_name,
                             const std::filesystem::path& target) {
  wrote_in_place(shown_name, target, change_mark);
}

// Converts a file this run wrote, keeping the result that writing in member order would give. If
// song.ogg has place 1 and song.wav place 2, the later song.wav stays and nothing is converted;
// with the places swapped, the converted file replaces song.wav and that is noted. `convert` is
// told whether the target is this run's own file, and returns true only when the target was made.
member_output::conversion member_output::convert_written(const std::filesystem::path& source,
                                                         const std::filesystem::path& target,
                                                         const std::function<bool(conversion_input, bool)>& convert,
                                                         bool remove_source) {
  const auto from = written_.find(source);
  // Nothing the run wrote there: nothing to convert.
  if (from == written_.end()) return conversion::failed;
  // Whatever stands there now is no member's file to convert: its replacement was noted.
  if (from->second.converted || source == target) return conversion::replaced;
  const written_file member = from->second;
  const std::string name = member.name + " → " + target.filename().string();
  const auto there = written_.find(target);
  if (there != written_.end() && there->second.place > member.place) {
    // A later member's file: it stays, as it would over the converted one.
    note_changed(name, text_replaced_by_later);
    return conversion::replaced;
  }
  // Read where it was written, or not at all: a link or another file in its place is not this run's.
  conversion_input from_file = written_input(source);
  if (!from_file.file) {
    note(member.name, text_with_reason(text_not_read_back, text_reason(from_file.error)));
    // The failure is noted here already, so decode_ogg_member adds nothing for this result.
    return conversion::unread;
  }
  if (!convert(std::move(from_file), there != written_.end())) return conversion::failed;
  if (there != written_.end()) note_changed(there->second.name, text_replaced_by_later);
  // The converted file keeps its member's place instead of taking a new one. With place 3 it can
  // still be replaced by a conversion from place 5 but not by one from place 2. The true flag
  // stops it from being taken as a source in its turn.
  written_[target] = written_file{name, member.place, true};
  if (remove_source) {
    std::error_code ec;
    platform::remove_output_file(source, ec);
    // The record goes with the file: asking again for the same source finds nothing and gives
    // failed, which is why decode_ogg_members drops repeated paths.
    written_.erase(source);
  }
  return conversion::done;
}

// Catches a worker that leaves early, by a return or an exception, without report(): its failures
// then go to the run's list.
member_output::~member_output() {
  if (reported_) return;
  for (auto& line : problems_) record_failure(std::move(line));
}

// Without problems and changes there is no box. The lists are kept after a box is shown, so a
// second call shows the same lines again.
void member_output::report(platform::ui& ui, std::string_view caption) {
  if (problems_.empty() && changes_.empty()) return;
  // A picked folder that could not be made ends the run with one box: its line, and these beside it.
  if (run_outcome* run = current_run(); run && run->picked_folder_failed()) {
    for (std::string& line : problems_) run->fail(std::move(line));
    for (std::string& line : changes_) run->note(std::move(line));
    // The strings were moved out just above; left in the lists, they would turn up as blank lines
    // in a later report.
    problems_.clear();
    changes_.clear();
    reported_ = true;
    return;
  }
  std::string text;
  if (!problems_.empty()) {
    text += text_not_written;
    append_list(text, problems_);
  }
  if (!changes_.empty()) {
    if (!text.empty()) text += "\n\n";
    text += text_written_otherwise;
    append_list(text, changes_);
  }
  ui.message_box(text, caption, problems_.empty() ? platform::mb_iconinformation : platform::mb_iconwarning);
  // reported_ is still set when nothing failed since the last box, so a repeated report() does not
  // count the same failures twice.
  if (!problems_.empty() && !reported_) record_shown_failure();
  reported_ = true;
}

namespace {

// Notes a copier's status; true, with the member told as written, on success.
bool copied(member_output& out, std::string_view shown_name, const std::filesystem::path& target, int status) {
  out.check_copy(shown_name, status);
  if (status != range_copy_ok) return false;
  out.wrote(shown_name, target);
  return true;
}

}  // namespace

// Every way of copying tells a success through wrote(), so later replacements and conversions can
// find the file whichever copier made it.
bool copy_member(member_output& out, std::string_view shown_name, const std::filesystem::path& input,
                 const std::filesystem::path& target, member_range range, member_copier how) {
  switch (how) {
    case member_copier::file_range:
      return copied(out, shown_name, target, copy_file_range(range.start, range.end, input, target, mode_create));
    case member_copier::new_file:
      return copied(out, shown_name, target, copy_range_to_new_file(range.start, range.end, input, target));
    case member_copier::load_binary5: {
      // The copier itself refuses an empty range and touches nothing; an empty member is
      // still a member, so its file is made here.
      if (range.end == range.start) return write_member_bytes(out, shown_name, target, {}, {});
      // LoadBinary5 returns 0 on success; the reason for a failure comes back through `status`.
      std::uint16_t status = 0;
      if (LoadBinary5(range.start, range.end, input, target, load_speed_fast, mode_create, &status) == 0) {
        out.wrote(shown_name, target);
        return true;
      }
      // Sent through note_unwritten so that a picked folder that could not be made is not repeated
      // for each member. The other copiers get the same treatment in check_copy.
      if (status == load_binary_no_output)
        out.note_unwritten(shown_name, last_output_error());
      else if (status != load_binary_bad_range)
        out.note(shown_name, load_binary_status_in_words(status));
      return false;
    }
  }
  return false;
}

// The target gets the bytes of `head` first and the archive's range after them; `range` counts
// positions in the archive, not in the target.
bool copy_member_after_head(member_output& out, std::string_view shown_name, const std::filesystem::path& input,
                            const std::filesystem::path& target, member_range range,
                            std::span<const std::uint8_t> head) {
  return copied(out, shown_name, target, copy_range_after_head(head, range.start, range.end, input, target));
}

// With both spans empty this still makes a file of no bytes, which copy_member uses for empty
// members.
bool write_member_bytes(member_output& out, std::string_view shown_name, const std::filesystem::path& target,
                        std::span<const std::uint8_t> head, std::span<const std::uint8_t> body) {
  return write_member_file(out, shown_name, target, [&](std::FILE* f) {
    // fwrite may not be handed the null data() of an empty span.
    return (head.empty() || std::fwrite(head.data(), 1, head.size(), f) == head.size()) &&
           (body.empty() || std::fwrite(body.data(), 1, body.size(), f) == body.size());
  });
}

// `body` writes to a staged file, and only the commit makes that the member's file. It must return
// true only when all was written; it may throw std::bad_alloc, or member_refused with a text to
// show, and both end this member alone. Other exceptions pass on to the caller.
bool write_member_file(member_output& out, std::string_view shown_name, const std::filesystem::path& target,
                       const std::function<bool(std::FILE*)>& body) {
  // The member's line says why, once: the staged file records nothing of its own.
  staged_file file(target, staged_failures::left_to_caller);
  if (!file.open()) {
    out.note_unwritten(shown_name, file.error());
    return false;
  }
  // An old errno would otherwise be told as the reason for this member's failure.
  errno = 0;
  bool whole = false;
  try {
    whole = body(file.file());
  } catch (const std::bad_alloc&) {
    // This member only: the next may need less.
    file.discard();
    out.note(shown_name, text_no_memory);
    return false;
  } catch (const member_refused& e) {
    file.discard();
    out.note(shown_name, e.what());
    return false;
  }
  if (!whole) {
    // Taken before discard(), which may change errno. When `body` gave up without a stream error
    // there is no system reason, and 0 is passed.
    const int error = std::ferror(file.file()) ? errno : 0;
    file.discard();
    out.note_unwritten(shown_name, error);
    return false;
  }
  // Output through a FILE is buffered, so a full disk may show only at this point; the member must
  // not be told as written before it.
  if (!file.commit()) {
    out.note_unwritten(shown_name, file.error());
    return false;
  }
  out.wrote(shown_name, target);
  return true;
}

// Picks the members that may be made before their turn, without adding notes. The result has one
// entry for each member at the same index, and an empty entry leaves the member to the ordinary
// loop. Two members with the same target are both allowed: each has its own pending file, and
// settling them in order lets the later one win.
std::vector<std::optional<member_ahead>> plan_members_ahead(const std::vector<indexed_member>& members,
                                                            const std::filesystem::path& output,
                                                            std::uint64_t archive_size) {
  std::vector<std::optional<member_ahead>> plan(members.size());
  std::set<std::filesystem::path> targets, folders;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const indexed_member& m = members[i];
    bool shortened = false;
    std::string why;
    const auto target = platform::member_output_path(output, m.name, &why, &shortened);
    if (!target) continue;  // refused: no file
    // Entered before the range is looked at: a member that is not made ahead still takes up its
    // path and can clash with another.
    targets.insert(*target);
    // Walks up to the root, but stops at a folder already in the set, since its parents were
    // entered with it. After "a/b/c.bin", "a/b/d.bin" ends at the first step.
    for (auto p = target->parent_path(); !p.empty() && p != p.parent_path(); p = p.parent_path())
      if (!folders.insert(p).second) break;
    // Left to their turn are the members for which path_for or range_for has a note to make, and
    // the empty ones, whose range range_for replaces.
    if (shortened || m.start >= m.end || m.end > archive_size || m.end > std::numeric_limits<std::uint32_t>::max())
      continue;
    plan[i] = member_ahead{*target, {static_cast<std::uint32_t>(m.start), static_cast<std::uint32_t>(m.end)}};
  }
  // A second pass, because a clash can come from a member further down the list. With members "a"
  // and "a/b", the path "a" is wanted both as a file and as a folder; both entries are dropped,
  // and the order of the loop decides which one succeeds.
  for (auto& p : plan) {
    if (!p) continue;
    bool clash = folders.contains(p->target);
    for (auto f = p->target.parent_path(); !clash && !f.empty() && f != f.parent_path(); f = f.parent_path())
      clash = targets.contains(f);
    if (clash) p.reset();
  }
  return plan;
}

namespace {

std::vector<std::optional<member_ahead>> plan_with_others(std::vector<indexed_member> members,
                                                          const std::filesystem::path& output,
                                                          std::uint64_t archive_size,
                                                          const std::vector<std::string>& other_names) {
  const std::size_t n = members.size();
  // The other files count as members never made ahead: none is made where they go.
  for (const std::string& name : other_names) members.push_back({name, 0, 0});
  auto plan = plan_members_ahead(members, output, archive_size);
  // Drops the added names again so that index i still means member i.
  plan.resize(n);
  return plan;
}

}  // namespace

// The callbacks given to ahead_ use plan_, make_, the mutex and the folder set, so all of these
// must be built before ahead_ and outlive it. Keep that order among the class's fields.
members_ahead::members_ahead(std::vector<indexed_member> members, const std::filesystem::path& output,
                             std::uint64_t archive_size, maker make, unsigned threads,
                             const std::vector<std::string>& other_names)
    : plan_(plan_with_others(std::move(members), output, archive_size, other_names)),
      make_(std::move(make)),
      ahead_(
          plan_.size(), [this](std::size_t i) { return plan_[i].has_value(); },
          [this](std::size_t i) -> std::unique_ptr<platform::pending_file> {
            try {
              const std::filesystem::path folder = plan_[i]->target.parent_path();
              bool made = false;
              {
                // Held for the look-up only, not while folders are made. Two threads may therefore
                // both find a folder missing and both call make_member_folders; the set just saves
                // repeated work.
                std::lock_guard lock(folders_mutex_);
                made = folders_made_.contains(folder);
              }
              if (!made) {
                make_member_folders(plan_[i]->target);
                std::lock_guard lock(folders_mutex_);
                // Entered after the folder was made, so a thread that finds it in the set can
                // create its file there at once.
                folders_made_.insert(folder);
              }
              return make_(i, *plan_[i]);
            } catch (const std::exception&) {
              return nullptr;  // the loop meets it again in its turn, and tells it there
            }
          },
          threads, 2 * std::size_t{threads} + 2) {}

// Call it in member order, because wrote() hands out the places. False means nothing was told and
// the caller has to write the member itself: it was not planned, could not be made, has another
// target than planned, or failed to commit.
bool members_ahead::settle(std::size_t i, member_output& out, std::string_view shown_name,
                           const std::filesystem::path& target) {
  std::optional<std::unique_ptr<platform::pending_file>> made = ahead_.take(i);
  // One not made whole is written again in its turn, so that its failure is told as always.
  if (!made || !*made || (*made)->target() != target || !(*made)->commit()) return false;
  out.wrote(shown_name, target);
  return true;
}

// The shared pointer in the closure keeps the archive open as long as the maker exists. With a
// null source each call returns nothing and the loop writes the members in turn.
members_ahead::maker copy_ahead(std::shared_ptr<const range_source> source) {
  return [source = std::move(source)](std::size_t, const member_ahead& m) {
    return source ? source->copy_to_pending(m.range.start, m.range.end, m.target) : nullptr;
  };
}

members_ahead::maker made_ahead(const std::filesystem::path& input, std::span<const std::uint8_t> head,
                                bytes_transform transform) {
  // The input is opened once, here, for every member.
  return made_ahead(std::make_shared<const range_source>(input), head, std::move(transform));
}

// Only the span `head` is captured, so its bytes must outlive the maker. `transform` changes the
// bytes in place and sees neither their position nor the piece before, so it suits only a change
// that is the same anywhere in the member. It may be called for several members at once.
members_ahead::maker made_ahead(std::shared_ptr<const range_source> source, std::span<const std::uint8_t> head,
                                bytes_transform transform) {
  return [source = std::move(source), head, transform = std::move(transform)](
             std::size_t, const member_ahead& m) -> std::unique_ptr<platform::pending_file> {
    if (!source) return nullptr;
    // A target that is the archive itself is refused in the member's turn.
    if (source->refusal(m.range.start, m.range.end, m.target) != range_copy_ok) return nullptr;
    auto out = std::make_unique<platform::pending_file>(m.target, platform::pending_file_options{.unnamed = true});
    if (!out->ok() || !platform::write_all(out->fd(), head.data(), head.size())) return nullptr;
    const std::uint64_t length = m.range.end - m.range.start;
    // Pieces of at most 1 MiB bound the memory for each member: 2.5 MiB goes through as 1, 1 and
    // 0.5. Planned ranges are not empty, so the piece has at least one byte and the loop moves on.
    std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::min<std::uint64_t>(length, std::size_t{1} << 20)));
    for (std::uint64_t done = 0; done < length;) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), length - done));
      // Reads at a given position without moving a shared one, so several makers can use the same
      // descriptor at once.
      if (platform::pread_full(source->descriptor(), piece.data(), n, m.range.start + done) != n) return nullptr;
      if (transform) transform(std::span(piece).first(n));
      if (!platform::write_all(out->fd(), piece.data(), n)) return nullptr;
      done += n;
    }
    return out;
  };
}

members_ahead::maker copy_ahead(const std::filesystem::path& input) {
  return copy_ahead(std::make_shared<const range_source>(input));
}

std::vector<std::filesystem::path> copy_named_members(member_output& out, const std::filesystem::path& input,
                                                      const std::vector<indexed_member>& members, member_copier how,
                                                      unsigned threads) {
  return copy_named_members(out, input, std::make_shared<range_source>(input), members, how, threads);
}

// Takes each member through name, range, folder and copy; a refusal or failure at one of these
// steps skips that member only. The returned paths are the members written, in order, and a path
// appears twice when two members share it.
std::vector<std::filesystem::path> copy_named_members(member_output& out, const std::filesystem::path& input,
                                                      const std::shared_ptr<range_source>& source,
                                                      const std::vector<indexed_member>& members, member_copier how,
                                                      unsigned threads) {
  std::vector<std::filesystem::path> written;
  // The archive stays open across its members; each folder is made once.
  range_source* in_turn = how != member_copier::load_binary5 ? source.get() : nullptr;
  // Each folder is tried at its first member only. This set belongs to the loop and is apart from
  // the one members_ahead keeps under its lock.
  std::set<std::filesystem::path> folders_made;
  members_ahead ahead(members, out.folder(), out.archive_size(), copy_ahead(source), threads);
  for (std::size_t i = 0; i < members.size(); ++i) {
    const indexed_member& m = members[i];
    auto path = out.path_for(m.name);
    if (!path) continue;
    const std::string shown = shown_member_name(m.name);
    auto range = out.range_for(shown, m.start, m.end);
    if (!range) continue;
    try {
      if (folders_made.insert(path->parent_path()).second) make_member_folders(*path);
      // A file made ahead is tried first; only when settle() declines is the member copied here,
      // and that second attempt is the one whose failure is told. Without in_turn, copy_member
      // works from the input's path.
      const bool ok = ahead.settle(i, out, shown, *path) ||
                      (in_turn ? copied(out, shown, *path, in_turn->copy(range->start, range->end, *path, mode_create))
                               : copy_member(out, shown, input, *path, *range, how));
      if (ok) written.push_back(*path);
    } catch (const std::bad_alloc&) {
      // This member only: the next may need less.
      out.note(shown, text_no_memory);
    }
  }
  return written;
}

// An empty `ext` takes every written path. `converted` passes each path once, since two members
// with one name leave it twice in `written` and the first conversion removes the source.
void decode_ogg_members(platform::ui& ui, member_output& out, const std::vector<std::filesystem::path>& written,
                        std::string_view ext, int channels) {
  std::set<std::filesystem::path> converted;
  for (const auto& path : written) {
    if ((!ext.empty() && !has_extension_nocase(path, ext)) || !converted.insert(path).second) continue;
    decode_ogg_member(ui, out, path, with_extension(path, ".wav"), channels);
  }
}

member_output::conversion decode_written_ogg(platform::ui& ui, member_output& out, const std::filesystem::path& ogg,
                                             const std::filesystem::path& wav, int channels) {
  return out.convert_written(
      ogg, wav,
      [&](conversion_input source, bool replacing_own) {
        // The converter must leave its input alone, because convert_written removes the source and
        // its record together. The user is asked before a file is replaced, except when this run
        // wrote that file itself.
        return convert_ogg_to_wav(ui, std::move(source), wav, channels, delete_input::no,
                                  replacing_own ? ask_to_replace::no : ask_to_replace::yes) == 1;
      },
      true);
}

bool decode_ogg_member(platform::ui& ui, member_output& out, const std::filesystem::path& ogg,
                       const std::filesystem::path& wav, int channels) {
  member_output::conversion decoded;
  try {
    decoded = decode_written_ogg(ui, out, ogg, wav, channels);
  } catch (const std::bad_alloc&) {
    // The member stays as it was written; the next may need less.
    out.note(ogg.filename().string(), text_no_memory);
    return false;
  }
  if (decoded == member_output::conversion::done) return true;
  // Only here does the OGG file stay without a note so far. With equal paths convert_written
  // answers replaced, though the file was kept, so that case is added by hand; unread and the
  // other replaced cases have their notes already.
  if (decoded == member_output::conversion::failed || ogg == wav)
    out.note_changed(ogg.filename().string(), text_kept_unconverted);
  return false;
}

opened_archive open_archive(const std::filesystem::path& input) {
  opened_archive a;
  // One open for the whole run: the index is read through the descriptor the copies use.
  auto source = std::make_shared<range_source>(input);
  if (source->ok()) {
    // Must come before the move in the next line, which leaves `source` empty.
    a.bytes = file_bytes::of_descriptor(source->descriptor(), source->size());
    a.source = std::move(source);
    a.state = opened_archive::ok;
    return a;
  }
  std::error_code ec;
  // exists() with an error code also gives false when the check itself fails, so such a path is
  // treated like one that is not there.
  if (!std::filesystem::exists(input, ec)) return a;
  a.state = opened_archive::unreadable;
  // Why: a folder, a pipe, a device, or no permission.
  platform::open_regular_for_reading(input, ec);
  a.error = ec.value();
  return a;
}

void log_bad_index(const std::filesystem::path& input, const std::exception& e) {
  log_note(input.string(), "目次を読めません", e.what());
}

// A box with empty text means the worker has none for this case, and nothing is shown.
void show_worker_box(platform::ui& ui, const worker_box& box) {
  if (!box.text.empty()) ui.message_box(box.text, box.caption, box.flags);
}

namespace {

// Tells why the archive `a` did not open, as the worker tells it.
void archive_failure_box(platform::ui& ui, const std::filesystem::path& input, const opened_archive& a,
                         const archive_failure_boxes& boxes) {
  if (a.state == opened_archive::unreadable && boxes.unreadable.text.empty()) {
    // No box of the worker's own: the run's failure list says it.
    log_note(input.string(), "開けません（" + text_reason(a.error) + "）");
    record_failure(input.filename().string() + ": 開けません（" + text_reason(a.error) + "）");
    return;
  }
  show_worker_box(ui, a.state == opened_archive::missing ? boxes.missing : boxes.unreadable);
}

}  // namespace

std::optional<open_archive_bytes> open_archive_or_box(platform::ui& ui, const std::filesystem::path& input,
                                                      const archive_failure_boxes& boxes) {
  opened_archive a = open_archive(input);
  if (a.state == opened_archive::ok) return open_archive_bytes{std::move(*a.bytes), std::move(a.source)};
  archive_failure_box(ui, input, a, boxes);
  return std::nullopt;
}

// Only format_error is turned into a box. Other exceptions go on to the caller, such as
// std::bad_alloc, which with_memory_box catches around a whole worker.
std::optional<std::vector<indexed_member>> read_index_or_box(platform::ui& ui, const std::filesystem::path& input,
                                                             const file_bytes& archive, const index_reader& read,
                                                             const archive_failure_boxes& boxes) {
  try {
    return read(archive.reader());
  } catch (const format_error& e) {
    log_bad_index(input, e);
    // A damage always reaches the window, in the worker's own words where it has them.
    show_worker_box(ui, boxes.bad_index.text.empty() ? box_index_damaged : boxes.bad_index);
    return std::nullopt;
  }
}

std::optional<indexed_archive> open_indexed_archive(platform::ui& ui, const std::filesystem::path& input,
                                                    const index_reader& read, const archive_failure_boxes& boxes) {
  opened_archive a = open_archive(input);
  if (a.state != opened_archive::ok) {
    archive_failure_box(ui, input, a, boxes);
    return std::nullopt;
  }
  auto members = read_index_or_box(ui, input, *a.bytes, read, boxes);
  if (!members) return std::nullopt;
  return indexed_archive{std::move(*a.bytes), std::move(*members), std::move(a.source)};
}

// Returns 0 only when the archive could not be opened or its index not read. Once the members are
// known the result is 1, even if some of them failed; those are told by report().
int extract_indexed_archive(platform::ui& ui, const std::filesystem::path& input, const std::filesystem::path& output,
                            const index_reader& read, const archive_failure_boxes& boxes, member_copier how) {
  auto a = open_indexed_archive(ui, input, read, boxes);
  if (!a) return 0;
  member_output out(output, a->bytes.size());
  copy_named_members(out, input, a->source, a->members, how);
  out.report(ui, caption_plain);
  return 1;
}

// By the time the handler runs, the locals of `body` are gone and their memory is free again,
// which leaves room for building the message. The result is then 0, the workers' value for not
// done.
int with_memory_box(platform::ui& ui, const worker_box& box, const std::function<int()>& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    // Never a silent end: with no box of the worker's own, the run's list says it.
    log_note(text_no_memory);
    if (box.text.empty())
      record_failure(std::string(text_no_memory));
    else
      show_worker_box(ui, box);
    return 0;
  }
}

}  // namespace qm
