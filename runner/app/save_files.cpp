#include "runner/app/save_files.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/clock.h"
#include "runner/core/file_data.h"
#include "runner/core/file_serializer.h"
#include "runner/core/log.h"
#include "runner/core/read_flags.h"
#include "runner/core/system.h"
#include "runner/core/xml.h"

namespace vespra {

namespace {

constexpr std::int32_t max_screen_side = 8192;

}  // namespace

shared_string slot_file_name(std::int32_t n) {
  char name[32];
  std::snprintf(name, sizeof name, "savedata%03d.vxr", n);
  return name;
}

shared_string system_file_name() { return "vespra.vxr"; }
shared_string flag_file_name() { return "flag.vxr"; }
shared_string bad_system_file_name() { return "vespra.vxr.bad"; }

void stamp_document_time(xml& document, const std::tm& local) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  document.date = text;
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  document.time = text;
}

void stamp_document_info(xml& document, const file_serializer& files) { document.info = files.source_info(); }

bool document_files::load_document(const shared_string& name, xml& document) {
  if (!files_.exists(name, area_save)) return false;
  file_data data;
  return files_.load_file_data(data, name, area_save) && document.load(data);
}

bool document_files::save_document(const shared_string& name, xml& document) {
  stamp_document_time(document, clock_.local_time());
  stamp_document_info(document, files_);
  file_data data;
  if (!document.sav(data)) return false;
  if (bad_system_file_ && name == system_file_name()) {
    // Once, so that the globals it held are not overwritten unseen.
    bad_system_file_ = false;
    std::error_code error;
    std::filesystem::rename(files_.save_dir / system_file_name().str(), files_.save_dir / bad_system_file_name().str(),
                            error);
    if (error) log_warning("%s: %s\n", bad_system_file_name().c_str(), error.message().c_str());
  }
  return files_.save_file_data(data, name, area_save);
}

bool document_files::load_system_document(const shared_string& name, xml& document, const system& state) {
  if (files_.exists(name, area_save)) {
    if (load_document(name, document) && document.kind == "profile") return true;
    log_warning("%s is not a system file; the defaults are used\n", name.c_str());
    bad_system_file_ = true;
    document.clear();
  }
  return state.save_profile(document);
}

bool document_files::load_flag_document(const shared_string& name, xml& document, system& state) {
  if (!files_.exists(name, area_save)) return true;
  if (!load_document(name, document) || document.kind != read_flag_kind) {
    log_warning("%s is not a read-flag file; no message counts as read\n", name.c_str());
    return true;
  }
  return state.load_read_flags(document);
}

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
    state.profile_dirty = true;
  }
}

}  // namespace vespra
