#include "runner/core/system.h"

#include "runner/core/xml.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstdint>
#include <vector>

namespace vespra {
namespace {

constexpr const char* profile_kind = "profile";
constexpr const char* document_version = "1.0";

[[maybe_unused]] bool is_configuration_id(value_id id) { return id >= 30000 && id <= 39999; }

// Script variables are saved as "@" and their number (or letter) whatever
// their id, so that ids without a registered name (0, 10000..19999) and ids
// that would read back as system values (20000 and up) survive a save.
shared_string script_variable_name(value_id id) {
  char name[16] = {'@'};
  if (id >= first_letter_id && id <= last_letter_id) {
    name[1] = static_cast<char>(id - letter_id_offset);
    return shared_string(std::string_view(name, 2));
  }
  const char* end = std::to_chars(name + 1, name + sizeof name, id).ptr;
  return shared_string(std::string_view(name, static_cast<std::size_t>(end - name)));
}

bool names_script_variable(const shared_string& name) {
  return name.length() >= 2 && name[0] == '@' && name[1] >= '0' && name[1] <= '9';
}

void put_script_entries(xml& document, const value_store& store) {
  if (!document.values.empty()) {
    for (const auto& [id, value] : store) document.values[script_variable_name(id)] = value;
    return;
  }
  // Into an empty document the names go sorted, each one at the end: no
  // search through the names already there. Every id has a name of its own.
  // The sort moves small keys: the names' first eight bytes as one number
  // (they decide nearly every pair) and the entry's index for a tie.
  std::vector<shared_string> names;
  std::vector<const script_value*> values;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> order;
  names.reserve(store.size());
  values.reserve(store.size());
  order.reserve(store.size());
  for (const auto& [id, value] : store) {
    const shared_string& name = names.emplace_back(script_variable_name(id));
    std::uint64_t head = 0;
    for (std::uint32_t i = 0; i < 8; ++i) head = head << 8 | (i < name.length() ? name[i] : 0);
    order.emplace_back(head, static_cast<std::uint32_t>(values.size()));
    values.push_back(&value);
  }
  std::sort(order.begin(), order.end(), [&names](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : names[a.second].view() < names[b.second].view();
  });
  for (const auto& [head, i] : order)
    document.values.emplace_hint(document.values.end(), std::move(names[i]), *values[i]);
}

template <class Store>
void drop_empty_entries(Store& store) {
  std::erase_if(store, [](const auto& entry) { return entry.second.kind() == kind_empty; });
}

// Entries go in sorted by id, each one at the end of the store; of two with
// one id ("@0" and "@00") the later in document order wins.
void put_in_id_order(value_store& store, std::vector<std::pair<value_id, const script_value*>>& entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [id, value] : entries) store.insert_or_assign(store.end(), id, *value);
}

void trim_history(std::deque<value_store>& history) {
  while (history.size() > history_limit) history.pop_back();
}

void rewind(value_store& store, const value_store& record) {
  for (const auto& [id, old] : record) store[id] = old;
}

shared_string group_text(const value_store& store, value_id base, std::int32_t n, std::int32_t limit) {
  if (n < 0 || n >= limit) return {};
  return find_value_by_id(store, base + n).to_string();
}

}  // namespace

const script_value& find_value_by_id(const value_store& store, value_id id) {
  auto it = store.find(id);
  return it == store.end() ? empty_value : it->second;
}

system::system(system_seams seams) : seams_(std::move(seams)) {}

system::~system() { reset(); }

void system::reset() {
  local_script.clear();
  local_system.clear();
  local_named.clear();
  global_script.clear();
  global_system.clear();
  global_named.clear();
  constants.clear();
  message_texts.clear();
  read_flags.clear();
  current_flag_index = -1;
  profile_dirty = read_flags_dirty = screen_dirty = text_dirty = false;
  skip_mode = skip_none;
  history_pending = false;
  jump = {};
  drop_history();
  interpreter_stack.clear();
}

bool system::restart() {
  local_script.clear();
  local_system.clear();
  local_named.clear();
  drop_history();
  // The old game's levels go, so that the start script is the only one.
  interpreter_stack.clear();
  jump = {};
  perform_gosub(start_script(), -1, 1, 1, {});
  apply_loaded_state();
  return true;
}

bool system::apply_loaded_state() {
  for (const auto& [id, value] : global_script) local_script[id] = value;
  drop_empty_entries(local_script);
  drop_empty_entries(local_system);
  drop_empty_entries(local_named);
  restore_call_stack();
  screen_dirty = true;
  skip_mode = skip_none;
  history_pending = false;
  text_dirty = true;
  jump = {};
  set_cd_audio_info(cd_audio_info_text());
  set_wave_audio_info(wave_audio_info_text());
  return true;
}

const script_value& system::get_variable(value_id id) const {
  if (auto it = global_script.find(id); it != global_script.end()) return it->second;
  return find_value_by_id(local_script, id);
}

void system::set_variable(value_id id, const script_value& value) {
  if (auto it = global_script.find(id); it != global_script.end()) {
    it->second = value;
    profile_dirty = true;
  }
  store_local_variable(id, value);
}

void system::history_marks::start_over(const value_store& front) {
  record = reinterpret_cast<std::uintptr_t>(&front);
  size = front.size();
  recorded.assign(count, false);
}

