/*
 * Compares the built-in text table, the alert box and the failed-save messages with fixed expected
 * strings. The table holds CP932 bytes, so an expected value is written either as byte escapes or
 * as a UTF-8 literal passed through cp932_text. The box tests check the other direction, where a
 * CP932 text arrives at the user interface as UTF-8. The table, the current user interface and the
 * last alert text are shared by the process, so a test that installs its own interface has to take
 * it out again before that object goes out of scope.
 */
#include "runner/core/builtin_texts.h"

#include "platform/headless_ui.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>
#include <string>

namespace vespra {
namespace {

std::string bytes(const shared_string& s) { return s.str(); }

TEST(builtin_text_table, texts_are_cp932_bytes) {
  const builtin_text_table& t = builtin_text_table::instance();
  EXPECT_EQ(bytes(t.text(5)), "\xBE\xB0\xCC\xDE");
  // ASCII letters and spaces keep one byte while the kana take two. The trail bytes 0x41 and 0x40
  // after 0x83 fall in the ASCII range, so code that walks these texts must step by character, not
  // by byte.
  EXPECT_EQ(bytes(t.text(35)), "\x61\x20\x41\x20\x82\xA0\x20\x82\x9F\x20\x83\x41\x20\x83\x40");
  EXPECT_EQ(bytes(t.text(1)), cp932_text("ヴェスプラ").str());
  EXPECT_EQ(bytes(t.text(17)), "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E");
  EXPECT_EQ(bytes(t.text(43)), "script error");
}

TEST(builtin_text_table, lookups) {
  const builtin_text_table& t = builtin_text_table::instance();
  struct row {
    const char* what;
    shared_string got;
    std::string want;
  };
  // Ids without a text and numbers out of range, negative ones included, give an empty text
  // instead of an error. A menu label is asked by position: 7 still has one, 8 does not.
  const row rows[] = {
      {"text 0", t.text(0), ""},
      {"text 18", t.text(18), ""},
      {"text 40", t.text(40), ""},
      {"text 44", t.text(44), ""},
      {"text -1", t.text(-1), ""},
      {"menu 0", t.menu_label(0), cp932_text("既読スキップ").str()},
      {"menu 5", t.menu_label(5), "Environmental setup"},
      {"menu 7", t.menu_label(7), cp932_text("終了").str()},
      {"menu 8", t.menu_label(8), ""},
      {"menu -1", t.menu_label(-1), ""},
      {"text 32", t.text(32), "allert"},
  };
  for (const row& r : rows) EXPECT_EQ(bytes(r.got), r.want) << r.what;

  // The list has eight ids, which agrees with position 7 being the last one with a label in the
  // rows above.
  EXPECT_EQ(t.menu_items(), (std::vector<std::int32_t>{3, 4, 5, 6, 7, 8, 9, 10}));
  // The same characters under two ids.
  EXPECT_EQ(t.text(21), t.text(25));
  EXPECT_EQ(t.text(22), t.text(26));
  EXPECT_EQ(bytes(t.text(21)), cp932_text("通常").str());
}

TEST(builtin_text_table, an_id_keeps_its_first_text) {
  builtin_text_table& t = builtin_text_table::instance();
  const shared_string before = t.text(text_ids::title);
  // The id is taken, so this call has to change nothing. An overwrite would also reach tests that
  // run later in the same process, since the instance is shared.
  t.add_text(text_ids::title, "other");
  EXPECT_EQ(t.text(text_ids::title), before);
}

TEST(show_alert, headless_prints_the_box_and_answers_ok) {
  std::ostringstream out;
  platform::headless_ui ui(&out);
  platform::set_current_ui(&ui);
  const shared_string text = builtin_text_table::instance().text(text_ids::script_error);
  EXPECT_TRUE(show_alert(text));
  // The interface lives on this stack frame and the global pointer would outlast it. The checks
  // made while it is installed are EXPECTs, which don't leave the function early and skip this
  // line.
  platform::set_current_ui(nullptr);

  EXPECT_EQ(out.str(), "[ヴェスプラ] script error\n");
  EXPECT_EQ(alert_text(), text);
  // An ASSERT, because the next line indexes the list and would read past an empty one.
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].flags, platform::mb_ok);
}

