// The head converters share one folder loop; each differs only in how one
// file's head is restored.
#include "converter/extractors/image_heads.h"

#include "converter/extractors/image_heads_format.h"
#include "converter/extractors/member_output.h"
#include "converter/media/png_to_bmp.h"
#include "converter/toolkit/byte_reader.h"
#include "converter/toolkit/log_line.h"
#include "converter/toolkit/lz_expand.h"
#include "converter/toolkit/paths.h"
#include "converter/toolkit/range_copy.h"
#include "converter/toolkit/staged_output.h"
#include "converter/toolkit/system_texts.h"
#include "platform/environment.h"
#include "platform/fd_io.h"
#include "platform/files.h"
#include "platform/output_root.h"
#include "platform/part_files.h"
#include "platform/pending_file.h"

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <system_error>

namespace qm {

namespace {

namespace fs = std::filesystem;
using namespace image_heads_format;

constexpr std::string_view caption = caption_plain;

std::string copy_failed(int status) { return "書き出しに失敗しました（" + std::to_string(status) + "）"; }
constexpr std::string_view too_short = "画像のヘッダーより短いファイルです";

// One file: "" when written, else why not.
using convert_fn = std::function<std::string(const fs::path& input, const fs::path& target, std::uint64_t size)>;

// Shared loop of the folder converters. A file that fails is noted and the loop goes on, so one
// bad file does not stop the others, but a single note makes the whole run return false.
bool convert_folder(platform::ui& ui, const fs::path& input, const fs::path& output, std::string_view keyword,
                    std::string_view expected, std::string_view extension, const convert_fn& convert) {
  make_path_folders(output / "X256.001");
  // A default-constructed view has null data and is refused like a wrong word.
  if (keyword.data() == nullptr || keyword != expected) {
    log_note("フォルダの変換方式 \"" + std::string(keyword) + "\" は \"" + std::string(expected) + "\" ではありません");
    return false;
  }
  std::size_t found = 0;
  member_output out(output, 0);
  for (const fs::path& path : platform::list_folder(input, "*." + std::string(extension))) {
    if (!platform::file_exists(path)) continue;
    // Counted before the checks below, so a folder whose files all fail ends in the box of
    // problems and not in the "no files" note.
    ++found;
    const fs::path target = with_extension(output / path.filename(), ".bmp");
    const std::string name = path.filename().string();
    // Writing it would truncate the file before it is read.
    if (output_is_input(path, target)) {
      out.note(name, "出力先が入力ファイル自身のため、変換しませんでした");
      continue;
    }
    // The converters narrow the size to 32 bits, so a file above 4,294,967,295 bytes is refused
    // before any of them runs.
    const auto size = platform::file_size(path);
    std::string why;
    if (!size)
      why = "読み込めませんでした";
    else if (*size > std::numeric_limits<std::uint32_t>::max())
      why = "4GB を越えるファイルです";
    else
      why = convert(path, target, *size);
    if (!why.empty()) out.note(name, why);
  }
  if (found == 0) {
    log_note(input.string(), "*." + std::string(extension) + " のファイルがありません");
    return false;
  }
  if (out.has_problems()) {
    out.report(ui, caption);
    return false;
  }
  return true;
}

// `head`, then the file's bytes from `from` on, as the whole new target.
std::string write_with_head(std::span<const std::uint8_t> file, std::span<const std::uint8_t> head, std::size_t from,
                            const fs::path& target) {
  // subspan needs an offset within the data. A file of exactly `from` bytes passes and yields the
  // head alone.
  if (file.size() < from) return std::string(too_short);
  platform::pending_file out(target, {.unnamed = true});
  if (!out.ok()) return copy_failed(range_copy_no_output);
  const auto rest = file.subspan(from);
  // The result counts as written only when both writes and the commit succeed, so the commit must
  // stay last in the chain.
  if (!platform::write_all(out.fd(), head.data(), head.size()) ||
      !platform::write_all(out.fd(), rest.data(), rest.size()) || !out.commit())
    return copy_failed(range_copy_no_output);
  return {};
}

// Works in two passes over the same target: the first creates it from the inverted head, the
// second appends the rest as stored. For a 1000-byte file, bytes 0 to 53 are inverted and 54 to
// 999 are copied.
std::string convert_bbm(const fs::path& input, const fs::path& target, std::uint64_t size) {
  if (size < bbm_head_size) return std::string(too_short);
  int s = copy_range_inverted(0, bbm_head_size, input, target);
  if (s != range_copy_ok) return copy_failed(s);
  // A file that is all head has nothing left to append.
  if (size == bbm_head_size) return {};
  s = copy_file_range(bbm_head_size, static_cast<std::uint32_t>(size), input, target, mode_append);
  if (s != range_copy_ok) {
    // Never leave a head without its picture.
    std::error_code ec;
    platform::remove_output_file(target, ec);
    return copy_failed(s);
  }
  return {};
}

// The size parameter is unused because the compressed size says nothing about the picture's;
// restore_zbm checks the length after expansion instead.
std::string convert_zbm(const fs::path& input, const fs::path& target, std::uint64_t) {
  auto in = file_bytes::read_in(input);
  if (!in) return "読み込めませんでした";
  std::vector<std::uint8_t> bmp;
  // Expansion can need far more memory than the file itself. Catching the failure here turns it
  // into a note for this file, and the folder loop continues.
  try {
    bmp = restore_zbm(in->bytes());
  } catch (const std::bad_alloc&) {
    return std::string(text_no_memory);
  }
  if (bmp.empty()) return "圧縮データが壊れているか、画像のヘッダーより短いファイルです";
  if (!platform::write_file_replacing(target, bmp.data(), bmp.size(), {.unnamed = true}))
    return copy_failed(range_copy_no_output);
  return {};
}

// The picture behind the prefix is already complete, so nothing is rebuilt: a 1012-byte file gives
// a 1000-byte BMP. A file of exactly 12 bytes passes the check.
std::string convert_ggf(const fs::path& input, const fs::path& target, std::uint64_t size) {
  if (size < ggf_prefix_size) return std::string(too_short);
  const int s = copy_range_to_new_file(ggf_prefix_size, static_cast<std::uint32_t>(size), input, target);
  return s == range_copy_ok ? std::string() : copy_failed(s);
}

// Drops the two damaged bytes and writes "BM" in their place, so the output has the same length as
// the input.
std::string convert_lmb(const fs::path& input, const fs::path& target, std::uint64_t size) {
  if (size < lmb_head_size) return std::string(too_short);
  auto in = file_bytes::read_in(input);
  if (!in) return "読み込めませんでした";
  const auto* bm = reinterpret_cast<const std::uint8_t*>(bmp_signature.data());
  return write_with_head(in->bytes(), {bm, bmp_signature.size()}, lmb_head_size, target);
}

bool equals_nocase(std::string_view a, std::string_view b) {
  // Folds only ASCII a to z, whatever the locale; other bytes must match exactly.
  auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return fold(x) == fold(y); });
}

