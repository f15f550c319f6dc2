/*
 * Extracts the members of an archive whose big-endian index starts at byte 0. Both workers take
 * the same path and differ in the layout they pass and in whether decoding Ogg members is offered.
 * The index is first turned into member ranges, then the user is asked about decoding if an Ogg
 * name turns up, then the members are copied out, and the decoding works on what that copy wrote.
 */
#include "converter/extractors/august_nsa_archives.h"

#include "platform/text.h"

namespace qm {

namespace {

int extract_nsa(platform::ui& ui, const std::filesystem::path& input, const std::filesystem::path& output,
                august_nsa_archives_format::august_layout layout, bool offer_ogg_decoding) {
  return with_memory_box(ui, box_unknown_error, [&] {
    auto a = open_indexed_archive(ui, input, [&](byte_reader r) { return read_august_index(r, layout); },
                                  {.missing = box_no_file});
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

    const auto written = copy_named_members(out, input, a->source, a->members, member_copier::file_range);
    if (decode) decode_ogg_members(ui, out, written, ".ogg", 1);
    out.report(ui, caption_plain);
    return 1;
  });
}

}  // namespace

std::vector<indexed_member> read_august_index(byte_reader r, august_nsa_archives_format::august_layout layout) {
  // The smallest entry: an empty name's NUL, one byte, three 32-bit fields.
  constexpr std::uint64_t smallest_entry = 1 + august_nsa_archives_format::entry_fields;
  r.seek(0);
  std::uint64_t count = 0;
  // Most significant byte first: with a 3-byte count, 00 01 02 gives 258 and the base follows at
  // byte 3.
  for (std::size_t i = 0; i < layout.count_bytes; ++i) count = count << 8 | r.u8();
  const std::uint64_t base = r.be32();
  // The count comes straight from the file, so it is checked against entries of at least 14 bytes
  // before memory is reserved for it.
  require_table(r, r.position(), count, smallest_entry);
  std::vector<indexed_member> members;
  members.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    indexed_member m;
    m.name = r.name_to_zero(r.remaining());
    r.skip(1);
    const std::uint64_t offset = r.be32();
    const std::uint64_t size = r.be32();
    r.skip(4);
    // With base 100, offset 20, size 50 and a skip of 1, the member starts at 121 and ends before
    // 172, which is 51 bytes.
    m.start = base + offset + layout.start_skip;
    m.end = m.start + size + august_nsa_archives_format::size_extra;
    members.push_back(std::move(m));
  }
  return members;
}

int extract_august_nsa(platform::ui& ui, const command_args& args) {
  return extract_nsa(ui, args.input, args.output, august_nsa_archives_format::august_princess_holiday, false);
}

int extract_hanihani_nsa(platform::ui& ui, const command_args& args) {
  return extract_nsa(ui, args.input, args.output, august_nsa_archives_format::august_hanihani, true);
}

}  // namespace qm