TEST(show_alert, a_text_in_cp932_reaches_the_box_as_utf8) {
  platform::headless_ui ui;
  platform::set_current_ui(&ui);
  EXPECT_TRUE(show_alert(cp932_text("データがありません")));
  platform::set_current_ui(nullptr);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "データがありません");
  EXPECT_EQ(ui.boxes[0].caption, "ヴェスプラ");
  // Only the box gets UTF-8; the remembered alert text keeps the CP932 bytes it was given.
  EXPECT_EQ(alert_text(), cp932_text("データがありません"));
}

// Several error numbers share one wording: EROFS and EACCES, ENOSPC and EFBIG. Zero gives an
// unknown reason, and a number without a wording is shown itself, as 9 for EBADF. With two file
// names added, the reason speaks of the move from the first to the second. Slot 13 is shown as 13
// although its file is savedata013.vxr.
TEST(not_saved_texts, name_the_file_and_the_reason_in_words) {
  const struct {
    shared_string text;
    const char* shown;
  } rows[] = {
      {slot_not_saved_text(13, EROFS), "13番にセーブできませんでした（書き込みが許可されていません）"},
      {slot_not_saved_text(100, EACCES), "100番にセーブできませんでした（書き込みが許可されていません）"},
      {slot_not_saved_text(1, ENOSPC), "1番にセーブできませんでした（ディスクの空き容量が足りません）"},
      {slot_not_saved_text(2, EFBIG), "2番にセーブできませんでした（ディスクの空き容量が足りません）"},
      {system_file_not_saved_text(EIO),
       "vespra.vxr に設定を保存できませんでした（読み書きに失敗しました（装置のエラー））"},
      {system_file_not_saved_text(EISDIR), "vespra.vxr に設定を保存できませんでした（フォルダです）"},
      {flag_file_not_saved_text(0), "flag.vxr に既読の記録を保存できませんでした（理由は分かりません）"},
      {flag_file_not_saved_text(ENOMEM), "flag.vxr に既読の記録を保存できませんでした（メモリが足りません）"},
      {flag_file_not_saved_text(EBADF), "flag.vxr に既読の記録を保存できませんでした（エラー番号 9）"},
      // Stopped at moving a file that could not be read aside: the file in the way is named.
      {flag_file_not_saved_text(EISDIR, "flag.vxr", "flag.vxr.bad"),
       "flag.vxr に既読の記録を保存できませんでした（読み込めなかった flag.vxr を flag.vxr.bad に移せません："
       "flag.vxr.bad はフォルダです）"},
      {system_file_not_saved_text(EACCES, "vespra.vxr", "vespra.vxr.bad"),
       "vespra.vxr に設定を保存できませんでした（読み込めなかった vespra.vxr を vespra.vxr.bad に移せません："
       "書き込みが許可されていません）"},
      {slot_not_saved_text(13, EISDIR, "savedata013.vxr", "savedata013.vxr.bad"),
       "13番にセーブできませんでした（読み込めなかった savedata013.vxr を savedata013.vxr.bad に移せません："
       "savedata013.vxr.bad はフォルダです）"},
      // The save folder refused at the start: one that cannot be made, and one that stands unwritable.
      {save_folder_refused_text(ENOLINK), "セーブのフォルダを作成できません（リンクの先がありません）"},
      {save_folder_refused_text(EROFS, true), "セーブのフォルダに書き込めません（書き込みが許可されていません）"},
  };
  for (const auto& row : rows) EXPECT_EQ(bytes(row.text), cp932_text(row.shown).str()) << row.shown;
}

}  // namespace
}  // namespace vespra
