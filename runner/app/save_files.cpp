/*
 * Names, stamps, reads and writes the runner's documents in the save folder, and mends a stored
 * screen size that is out of range. A file that cannot be used is only marked at first, in a set
 * that loading and saving share; the next save under that name moves it aside before writing. A
 * load that falls back to defaults therefore leaves the file where it is. Part files left by
 * interrupted writes are removed separately, by names derived from the runner's own files.
 */
#include "runner/app/save_files.h"

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/output_root.h"
#include "platform/pending_file.h"
#include "runner/core/file_data.h"
#include "runner/core/file_serializer.h"
#include "runner/core/log.h"
#include "runner/core/read_flags.h"
#include "runner/core/system.h"
#include "runner/core/xml.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace vespra {

namespace {

constexpr std::int32_t max_screen_side = 8192;
// Ten pages of ten slots: savedata001.vxr to savedata100.vxr.
constexpr std::int32_t slot_files = 100;
// The runner's documents are a few KB; a bigger file is damaged, and reading
// it (a sparse file of gigabytes costs no disk) would only cost time and memory.
constexpr std::uint32_t document_size_limit = std::uint32_t{16} << 20;

}  // namespace

// The number is padded to at least three digits, so 7 gives savedata007.vxr; the buffer has room
// for any 32-bit value.
shared_string slot_file_name(std::int32_t n) {
  char name[32];
  std::snprintf(name, sizeof name, "savedata%03d.vxr", n);
  return name;
}

shared_string system_file_name() { return "vespra.vxr"; }
shared_string flag_file_name() { return "flag.vxr"; }
shared_string kept_file_name(const shared_string& name) { return shared_string(name.str() + ".bad"); }

// tm_year counts from 1900 and tm_mon from 0, hence the additions. The load and save screens show
// these two texts beside each slot.
void stamp_document_time(xml& document, const std::tm& local) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  document.date = text;
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  document.time = text;
}

void stamp_document_info(xml& document, const file_serializer& files) { document.info = files.source_info(); }

// False covers a missing, oversized, unreadable or malformed file alike, so callers that treat a
// missing file differently ask exists first.
bool document_files::load_document(const shared_string& name, xml& document) {
  if (!files_.exists(name, area_save)) return false;
  file_data data;
  return files_.load_file_data(data, name, area_save, document_size_limit) && document.load(data);
}

// The document is turned into bytes before any file is touched, so a failure there leaves the old
// file and its mark as they were. The stamps stay in the document even if the write fails.
bool document_files::save_document(const shared_string& name, xml& document) {
  last_error_ = 0;
  last_unmoved_ = {};
  stamp_document_time(document, clock_.local_time());
  stamp_document_info(document, files_);
  file_data data;
  // sav gives no reason of its own, so its failure is reported as lack of memory.
  if (!document.sav(data)) {
    last_error_ = ENOMEM;
    return false;
  }
  // If the marked file cannot be moved the write is given up, as it would destroy the only copy.
  if (set_aside_.count(name) != 0 && !move_aside(name)) return false;
  return files_.save_file_data(data, name, area_save, &last_error_);
}

bool document_files::move_aside(const shared_string& name) {
  // Once, before the first write, so that what the file held is not
  // overwritten unseen; a file moved aside earlier gives way to it.
  const std::optional<std::filesystem::path> from = resolve_save_path(files_.save_dir, name.view());
  std::error_code error;
  if (from) platform::move_output_replacing(*from, from->parent_path() / kept_file_name(name).str(), error);
  if (error && error != std::errc::no_such_file_or_directory) {
    log_warning("warning : main::save document - %s cannot be moved to %s: %s\n", name.c_str(),
                kept_file_name(name).c_str(), error.message().c_str());
    // The name is kept with the error so that a caller can tell a failed move from a failed write.
    last_error_ = error.value();
    last_unmoved_ = name;
    return false;
  }
  // The mark goes only after the move, so a failed one is tried again at the next save. Later
  // saves then replace the runner's own file and leave the .bad copy alone.
  set_aside_.erase(name);
  return true;
}

void document_files::set_aside(const shared_string& name, const char* method, const char* what, const char* instead) {
  log_warning("warning : main::%s - %s is not %s; %s, and it is moved to %s before it is written again\n", method,
              name.c_str(), what, instead, kept_file_name(name).c_str());
  set_aside_.insert(name);
}

// Fills the document but loads nothing into the state. Without a usable file it receives the
// state's current profile, so the caller gets a profile either way unless save_profile fails.
bool document_files::load_system_document(const shared_string& name, xml& document, const system& state) {
  if (files_.exists(name, area_save)) {
    if (load_document(name, document) && document.kind == "profile") return true;
    set_aside(name, "load system document", "a system file", "the defaults are used");
    document.clear();
  }
  return state.save_profile(document);
}

// A missing or unusable file is no failure here, as the game can run without read flags; false
// comes only from load_read_flags.
bool document_files::load_flag_document(const shared_string& name, xml& document, system& state) {
  if (!files_.exists(name, area_save)) return true;
  if (!load_document(name, document) || document.kind != read_flag_kind) {
    set_aside(name, "load flag document", "a read-flag file", "no message counts as read");
    document.clear();
    return true;
  }
  return state.load_read_flags(document);
}

// The paths are collected first and removed afterwards, so the folder does not change while it is
// being matched. If it cannot be listed, nothing is removed.
void document_files::remove_part_files() {
  std::vector<std::string> own = {system_file_name().str(), flag_file_name().str()};
  for (std::int32_t n = 1; n <= slot_files; ++n) own.push_back(slot_file_name(n).str());
  std::vector<std::filesystem::path> left;
  for (const auto& path :
       platform::list_output_folder(files_.save_dir).value_or(std::vector<std::filesystem::path>{})) {
    const std::string entry = path.filename().string();
    for (const std::string& name : own) {
      if (!platform::is_pending_name_of(entry, name)) continue;
      struct stat st {};
      std::error_code ignored;
      // An entry that is not a regular file, or whose status cannot be read, is left in place.
      if (platform::output_entry_status(path, st, ignored) && S_ISREG(st.st_mode)) left.push_back(path);
      break;
    }
  }
  for (const auto& path : left) {
    std::error_code error;
    if (platform::remove_output_file(path, error)) {
      log_warning("warning : main::start up - %s was left by a write that was cut short; it is removed\n",
                  path.filename().c_str());
    } else {
      log_warning("warning : main::start up - %s cannot be removed: %s\n", path.filename().c_str(),
                  error.message().c_str());
    }
  }
}

// Each side is judged alone: a width of 0 with a height of 768 becomes 800 by 768.
void mend_screen_size(system& state) {
  const struct {
    value_id id;
    std::int32_t fallback;
    const char* name;
  } sides[] = {{ids::sys_width, 800, "sys_width"}, {ids::sys_height, 600, "sys_height"}};
  for (const auto& side : sides) {
    const std::int32_t value = state.global_integer(side.id);
    if (value >= 1 && value <= max_screen_side) continue;
    log_warning("%s %d is out of range; %d is used\n", side.name, value, side.fallback);
    state.global_system[side.id] = script_value::from_integer(side.fallback);
    // Marks the profile as changed so that the mended value is due to be written too.
    state.profile_dirty = true;
  }
}

}  // namespace vespra
