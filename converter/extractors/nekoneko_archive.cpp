#include "converter/extractors/nekoneko_archive.h"

#include "common/bz_file.h"
#include "common/ordered_ahead.h"
#include "converter/extractors/nekoneko_archive_format.h"
#include "converter/toolkit/log_line.h"
#include "converter/toolkit/range_copy.h"
#include "converter/toolkit/staged_output.h"
#include "platform/fd_io.h"
#include "platform/files.h"
#include "platform/output_root.h"
#include "platform/pending_file.h"
#include "platform/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <vector>

namespace qm {

namespace {

// Progress goes to standard error, one plain line each.
void progress_found(int number, const std::string& name) {
  char head[32];
  std::snprintf(head, sizeof head, "Find-Data:% 5d---[", number);
  progress_line(head + name + "]");
}
void progress_loading(int number, int total, const std::string& name) {
  char head[48];
  std::snprintf(head, sizeof head, "Loading : No.% 4d/% 4d -->[", number, total);
  progress_line(head + name + "]");
}

// A path: NULs before its fifth character are skipped; the end of the file ends nothing.
std::string read_path(byte_reader& r) {
  std::string path;
  for (;;) {
    const std::uint8_t c = r.u8();
    if (c != 0)
      path += static_cast<char>(c);
    else if (path.size() >= nekoneko_archive_format::min_path_length)
      return path;
  }
}

}  // namespace

std::vector<indexed_member> read_nekoneko_entries(byte_reader r) {
  r.seek(nekoneko_archive_format::count_at);
  const std::uint16_t n = r.be16();
  const std::uint64_t base = r.be32();
  std::vector<indexed_member> members;
  // Each entry takes at least 13 bytes: a count the file cannot hold reserves nothing more.
  members.reserve(std::min<std::size_t>(n, r.remaining() / 13));
  for (std::uint16_t i = 0; i < n; ++i) {
    indexed_member m;
    m.name = read_path(r);
    m.start = base + r.be32();
    m.end = m.start + r.be32();
    members.push_back(std::move(m));
  }
  return members;
}

bool read_nekoneko_index(platform::ui& ui, const std::filesystem::path& output, const std::filesystem::path& archive,
                         nekoneko_run& run) {
  const opened_archive a = open_archive(archive);
  if (a.state == opened_archive::missing) {
    ui.message_box("File Not Found!", "Error!", platform::mb_iconwarning);
    return false;
  }
  if (a.state != opened_archive::ok) {
    show_worker_box(ui, box_file_problem_warning);
    return false;
  }
  const auto members =
      read_index_or_box(ui, archive, *a.bytes, read_nekoneko_entries, {.bad_index = box_file_problem_warning});
  if (!members) return false;

  run.out.emplace(output, a.bytes->size());
  member_output& out = *run.out;
  progress_line("ｱｰｶｲﾌﾞ内検索中...");
  const int total = static_cast<int>(members->size());
  for (int i = 0; i < total; ++i)
    progress_found(i + 1, shown_member_name((*members)[static_cast<std::size_t>(i)].name));
  progress_line("...Done!");
  progress_line("Total:" + std::to_string(total) + " Files");

  const std::vector<std::optional<member_ahead>> ahead_plan = plan_members_ahead(*members, output, a.bytes->size());
  const unsigned threads = common::ahead_threads(4);
  common::ordered_ahead<std::unique_ptr<platform::pending_file>> ahead(
      members->size(), [&](std::size_t i) { return ahead_plan[i].has_value(); },
      [&](std::size_t i) {
        const member_ahead& m = *ahead_plan[i];
        make_member_folders(m.target);
        return copy_range_to_pending(m.range.start, m.range.end, archive, m.target);
      },
      threads, std::size_t{threads} * 2);

  std::set<std::filesystem::path> folders;
  for (int i = 0; i < total; ++i) {
    const indexed_member& m = (*members)[static_cast<std::size_t>(i)];
    const std::string shown = shown_member_name(m.name);
    progress_loading(i + 1, total, shown);
    const auto copied = ahead.take(static_cast<std::size_t>(i));
    const auto path = out.path_for(m.name);
    if (!path) {
      run.failed = true;
      continue;
    }
    const auto range = out.range_for(shown, m.start, m.end);
    if (!range) {
      run.failed = true;
      continue;
    }
    if (range->end - range->start < m.end - m.start) run.failed = true;  // cut at the archive's end
    if (folders.insert(path->parent_path()).second) {
      make_member_folders(*path);
      run.folders.push_back(path->parent_path());
    }
    // A copy made ahead takes its name now; one that was not made whole is made here again,
    // so that its failure is told as it always is.
    bool written = copied && *copied && (*copied)->commit();
    if (written)
      out.wrote(shown, *path);
    else
      written = copy_member(out, shown, archive, *path, *range, member_copier::new_file);
    if (written)
      run.written.insert(*path);
    else
      run.failed = true;
  }
  return true;
}

bool extract_nekoneko_archive(platform::ui& ui, const command_args& args) {
  return with_memory_box(ui, {"Memory Failed!", platform::mb_iconwarning}, [&] {
           nekoneko_run run;
           if (!read_nekoneko_index(ui, args.output, args.input, run)) return 0;
           run.out->report(ui, caption_plain);
           return run.failed ? 0 : 1;
         }) != 0;
}

bool extract_nekoneko_voice(platform::ui& ui, const command_args& args) {
  try {
    nekoneko_run run;
    if (!read_nekoneko_index(ui, args.output, args.input, run)) {
      ui.message_box("えら～にゃの…", "エラーにゅ☆", platform::mb_ok);
      return false;
    }
    progress_line("ファイル抽出完了");
    progress_line("ファイルの圧縮解除中…");
    for (const auto& folder : run.folders) decode_nbz_folder(folder, run.written, *run.out, run.failed);
    progress_line("Done!");
    run.out->report(ui, caption_plain);
    return !run.failed;
  } catch (const std::bad_alloc&) {
    ui.message_box("MemoryGetter is failed!", "Err", platform::mb_iconwarning);
    return false;
  }
}

bool decode_nbz_folder(const std::filesystem::path& folder, const std::set<std::filesystem::path>& extracted,
                       member_output& out, bool& failed) {
  std::error_code ec;
  // Listed and read through the output door: the folder the run wrote into, wherever it stands now.
  const auto listed = platform::list_output_folder(folder, "*.nbz");
  if (!listed) return false;
  std::vector<std::filesystem::path> voices;
  for (auto nbz : *listed)
    if (extracted.count(nbz)) voices.push_back(std::move(nbz));  // not this run's: the user's own file stays
  const auto wav_of = [&](const std::filesystem::path& nbz) {
    const std::string name = nbz.filename().native();
    return folder / (name.substr(0, name.size() - 4) + ".wav");
  };
  // Voices are decoded ahead by a few threads, each into its pending file; they take
  // their names here, in folder order, after their progress line.
  const unsigned threads = common::ahead_threads(4);
  common::ordered_ahead<std::unique_ptr<platform::pending_file>> ahead(
      voices.size(), [](std::size_t) { return true; },
      [&](std::size_t i) { return decode_nbz_pending(voices[i], wav_of(voices[i])); }, threads,
      std::size_t{threads} * 2);
  for (std::size_t i = 0; i < voices.size(); ++i) {
    const std::filesystem::path& nbz = voices[i];
    progress_line("データの圧縮解除中…[" + nbz.filename().native() + "]");
    // One not decoded whole ahead is decoded again here, so that only this attempt tells.
    std::optional<std::unique_ptr<platform::pending_file>> decoded = ahead.take(i);
    bool written = decoded && *decoded && (*decoded)->commit();
    std::string why;
    if (!written) {
      decoded.reset();
      const auto here = decode_nbz_pending(nbz, wav_of(nbz), &why);
      written = here && here->commit();
      if (here && !written) why = text_reason(here->error());
    }
    if (written) {
      platform::remove_output_file(nbz, ec);
    } else {
      out.note(nbz.lexically_relative(out.folder()).string(), text_with_reason(text_kept_unconverted, why));
      failed = true;
    }
  }
  return true;
}

std::unique_ptr<platform::pending_file> decode_nbz_pending(const std::filesystem::path& nbz,
                                                           const std::filesystem::path& wav, std::string* why) {
  if (common::allocation_fails_ahead()) {
    // As when the decoder cannot have its memory.
    if (why) *why = text_no_memory;
    return nullptr;
  }
  conversion_input source = written_input(nbz);
  if (!source.file && why) *why = text_reason(source.error);
  std::FILE* in = source.file.release();
  if (!in) return nullptr;
  if (std::fseek(in, nekoneko_archive_format::nbz_head_size, SEEK_SET) != 0) {
    std::fclose(in);
    return nullptr;
  }
  auto out = std::make_unique<platform::pending_file>(wav, platform::pending_file_options{.unnamed = true});
  if (!out->ok()) {
    if (why) *why = text_reason(out->error());
    std::fclose(in);
    return nullptr;
  }
  if (!bunzip_file_to_file(in, out->fd(), why)) return nullptr;  // the temporary goes with it
  return out;
}

bool decode_nbz_file(const std::filesystem::path& nbz, const std::filesystem::path& wav) {
  const auto out = decode_nbz_pending(nbz, wav);
  return out && out->commit();
}

bool bunzip_file_to_file(std::FILE* input, int output_fd, std::string* why) {
  // A plain stream of the reading kind: only memory keeps it from opening.
  common::bz_file_ptr f = common::bz_open(input, "r");
  if (!f) {
    if (why) *why = text_no_memory;
    std::fclose(input);
    return false;
  }
  std::vector<std::uint8_t> step(65536);
  bool ok = true;
  for (;;) {
    const std::ptrdiff_t got = common::bz_read(*f, step.data(), step.size());
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    errno = 0;
    if (!platform::write_all(output_fd, step.data(), static_cast<std::size_t>(got))) {
      // A full disk, most often: the reason goes with the voice that stays.
      if (why) *why = text_reason(errno);
      ok = false;
      break;
    }
  }
  return common::bz_close(std::move(f)) == 0 && ok;
}

}  // namespace qm
