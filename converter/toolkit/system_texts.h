// The system's own captions and the box texts that more than one file shows,
// kept in one place so that every box spells them alike; the texts other
// programs show too live in common/ and are named here as well.
#pragma once

#include "common/shared_texts.h"

#include <string>
#include <string_view>

namespace qm {

using common::text_busy;
using common::text_completed;
using common::text_output_folder_not_made;
using common::text_output_unwritable;
using common::text_overwrite_question;
using common::text_pick_input;
using common::text_reason;
using common::text_run;
using common::text_with_reason;

// The product name in box captions: most boxes spell it with the blank, some without.
inline constexpr std::string_view caption_spaced = "Quillmarch Tern";
inline constexpr std::string_view caption_plain = "QuillmarchTern";

inline constexpr std::string_view text_cancelled = "処理を中断しました";
inline constexpr std::string_view text_converted = "変換完了";
inline constexpr std::string_view text_file_problem = "ファイルに問題があります";
inline constexpr std::string_view text_no_file = "ファイルが存在しません";
inline constexpr std::string_view text_invalid_path = "ファイルのパスが無効です";
inline constexpr std::string_view text_bad_output = "保存先が不正です";
inline constexpr std::string_view text_unknown_error = "不明なエラー";
// The first line of every GLOBAL LOAD notice.
inline constexpr std::string_view text_global_mode =
    "GLOBALモードでは、パッケージファイルに対してゲームタイトル・アーカイブ形式等に依存しない抽出が可能です。";
// A note of the extractor kit: a member that did not decode stays as stored.
inline constexpr std::string_view text_kept_unconverted = "WAVE に変換できなかったため、そのまま残しました";
// A file the run wrote that does not open again, from where it was written, to be converted.
inline constexpr std::string_view text_not_read_back = "書き出したファイルを変換のために開けません";

// An output that could not be written, and why.
inline std::string text_cannot_write(int error) { return text_with_reason("書き出せません", text_reason(error)); }
inline constexpr std::string_view text_output_is_input = "入力ファイルを上書きすることになります";
inline constexpr std::string_view text_archive_cut = "アーカイブが途中で終わっています";
// An index table that ends before its count or the file's size says it does.
inline constexpr std::string_view text_table_cut = "目次が途中で終わっています";
// A note on a member whose file a later member of the same name took.
inline constexpr std::string_view text_replaced_by_later = "同じ名前の後のメンバーで置き換えました";
// A damaged index, for workers that have no box of their own for it.
inline constexpr std::string_view text_index_damaged = "アーカイブの目次が壊れています";
// A member that needed more memory than could be had; the run goes on with the next.
inline constexpr std::string_view text_no_memory = "メモリが足りません";
// A sound whose data would pass the 32-bit sizes of a WAVE header.
inline constexpr std::string_view text_wave_too_large = "4GB を越えるため WAVE ファイルにできません";
inline constexpr std::string_view text_stream_cut = "音声が途中で終わっています（そこまでを書き出しました）";
// The heading of a run's failure list and of its notes.
inline constexpr std::string_view text_not_written = "次のファイルは書き出せませんでした";
inline constexpr std::string_view text_written_otherwise = "次のファイルは次のように書き出しました";
// Refusing a run whose output would truncate its own input.
inline constexpr std::string_view text_output_same_as_input =
    "出力ファイルが入力ファイルと同じになるため、処理を中止しました\n別の保存先を指定してください";

// What a run says about picks it could not use, and about a search that found nothing.
inline constexpr std::string_view text_not_a_folder = "フォルダではありません";
inline constexpr std::string_view text_nothing_found = "データが見つかりませんでした";

}  // namespace qm
