// The menu "QM_MENU" as data: parsed from the rows compiled into the program.
#pragma once

#include "platform/ui.h"

#include <ostream>
#include <string_view>
#include <vector>

namespace qm {

// Rows "depth<TAB>kind<TAB>id<TAB>state<TAB>label"; '#' lines and blank lines
// are skipped. Throws std::runtime_error naming the line of a malformed row.
std::vector<platform::menu_node> parse_menu_rows(std::string_view text);

// The converter's menu, parsed once.
const std::vector<platform::menu_node>& qm_menu();

// The label of the first item carrying `id`, "" when none does.
std::string_view menu_label(int id);

// The tree as `quillmarch-tern menu` prints it: two blanks of indent a level;
// a popup as `+ "label"`, an item as `id "label"` with ` grayed` or
// ` inactive` after it, a separator as `---`.
void print_menu(std::ostream& out, const std::vector<platform::menu_node>& menu);

}  // namespace qm
