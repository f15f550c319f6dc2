/*
 * Holds the runner's fixed texts, converted from UTF-8 to CP932 when the table is first used, and
 * words the alerts about files that could not be written. The alert functions build a sentence and
 * a reason in UTF-8 and convert the result once, at the end. show_alert converts back to UTF-8 for
 * the message box and keeps the text it was given for alert_text.
 */
#include "runner/core/builtin_texts.h"

#include "common/shared_texts.h"
#include "platform/text.h"
#include "platform/ui.h"

#include <cerrno>
#include <string>

namespace vespra {

namespace {

// Ids need not be contiguous: 18 and 36 to 42 have no row, so text() answers the empty text for
// them unless add_text supplies one.
struct text_row {
  std::int32_t id;
  const char* utf8;
};

// Written here in UTF-8; the table holds them as CP932, as every runner text.
constexpr text_row text_rows[] = {
    {1, "ヴェスプラ"},
    {2, "0.00"},
    {3, "既読スキップ"},
    {4, "ウィンドウ消去"},
    {5, "ｾｰﾌﾞ"},
    {6, "ﾛｰﾄﾞ"},
    {7, "Recollection"},
    {8, "Environmental setup"},
    {9, "タイトルへ"},
    {10, "終了"},
    {11, "△"},
    {12, "▽"},
    {13, "柊木"},
    {14, "湊斗"},
    {15, "ミナ"},
    {16, "くん"},
    {17, "ＭＳ ゴシック"},
    {19, "超低速"},
    {20, "低速"},
    {21, "通常"},
    {22, "高速"},
    {23, "超高速"},
    {24, "ｳｴｲﾄ無し"},
    {25, "通常"},
    {26, "高速"},
    {27, "ジャンプ"},
    {28, "ﾌｧｲﾙ出力"},
    {29, "ｳｨﾝﾄﾞｳ表示"},
    {30, "none"},
    {31, "error"},
    {32, "allert"},
    {33, "report"},
    {34, "auto"},
    {35, "a A あ ぁ ア ァ"},
    {43, "script error"},
};

// The alert for a file that was not written: what, then the reason in brackets.
shared_string not_saved_text(const std::string& what, int error, const shared_string& unmoved,
                             const shared_string& kept) {
  std::string reason = common::text_reason(error);
  if (!unmoved.empty()) {
    // The write stopped at moving the unreadable file aside: that move's
    // reason, naming both; EISDIR means a folder holds the kept name.
    const std::string to = platform::cp932_to_utf8(kept.view());
    // This replaces only the errno wording; the next line still puts it after the names of both
    // files.
    if (error == EISDIR) reason = to + " はフォルダです";
    reason = "読み込めなかった " + platform::cp932_to_utf8(unmoved.view()) + " を " + to + " に移せません：" + reason;
  }
  // The callers pass the sentence up to its verb ending: for slot 3, "3番にセーブ" becomes
  // "3番にセーブできませんでした".
  return cp932_text(common::text_with_reason(what + "できませんでした", reason));
}

shared_string& alert_storage() {
  // A function-local static is built on first use, so the order in which other statics are built
  // does not matter.
  static shared_string text;
  return text;
}

}  // namespace

builtin_text_table& builtin_text_table::instance() {
  static builtin_text_table table;
  return table;
}

builtin_text_table::builtin_text_table() {
  menu_items_.reserve(8);
  // Entry 0 is thus text 3 and entry 7, the last, is text 10.
  for (std::int32_t id = 3; id <= 10; ++id) menu_items_.push_back(id);
  for (const text_row& row : text_rows) add_text(row.id, cp932_text(row.utf8));
}

void builtin_text_table::add_text(std::int32_t id, shared_string text) { texts_.try_emplace(id, std::move(text)); }

shared_string builtin_text_table::text(std::int32_t id) const {
  auto it = texts_.find(id);
  return it == texts_.end() ? shared_string() : it->second;
}

shared_string builtin_text_table::menu_label(std::int32_t entry) const {
  // Id 0 has no row in the table, so it stands for the empty text here.
  if (entry < 0 || static_cast<std::size_t>(entry) >= menu_items_.size()) return text(0);
  return text(menu_items_[entry]);
}

shared_string slot_not_saved_text(std::int32_t n, int error, const shared_string& unmoved, const shared_string& kept) {
  return not_saved_text(std::to_string(n) + "番にセーブ", error, unmoved, kept);
}

shared_string system_file_not_saved_text(int error, const shared_string& unmoved, const shared_string& kept) {
  return not_saved_text("vespra.vxr に設定を保存", error, unmoved, kept);
}

shared_string flag_file_not_saved_text(int error, const shared_string& unmoved, const shared_string& kept) {
  return not_saved_text("flag.vxr に既読の記録を保存", error, unmoved, kept);
}

shared_string save_folder_refused_text(int error, bool standing) {
  // The empty folder keeps the path out of the alert.
  return cp932_text(save_folder_refused_line({}, error, standing));
}

std::string save_folder_refused_line(std::string_view folder, int error, bool standing) {
  std::string what = standing ? "セーブのフォルダに書き込めません" : "セーブのフォルダを作成できません";
  if (!folder.empty()) what += ": " + std::string(folder);
  return common::text_with_reason(what, common::text_reason(error));
}

const shared_string& alert_text() { return alert_storage(); }

bool show_alert(const shared_string& text) {
  // Stored before the box opens, so alert_text() has the text whichever way the box is closed.
  alert_storage() = text;
  std::string message = platform::cp932_to_utf8(alert_storage().view());
  std::string caption = platform::cp932_to_utf8(builtin_text_table::instance().text(text_ids::title).view());
  return platform::current_ui().message_box(message, caption, platform::mb_ok) == platform::id_ok;
}

}  // namespace vespra
