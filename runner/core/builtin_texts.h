// The runner's own texts (captions, menu labels, list entries, default names),
// looked up by a small id, the system menu's entries, the script constants and
// the profile defaults, and the alert box that reports a fatal start-up problem.
#pragma once

#include "runner/core/script_value.h"
#include "runner/core/shared_string.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vespra {

// Name -> value, as the constant table and the save documents hold them.
using named_values = std::map<shared_string, script_value>;

// Ids of the texts that other parts read by name.
namespace text_ids {
inline constexpr std::int32_t title = 1;
inline constexpr std::int32_t version = 2;
inline constexpr std::int32_t font_face = 17;
inline constexpr std::int32_t font_sample = 35;
inline constexpr std::int32_t script_error = 43;
}  // namespace text_ids

class builtin_text_table {
 public:
  // Built on first use; lives to the end of the process.
  static builtin_text_table& instance();

  // An id that already has a text keeps its first one.
  void add_text(std::int32_t id, shared_string text);
  // The CP932 text of the id; the empty text for an id without one.
  shared_string text(std::int32_t id) const;
  // The text of menu_items()[entry]; the empty text outside the list.
  shared_string menu_label(std::int32_t entry) const;
  // The system menu's entries as text ids, in display order.
  const std::vector<std::int32_t>& menu_items() const { return menu_items_; }

  // Clear the map, then fill it with the predefined script constants.
  void script_constants(named_values& target) const;
  // Clear the map, then fill it with the profile's default values.
  void default_values(named_values& target) const;

  builtin_text_table(const builtin_text_table&) = delete;
  builtin_text_table& operator=(const builtin_text_table&) = delete;

 private:
  builtin_text_table();

  std::vector<std::int32_t> menu_items_;
  std::map<std::int32_t, shared_string> texts_;
};

// The alerts for files of the player's that were not written, each with the
// reason in words (`error` an errno value, 0 when none is known): a save into
// slot n (numbered as the save screen shows it), the system file and the
// read-flag file. When the write stopped at moving a file that could not be
// read (`unmoved`) aside to `kept`, the reason is that move's and names both.
shared_string slot_not_saved_text(std::int32_t n, int error, const shared_string& unmoved = {},
                                  const shared_string& kept = {});
shared_string system_file_not_saved_text(int error, const shared_string& unmoved = {}, const shared_string& kept = {});
shared_string flag_file_not_saved_text(int error, const shared_string& unmoved = {}, const shared_string& kept = {});

// The alert when the save folder is not there and cannot be made, or is no
// folder, or (`standing`) is there and may not be written; `error` as above.
// Standard error names the folder as well.
shared_string save_folder_refused_text(int error, bool standing = false);
// The same words in UTF-8 naming the folder, for standard error; without a
// folder, the alert's.
std::string save_folder_refused_line(std::string_view folder, int error, bool standing = false);

// The last text show_alert was asked to show (empty before the first).
const shared_string& alert_text();
// Shows the text in an OK box captioned with the title text, through the
// current ui; true when it was closed with OK.
bool show_alert(const shared_string& text);

}  // namespace vespra
