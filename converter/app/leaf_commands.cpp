// Menu commands of うたわれるもの: its packages and movies, the palette tool and
// the character-status editor.
#include "converter/app/command_table.h"
#include "converter/extractors/leaf_package.h"

#include <string>
#include <string_view>

namespace qm {

namespace {

// Ends in a colon because memory_notice puts the measured amount right after it.
constexpr std::string_view memory_text =
    "大きな画像ファイルが含まれるため、大容量のメモリを消費します\n"
    "使用していないアプリケーションを出来るだけ終了させてから作業することをお勧めします\n\n"
    "テストマシン上での消費メモリ:";
// Holds its own amount, so the one row that uses it shows it whole, without memory_notice.
constexpr std::string_view large_memory_text =
    "一部非常に大きな画像ファイルが含まれるため、非常に大量のメモリを消費します\n"
    "使用していないアプリケーションを出来るだけ終了させてから作業することをお勧めします\n"
    "また、仮想メモリ用としてシステムドライブに十分な空き領域を用意してください。\n\n"
    "テストマシン上での消費メモリ:約1.4GB";

// "約200MB" is appended directly to the text. The amount is a display string that nothing computes
// or checks, so it has to be kept up to date by hand.
notice memory_notice(std::string_view amount) {
  return {std::string(memory_text) + std::string(amount), "Quillmarch", platform::mb_iconinformation};
}

// The worker adds the separator to the output folder itself.
command_row package_row(int id, std::string_view keyword, std::string_view description, std::string_view pattern) {
  // The keyword is bound to the worker here, so all package rows share one extractor and differ in
  // keyword, texts and notices. A new package needs a row, not a new worker.
  command_row row = file_row(id, description, pattern, with_args(extract_leaf_package, keyword));
  row.append_separator = false;
  return row;
}

}  // namespace

// Rows that need a notice or a changed filter are built in a block of their own, altered and then
// moved into the table; the others are added directly. Changes must come before the move, since
// the local row is not to be used after it.
void register_leaf_commands(command_table& table) {
  {
    command_row row = package_row(40050, "uta_ch", "うたわれるもの CGﾊﾟｯｹｰｼﾞ", "*char.a");
    row.filter.pop_back();  // this filter text ends in one NUL
    row.notices.push_back(memory_notice("約200MB"));
    table.add(std::move(row));
  }
  {
    command_row row = package_row(40051, "uta_mp", "うたわれるもの ﾏｯﾌﾟﾃﾞｰﾀ", "map.a");
    row.notices.push_back(memory_notice("約500MB"));
    table.add(std::move(row));
  }
  {
    command_row row = package_row(40052, "uta_ci", "うたわれるもの ﾁｯﾌﾟﾃﾞｰﾀ", "chip.a");
    row.notices.push_back({std::string(large_memory_text), "Quillmarch", platform::mb_iconinformation});
    table.add(std::move(row));
  }
  table.add(package_row(40053, "uta_eg", "うたわれるもの ｲﾍﾞﾝﾄﾃﾞｰﾀ", "egbg.a"));
  table.add(package_row(40054, "uta_op", "うたわれるもの Openning", "Openning*.v"));
  {
    command_row row = package_row(40055, "uta_sy", "うたわれるもの ｼｽﾃﾑﾃﾞｰﾀ", "sys.a");
    row.notices.push_back(memory_notice("約300MB"));
    table.add(std::move(row));
  }
  table.add(package_row(40056, "uta_de", "うたわれるもの ｼｽﾃﾑﾃﾞｰﾀ", "demo.a"));
  table.add(package_row(40057, "uta_se", "うたわれるもの 効果音ﾃﾞｰﾀ", "se.a"));

  {
    command_row row = file_row(40089, "Bitmap Image", "*.bmp", optimize_bitmap_palette);
    // Replaces the output kind that file_row chose: the result's path comes from the derive
    // function below, which works it out from the input path. The 4 passed there is the length of
    // ".bmp", the extension the filter asks for.
    row.output = output_kind::derived;
    row.derive = [](const std::filesystem::path& input) { return replace_name_tail(input, 4, "最適化.bmp"); };
    row.report = report_text("Done!");
    table.add(std::move(row));
  }
  {
    // Built by hand because this command takes a folder instead of a file. It sets no output, so
    // that field keeps its default, and the worker is passed without bound arguments.
    command_row row;
    row.id = 40115;
    row.input = input_kind::folder;
    row.input_title = "インストール先のフォルダを指定してください";
    row.worker = edit_leaf_character_status;
    row.report = report_status_editor();
    table.add(std::move(row));
  }
}

}  // namespace qm
