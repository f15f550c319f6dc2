// Workers over one flat index of fixed records: GIFT, UNiSON SHIFT, circus
// voice packs, Witch, LIBIDO and すたじお緑茶.
#include "converter/extractors/plain_index_archives.h"

#include <iostream>
#include <set>
#include <system_error>

#include "converter/media/ogg_vorbis.h"
#include "converter/toolkit/paths.h"

namespace qm {

namespace {

constexpr std::string_view caption = "QuillmarchTern";
constexpr std::string_view file_problem = "ファイルに問題があります";

constexpr worker_box no_file{"ファイルが存在しません", platform::mb_ok};
constexpr worker_box no_file_warning{"ファイルが存在しません", platform::mb_iconwarning};
constexpr worker_box file_problem_warning{file_problem, platform::mb_iconwarning};

// Shared body of the two UNiSON SHIFT workers, which differ only in the index layout and in
// whether progress goes to standard output. Gives 0 when the archive does not open, else 1 once
// the report has been made.
int unison_shift(platform::ui& ui, const std::filesystem::path& input, const std::filesystem::path& output,
                 unison_shift_layout layout, bool progress) {
  return with_memory_box(ui, {"エラーです", platform::mb_ok}, [&] {
    // open_indexed_archive calls its reader with the byte_reader alone, so the lambda carries the
    // layout in. Only the box for a missing file is set here; the others keep their defaults.
    auto a = open_indexed_archive(
        ui, input, [&](byte_reader r) { return read_unison_shift_index(r, layout); }, {.missing = no_file});
    if (!a) return 0;
    // The whole list of names is printed before the first member is copied.
    if (progress)
      for (const auto& m : a->members) std::cout << shown_member_name(m.name) << " 検出　　　　　\n";
    if (progress) std::cout << "抽出中…\n";
    member_output out(output, a->bytes.size());
    copy_named_members(out, input, a->members, member_copier::file_range);
    if (progress) std::cout << "…Done!" << std::endl;
    out.report(ui, caption);
    return 1;
  });
}

}  // namespace

// The index reader needs no extra parameter, so it is passed as it is, and the empty braces leave
// every box at its default.
int extract_gift_gamedata(platform::ui& ui, const std::filesystem::path& input, const std::filesystem::path& output) {
  auto a = open_indexed_archive(ui, input, read_gift_index, {});
  if (!a) return 0;
  member_output out(output, a->bytes.size());
  copy_named_members(out, input, a->members, member_copier::file_range);
  out.report(ui, caption);
  return 1;
}

int extract_unison_shift_bgm_se(platform::ui& ui, const std::filesystem::path& input,
                                const std::filesystem::path& output) {
  return unison_shift(ui, input, output, unison_shift_bgm_se, true);
}

int extract_unison_shift_voice(platform::ui& ui, const std::filesystem::path& input,
                               const std::filesystem::path& output) {
  return unison_shift(ui, input, output, unison_shift_voice, false);
}

int extract_circus_voice_pack(platform::ui& owner, const std::filesystem::path& input,
                              const std::filesystem::path& output, int command) {
  // The grayed titles share this body but their packs have no known name width.
  const std::size_t width = circus_name_width(command);
  // Tested before the archive is opened: without a name width the index records cannot be read, so
  // an unsupported title ends here with nothing read or written.
  if (width == 0) {
    owner.message_box("このタイトルの音声パックには対応していません", caption, platform::mb_iconwarning);
    return 0;
  }
  constexpr worker_box out_of_memory{"メモリ確保中にエラーが発生\nメモリの確保に失敗したか、配列の一部が破損しています",
                                     platform::mb_iconwarning};
  return with_memory_box(owner, out_of_memory, [&] {
    // The width found from `command` travels to the index reader in the lambda, so one body serves
    // titles with different name widths.
    auto a = open_indexed_archive(
        owner, input, [&](byte_reader r) { return read_circus_voice_index(r, width); },
        {{"ファイルのパスが無効です", platform::mb_iconwarning}, file_problem_warning, file_problem_warning});
    if (!a) return 0;
    member_output out(output, a->bytes.size());
    copy_named_members(out, input, a->members, member_copier::load_binary5);
    out.report(owner, caption);
    return 1;
  });
}

int extract_milkyway_witch_archive(platform::ui& owner, const std::filesystem::path& input,
                                   const std::filesystem::path& output) {
  return with_memory_box(owner, {"不明なエラー", platform::mb_iconwarning}, [&] {
    // The walk ends with the data, so this reader has no malformed case of its own.
    auto a = open_indexed_archive(owner, input, read_witch_index,
                                  {no_file_warning, file_problem_warning, file_problem_warning});
    if (!a) return 0;
    member_output out(output, a->bytes.size());
    copy_named_members(out, input, a->members, member_copier::file_range);
    out.report(owner, caption);
    return 1;
  });
}

int extract_libido_cg_pack(platform::ui& ui, const std::filesystem::path& input, const std::filesystem::path& output) {
  // The first two cases share the text for a file that does not exist; only the third says that
  // the file has a problem.
  auto a = open_indexed_archive(ui, input, read_libido_index, {no_file_warning, no_file_warning, file_problem_warning});
  if (!a) return 0;
  std::error_code ec;
  // Runs only once the index has been read, so an archive that fails to open does not get this
  // far. The error_code form does not throw when the folder cannot be made, and `ec` is not looked
  // at: the copying goes ahead either way.
  std::filesystem::create_directories(output, ec);
  member_output out(output, a->bytes.size());
  copy_named_members(out, input, a->members, member_copier::new_file);
  out.report(ui, caption);
  return 1;
}

int extract_ryokucha_uni(platform::ui& owner, const std::filesystem::path& input, const std::filesystem::path& output) {
  auto a = open_indexed_archive(owner, input, read_ryokucha_index, {no_file, file_problem_warning, file_problem_warning});
  if (!a) return 0;
  member_output out(output, a->bytes.size());
  // The paths that come back drive the conversion below, which starts only after the copying of
  // all members has ended.
  const std::vector<std::filesystem::path> written =
      copy_named_members(out, input, a->members, member_copier::new_file);
  // "ov" members are Ogg Vorbis; each becomes a mono WAVE beside it.
  std::set<std::filesystem::path> converted;
  for (const auto& path : written) {
    // The extension is tested first, so other files never enter the set. insert().second is false
    // for a path seen before: with a.ov listed twice, the second is skipped, which matters because
    // the conversion is told to delete its input and a second try could find no file.
    if (!has_extension_nocase(path, ".ov") || !converted.insert(path).second) continue;
    // a.ov becomes a.wav in the same folder. A failed conversion adds a note and the loop goes on
    // with the next file.
    if (!convert_ogg_to_wav(owner, path, with_extension(path, ".wav"), 1, delete_input::yes))
      out.note(path.filename().string(), "WAVE に変換できなかったため、そのまま残しました");
  }
  // Reported after the conversions, so that their notes are in it too.
  out.report(owner, caption);
  return 1;
}

}  // namespace qm
