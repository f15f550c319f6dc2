// August's ".nsa" archives (PrincessHoliday, はにはに): NUL-ended names and
// big-endian positions; はにはに may decode its Ogg members to WAVE.
#include <set>

#include "converter/extractors/plain_index_archives.h"
#include "converter/media/ogg_vorbis.h"
#include "platform/text.h"

namespace qm {

namespace {

constexpr std::string_view caption = "QuillmarchTern";

int extract_nsa(platform::ui& ui, const std::filesystem::path& input, const std::filesystem::path& output,
                august_layout layout, bool offer_ogg_decoding) {
  return with_memory_box(ui, {"不明なエラー", platform::mb_iconwarning}, [&] {
    auto a = open_indexed_archive(
        ui, input, [&](byte_reader r) { return read_august_index(r, layout); },
        {.missing = {"ファイルが存在しません", platform::mb_ok}});
    if (!a) return 0;
    member_output out(output, a->bytes.size());

    bool decode = false;
    if (offer_ogg_decoding) {
      bool any_ogg = false;
      for (const auto& m : a->members) {
        auto path = platform::member_output_path(output, m.name);
        if (path && has_extension_nocase(*path, ".ogg")) {
          any_ogg = true;
          break;
        }
      }
      if (any_ogg)
        decode = ui.message_box("アーカイブ展開中にoggファイルを検出しました。\noggファイルを自動でwav変換しますか？",
                                "ogg検出", platform::mb_yesno) == platform::id_yes;
    }

    const auto written = copy_named_members(out, input, a->members, member_copier::file_range);
    if (decode) {
      std::set<std::filesystem::path> converted;
      for (const auto& path : written) {
        if (!has_extension_nocase(path, ".ogg") || !converted.insert(path).second) continue;
        if (!convert_ogg_to_wav(ui, path, with_extension(path, ".wav"), 1, delete_input::yes))
          out.note(path.filename().string(), "WAVE に変換できなかったため、そのまま残しました");
      }
    }
    out.report(ui, caption);
    return 1;
  });
}

}  // namespace

int extract_august_nsa(platform::ui& ui, const std::filesystem::path& input, const std::filesystem::path& output) {
  return extract_nsa(ui, input, output, august_princess_holiday, false);
}

int extract_hanihani_nsa(platform::ui& ui, const std::filesystem::path& input, const std::filesystem::path& output) {
  return extract_nsa(ui, input, output, august_hanihani, true);
}

}  // namespace qm
