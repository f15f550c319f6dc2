#include "converter/app/pickers.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace qm {

namespace {

// Where the folder browser opens: the user's home folder.
std::filesystem::path start_folder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

}  // namespace

std::optional<std::filesystem::path> pick_input_file(platform::ui& ui, std::string_view filter_bytes,
                                                     const picker_texts& texts) {
  auto picked = ui.pick_file(texts.open_title, texts.ok_label, platform::parse_filter_text(filter_bytes));
  if (!picked || picked->empty()) return std::nullopt;
  return picked;
}

std::optional<std::filesystem::path> pick_output_folder(platform::ui& ui, std::string_view title,
                                                        platform::pick_role role) {
  auto picked = ui.pick_folder(title, start_folder(), role);
  // A pick without a real folder would make a worker write below "/"; it is a cancel.
  if (!picked || picked->empty()) return std::nullopt;
  return picked;
}

}  // namespace qm