// One MGF file into `png`, or on into a BMP beside it: "" when written, else why not.
std::string convert_mgf(const fs::path& mgf, const fs::path& png, bool to_bmp) {
  auto in = file_bytes::read_in(mgf);
  if (!in) return "読み込めませんでした";
  if (in->size() < mgf_head_size) return std::string(too_short);
  // The target mirrors the source tree, so its folders may not exist yet. The BMP goes beside the
  // PNG and needs the same ones.
  make_member_folders(png);
  // Keeps its initial value when the temporary PNG cannot be written, because the && below then
  // skips the conversion that would set it.
  png_to_bmp_failure not_converted{};
  if (to_bmp) {
    // The PNG is made in our own temporary folder: a user's <base>.png in the
    // output is replaced only when the PNG is the result.
    const fs::path temp = platform::temp_folder() / ("mgf-" + std::to_string(::getpid()) + ".png");
    // Declared before the file is written, so the mark covers the temporary file's whole life. The
    // process id in the name keeps two running processes apart.
    const platform::part_file_mark temp_mark(temp);
    const bool converted = write_with_head(in->bytes(), png_head, mgf_head_size, temp).empty() &&
                           convert_png_to_bmp(written_input(temp), with_extension(png, ".bmp"), &not_converted) == 1;
    std::error_code ec;
    // Removed whether or not the conversion worked, before either way out of this block.
    fs::remove(temp, ec);
    if (converted) return {};
  }
  // Reached in PNG mode and also after a failed conversion. In the second case the picture is kept
  // as a PNG, but the returned reason still makes the run count as having a problem.
  std::string why = write_with_head(in->bytes(), png_head, mgf_head_size, png);
  if (why.empty() && to_bmp)
    why = text_with_reason("BMP に変換できなかったため、PNG のまま残しました", png_to_bmp_failure_text(not_converted));
  return why;
}

}  // namespace

// Expands first, then undoes the inversion in place: stored 0xBD 0xB2 become 0x42 0x4D, "BM". A
// 60-byte result is inverted whole, a 5000-byte one only in bytes 0 to 99, and a 53-byte one is
// returned as empty.
std::vector<std::uint8_t> restore_zbm(std::span<const std::uint8_t> file) {
  std::vector<std::uint8_t> bmp;
  if (lz_expand(file, bmp) != lz_ok || bmp.size() < bbm_head_size) return {};
  const std::size_t inverted = std::min(bmp.size(), zbm_inverted_size);
  for (std::size_t i = 0; i < inverted; ++i) bmp[i] = static_cast<std::uint8_t>(~bmp[i]);
  return bmp;
}

bool convert_xchange_bbm(platform::ui& ui, const command_args& args, std::string_view keyword) {
  return convert_folder(ui, args.input, args.output, keyword, xchange_keyword, "bbm", convert_bbm);
}