void system::record_old_value(std::deque<value_store>& history, history_marks& marks, const value_store& store,
                              value_id id) {
  if (history.empty()) return;
  value_store& record = history.front();
  if (reinterpret_cast<std::uintptr_t>(&record) != marks.record || record.size() != marks.size)
    marks.start_over(record);
  // Most writes are to ids recorded already: the marks answer those.
  const std::int64_t k = std::int64_t{id} - marks.first;
  const bool marked = k >= 0 && k < marks.count;
  if (marked && marks.recorded[static_cast<std::size_t>(k)]) return;
  if (auto [it, added] = record.try_emplace(id); added) it->second = find_value_by_id(store, id);
  marks.size = record.size();
  if (marked) marks.recorded[static_cast<std::size_t>(k)] = true;
}

void system::store_local_variable(value_id id, const script_value& value) {
  record_old_value(script_history, script_marks_, local_script, id);
  local_script[id] = value;
}

void system::set_value(value_id id, const script_value& value) {
  assert(!is_configuration_id(id) && "configuration values change only through the profile");
  record_old_value(system_history, system_marks_, local_system, id);
  local_system[id] = value;
}

void system::erase_value(value_id id) {
  record_old_value(system_history, system_marks_, local_system, id);
  local_system.erase(id);
}

shared_string system::meswin_info_text(std::int32_t n) const {
  return group_text(global_system, ids::meswin_info, n, group_size);
}
shared_string system::message_text(std::int32_t n) const {
  return group_text(local_system, ids::message_text, n, group_size);
}
shared_string system::message_info_text(std::int32_t n) const {
  return group_text(local_system, ids::message_info, n, group_size);
}
shared_string system::sel_info_text(std::int32_t n) const {
  return group_text(local_system, ids::sel_info, n, group_size);
}
shared_string system::image_info_text(std::int32_t n) const {
  return group_text(local_system, ids::image_info, n, group_size);
}
shared_string system::stack_info_text(std::int32_t n) const {
  return group_text(local_system, ids::stack_info, n, static_cast<std::int32_t>(call_stack_limit));
}

void system::push_history() {
  update_stack_info();
  script_history.emplace_front();
  trim_history(script_history);
  system_history.emplace_front();
  trim_history(system_history);
}

bool system::rollback(std::int32_t n) {
  for (std::int64_t i = 0; i <= n && !script_history.empty() && !system_history.empty(); ++i) {
    rewind(local_script, script_history.front());
    script_history.pop_front();
    rewind(local_system, system_history.front());
    system_history.pop_front();
  }
  script_history.emplace_front();
  system_history.emplace_front();
  return apply_loaded_state();
}

void system::drop_history() {
  script_history.clear();
  system_history.clear();
}

shared_string system::history_text(std::int32_t n) const {
  if (n < 0 || static_cast<std::size_t>(n) >= system_history.size()) return {};
  return find_value_by_id(system_history[static_cast<std::size_t>(n)], ids::next_message_text).to_string();
}

bool system::save_snapshot(xml& document) const {
  document.clear();
  document.kind = snapshot_kind;
  document.version = document_version;
  // The newest records' old values replace the current ones: the snapshot
  // holds the state as of the newest record, the start of the message shown.
  put_script_entries(document, local_script);
  if (!script_history.empty()) put_script_entries(document, script_history.front());
  for (const auto& [id, value] : local_system) document.values[id_to_name(id)] = value;
  if (!system_history.empty())
    for (const auto& [id, value] : system_history.front()) document.values[id_to_name(id)] = value;
  for (const auto& [name, value] : local_named) document.values[name] = value;
  drop_empty_entries(document.values);
  return true;
}

bool system::load_snapshot(const xml& document) {
  if (document.kind != snapshot_kind) return false;
  local_script.clear();
  local_system.clear();
  local_named.clear();
  sort_entries(document, local_script, local_system, local_named);
  drop_history();
  script_history.emplace_front();
  system_history.emplace_front();
  return apply_loaded_state();
}

bool system::save_profile(xml& document) const {
  document.clear();
  document.kind = profile_kind;
  document.version = document_version;
  put_script_entries(document, global_script);
  for (const auto& [id, value] : global_system) document.values[id_to_name(id)] = value;
  for (const auto& [name, value] : global_named) document.values[name] = value;
  drop_empty_entries(document.values);
  return true;
}

bool system::load_profile(const xml& document) {
  if (document.kind != profile_kind) return false;
  global_script.clear();
  global_system.clear();
  global_named.clear();
  sort_entries(document, global_script, global_system, global_named);
  return true;
}

void system::sort_entries(const xml& document, value_store& script, value_store& state, named_values& named) const {
  std::vector<std::pair<value_id, const script_value*>> script_entries, state_entries;
  for (const auto& [name, value] : document.values) {
    const value_id id = name_to_id(name);
    if (names_script_variable(name) || (id != 0 && !is_system_id(id)))
      script_entries.emplace_back(id, &value);
    else if (id != 0)
      state_entries.emplace_back(id, &value);
    else
      named.insert_or_assign(named.end(), name, value);  // the names come sorted
  }
  put_in_id_order(script, script_entries);
  put_in_id_order(state, state_entries);
}

bool system::save_read_flags(xml& document) const { return read_flags.save(document); }

bool system::load_read_flags(const xml& document) { return read_flags.load(document); }

}  // namespace vespra
