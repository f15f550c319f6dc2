// The texts that more than one program shows, so that each spells them alike:
// the converter's and the compressor's shared box words, and the reason a
// file operation failed (the runner shows it too, in CP932).
#pragma once

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace common {

inline constexpr std::string_view text_completed = "処理を完了しました";
// The busy box's words while a command's long work runs.
inline constexpr std::string_view text_busy = "処理中です…";
// A program that cannot learn its own folder (no /proc).
inline constexpr std::string_view text_own_folder_unknown =
    "このプログラムのあるフォルダが分かりません（/proc/self/exe を読めません）";
inline constexpr std::string_view text_pick_input = "対象ファイルの指定";
inline constexpr std::string_view text_run = "実行";
// What a picked output folder cannot do: be made, or, standing, be written.
inline constexpr std::string_view text_output_unwritable = "保存先フォルダに書き込めません";
inline constexpr std::string_view text_output_folder_not_made = "保存先フォルダを作れません";
// A pick that a run without a window was not given on its command line.
inline std::string text_option_not_given(std::string_view option) {
  return std::string(option) + " が指定されていません";
}

// Why the system refused, in the user's words; `error` is an errno value.
inline std::string text_reason(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
      return "書き込みが許可されていません";
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return "ディスクの空き容量が足りません";
    case ENAMETOOLONG:
      return "名前が長すぎます";
    case ELOOP:
    case EXDEV:
      return "保存先フォルダの中にリンクがあります";
    case ENOLINK:  // the door's word for a link followed to nothing
      return "リンクの先がありません";
    case ESTALE:  // the door's word for a picked path that changed while the command ran
      return "実行中にフォルダが変わりました";
    case EEXIST:
      return "同じ名前のファイルが既にあります";
    case ENOENT:
      return "ファイルまたはフォルダが見つかりません";
    case ENOTDIR:
      return "フォルダではないものがパスの途中にあります";
    case EISDIR:
      return "フォルダです";
    case EINVAL:
      return "普通のファイルではありません";
    case EIO:
      return "読み書きに失敗しました（装置のエラー）";
    case ENOMEM:
      return "メモリが足りません";
    default:
      return error == 0 ? "理由は分かりません" : "エラー番号 " + std::to_string(error);
  }
}

// What became of a file, with its reason in brackets when there is one.
inline std::string text_with_reason(std::string_view what, std::string_view reason) {
  std::string t(what);
  if (!reason.empty()) {
    t += "（";
    t += reason;
    t += "）";
  }
  return t;
}

// Why the picked output folder cannot serve, with `error`'s reason: it cannot be
// made, or, when something `stood` at its path as the command began, not be written.
inline std::string text_picked_folder_problem(bool stood, int error) {
  return text_with_reason(stood ? text_output_unwritable : text_output_folder_not_made, text_reason(error));
}

// Why a program could not be started; `error` is an errno value (as
// text_reason, with the words for what only starting a program meets).
inline std::string text_start_reason(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return "見つかりません";
    case EACCES:
    case EPERM:
      return "実行が許可されていません";
    case ENOEXEC:
      return "実行できる形式のプログラムではありません";
    case ELOOP:
      return "リンクが循環しています";
    case ETXTBSY:
      return "書き込み中のファイルです";
    case E2BIG:
      return "引数と環境変数が長すぎます";
    default:
      return text_reason(error);
  }
}

// The question before an existing file is replaced.
inline std::string text_overwrite_question(const std::filesystem::path& file) {
  return "ファイル[" + file.string() + "]は、既に存在しています\n上書きしても宜しいですか？";
}

}  // namespace common