// Takes the same keyword as the uncompressed form; the extension and the converter are what
// differ.
bool convert_xchange_lz_bbm(platform::ui& ui, const command_args& args, std::string_view keyword) {
  return convert_folder(ui, args.input, args.output, keyword, xchange_keyword, "zbm", convert_zbm);
}

bool convert_campus_ggf(platform::ui& ui, const command_args& args, std::string_view keyword) {
  return convert_folder(ui, args.input, args.output, keyword, campus_keyword, "ggf", convert_ggf);
}

bool restore_little_my_maid_bmp(platform::ui& ui, const command_args& args, std::string_view keyword) {
  progress_line("検索中...");
  const std::string shown = args.output.string();
  if (shown.empty() || shown[0] == ' ') {
    progress_line("保存先に無効な文字列が指定されたか、読み取れませんでした");
    progress_line("保存先--->" + shown);
  }
  // Every output would truncate its own input.
  if (output_is_input(args.input, args.output)) {
    // Input and output share the extension "bmp" here, so the same folder would make each target
    // its own source. convert_folder checks this per file; stopping first gives one box instead of
    // a list of every picture.
    ui.message_box(text_output_same_as_input, caption, platform::mb_iconwarning);
    return false;
  }
  return convert_folder(ui, args.input, args.output, keyword, little_my_maid_keyword, "bmp", convert_lmb);
}

bool list_files_recursive(const fs::path& folder, std::vector<fs::path>& files) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return false;
  {
    // A folder can exist and still refuse to be opened, which is_directory does not reveal. Only
    // the starting folder is probed this way.
    fs::directory_iterator probe(folder, ec);
    if (ec) return false;
  }
  std::size_t folders = 0;
  std::vector<fs::path> level{folder};
  // Breadth first: subfolders found on one level wait in `next`, so the files of a/ and b/ both
  // come before those of a/x/. The loop ends at the first level without subfolders.
  while (!level.empty()) {
    std::vector<fs::path> next;
    for (const fs::path& dir : level) {
      ++folders;
      for (const fs::path& entry : platform::list_folder(dir, "*")) {
        // The status is that of the entry itself, not of a link's target, so a link to a folder is
        // not descended into and a link cycle cannot keep the walk going.
        const auto st = fs::symlink_status(entry, ec);
        if (ec) continue;
        if (fs::is_directory(st))
          next.push_back(entry);
        else if (platform::file_exists(entry))
          files.push_back(entry);
      }
    }
    level = std::move(next);
  }
  progress_line("フォルダ：" + std::to_string(folders));
  progress_line("ファイル：" + std::to_string(files.size()));
  return true;
}

// With output "out", "/data/cg/a.mgf" becomes "out/data/cg/a.png". The leading "/" must go, since
// joining an absolute path would discard the output folder. Normalising an absolute path also
// resolves "..", which keeps the result below the output folder.
fs::path mgf_output_path(const fs::path& output, const fs::path& mgf) {
  std::error_code ec;
  fs::path absolute = fs::absolute(mgf, ec).lexically_normal();
  if (ec) absolute = mgf.lexically_normal();
  // The extension is appended to the stem and not substituted later, so "a.b.mgf" gives "a.b.png"
  // with its inner dot kept.
  std::string base = absolute.stem().string();
  return output / absolute.parent_path().relative_path() / (base + ".png");
}

int convert_light_mgf_tree(platform::ui& ui, const command_args& args, std::string_view mode) {
  std::vector<fs::path> files;
  bool listed = false;
  // Running out of memory leaves `listed` false and is answered like an unreadable folder; a
  // partly filled list is never converted.
  try {
    listed = list_files_recursive(args.input, files);
  } catch (const std::bad_alloc&) {
  }
  if (!listed) {
    log_note(args.input.string(), "フォルダの中を読めません");
    ui.message_box("エラーです", caption, platform::mb_ok);
    return 0;
  }
  // A null or unknown mode is no error: it means PNG output.
  const bool to_bmp = mode.data() != nullptr && equals_nocase(mode, "BMP");
  member_output out(args.output, 0);
  std::size_t found = 0;
  for (const fs::path& mgf : files) {
    if (!has_extension_nocase(mgf, ".mgf")) continue;
    ++found;
    const std::string why = convert_mgf(mgf, mgf_output_path(args.output, mgf), to_bmp);
    // Named relative to the input folder, so files of the same name in different subfolders can be
    // told apart in the report.
    if (!why.empty()) out.note(mgf.lexically_relative(args.input).string(), why);
  }
  // One problem makes the result 0 even when other images were written, and those stay in the
  // output.
  if (out.has_problems()) {
    out.report(ui, caption);
    return 0;
  }
  // A tree without any image is nothing done: the run says so and does not succeed.
  if (found == 0) {
    ui.message_box(text_nothing_found, caption, platform::mb_iconinformation);
    return 0;
  }
  return 1;
}

}  // namespace qm
