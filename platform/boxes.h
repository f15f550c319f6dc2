// Message boxes and pickers as the programs ask for them: the system's box
// flags and answers, open-file and folder picks, the About box.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Message-box flags and answers keep the system's values so tables carry over.
enum box_flags : unsigned {
  mb_ok = 0x0,
  mb_okcancel = 0x1,
  mb_yesnocancel = 0x3,
  mb_yesno = 0x4,
  mb_iconerror = 0x10,
  mb_iconquestion = 0x20,
  mb_iconwarning = 0x30,
  mb_iconinformation = 0x40,
};
enum box_answer : int { id_ok = 1, id_cancel = 2, id_yes = 6, id_no = 7 };

// The buttons a box shows, in order, with the system's labels whatever the
// locale (the texts tell users to press [はい]), and the icon its flags ask for.
struct box_button {
  std::string_view label;
  int answer;
};
std::vector<box_button> box_buttons(unsigned flags);
enum class box_icon { none, information, warning, error, question };
box_icon icon_of(unsigned flags);

// The About box's caption, in the window and headless alike.
inline constexpr std::string_view about_box_caption = "バージョン情報";

// What a folder pick is for: the command's input folder or its output folder.
enum class pick_role { input, output };

struct file_filter {
  std::string description;
  std::string pattern;  // "*.pak", "*.bmp;*.png"; "*.*" has become "*"
};

// The system's filter text: pairs of NUL-ended description and pattern, the
// list ended by a second NUL; bytes past `bytes.size()` count as NUL.
std::vector<file_filter> parse_filter_text(std::string_view bytes);

// For toolkits whose patterns match case-sensitively: "*.pak" becomes "*.[pP][aA][kK]".
std::string any_case_pattern(std::string_view pattern);

class box_ui {
 public:
  virtual ~box_ui() = default;

  // Shows a box; returns the system's answer (id_ok, id_yes, ...).
  virtual int message_box(std::string_view text, std::string_view caption, unsigned flags) = 0;

  // Open-file dialog; nullopt when cancelled.
  virtual std::optional<std::filesystem::path> pick_file(std::string_view title, std::string_view ok_label,
                                                         const std::vector<file_filter>& filters) = 0;

  // Folder browser starting at `start`; nullopt when cancelled or when the pick has no real path.
  virtual std::optional<std::filesystem::path> pick_folder(std::string_view title, const std::filesystem::path& start,
                                                           pick_role role = pick_role::output) = 0;

  // One of `choices` picked from a list titled `title`; nullopt when none is chosen.
  virtual std::optional<std::string> pick_from_list(std::string_view title,
                                                    const std::vector<std::string>& choices) = 0;

  // About box (program name, icon, OK only). Returns false when it cannot be shown.
  virtual bool show_about(std::string_view program_name) { return true; }

  // A dialog the program cannot create; returns false. (Kept for the commands that ask for one.)
  virtual bool show_missing_dialog() { return false; }
};

}  // namespace platform
