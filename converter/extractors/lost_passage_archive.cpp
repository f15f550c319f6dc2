// The LostPassage reader: the scrambled entries, the probe of the header, the
// members through the pack layer, the workers, and the entry dates.
#include "converter/extractors/lost_passage_archive.h"

#include "common/byte_order.h"
#include "converter/extractors/lost_passage_archive_format.h"
#include "converter/toolkit/byte_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

namespace lf = lost_passage_archive_format;
using common::read_le32;

// The shift to the left spills past eight bits and the cast cuts that off. 0x12 swaps to 0x21 and
// inverts to 0xDE; 0xDE swaps to 0xED and inverts back to 0x12, which is why one function serves
// both directions.
void unscramble_lostpassage_entry(std::span<std::uint8_t> entry) {
  for (auto& b : entry) b = static_cast<std::uint8_t>(~(b >> 4 | b << 4));
}

// The fields are read one after another, so the order of these lines is the layout: the name up to
// 64, four 32-bit values up to 80, then the 19 date characters. `plain` must already be
// unscrambled.
lostpassage_entry parse_lostpassage_entry(std::span<const std::uint8_t> plain) {
  byte_reader r(plain);
  lostpassage_entry e;
  e.name = r.fixed_name(lf::name_width);
  e.stored_size = r.le32();
  e.offset = r.le32();
  e.method = r.le32();
  e.unpacked_size = r.le32();
  const auto date = r.bytes(lf::date_length);
  e.date.assign(date.begin(), date.end());
  return e;
}

pack_status probe_lostpassage_archive(std::span<const std::uint8_t> bytes, pack_stream& stream) {
  if (bytes.size() < lf::header) return pack_io_error;
  // Held in 64 bits so that the size test below cannot wrap for any 32-bit count. Two entries need
  // 12 + 2 * 100 = 212 bytes; a count of zero is refused as unrecognised.
  const std::uint64_t count = read_le32(bytes.data());
  if (read_le32(bytes.data() + 4) != lf::header || count == 0 || lf::header + count * lf::step > bytes.size())
    return pack_unrecognised;
  stream.layout = {count, lf::header, lf::step, lf::step, 0};
  stream.data_base = read_le32(bytes.data() + 8);
  stream.position = lf::header;
  return pack_ok;
}

pack_status open_lostpassage_archive(std::span<const std::uint8_t> bytes, pack_stream& stream) {
  return open_pack_stream(bytes, stream, probe_lostpassage_archive);
}

pack_status open_lostpassage_archive(const std::filesystem::path& archive, pack_stream& stream) {
  return open_pack_stream(archive, stream, probe_lostpassage_archive);
}

pack_status read_lostpassage_entry(std::uint32_t* method, std::uint64_t* data_position, pack_stream& stream,
                                   pack_listing_record& record, std::uint64_t entry_position) {
  // The record is cleared first, so after a failure it holds nothing but the entry position. The
  // two optional results are written only on success.
  record = {};
  record.entry_position = entry_position;
  if (!seek_pack_stream(stream, entry_position) || stream.size() - entry_position < lf::step) return pack_io_error;
  std::array<std::uint8_t, lf::step> plain;
  read_pack_stream(stream, plain);
  // Works on the local copy, so the archive's own bytes stay scrambled and the entry can be read
  // again.
  unscramble_lostpassage_entry(plain);
  const lostpassage_entry e = parse_lostpassage_entry(plain);
  // The cut splits the stored name in two without dropping a character: path and name joined give
  // it back whole.
  const std::size_t cut = find_name_start(e.name);
  record.path = e.name.substr(0, cut);
  record.name = e.name.substr(cut);
  // An entry with another method is still listed, as "unknown"; it is refused later, when the
  // member is to be read or written.
  record.method = e.method == lf::method_stored ? "raw" : e.method == lf::method_lz ? "lz77" : "unknown";
  record.stored_size = e.stored_size;
  record.unpacked_size = e.unpacked_size;
  record.date = parse_entry_date(e.date);
  if (method) *method = e.method;
  if (data_position) *data_position = stream.data_base + e.offset;
  return pack_ok;
}

pack_status extract_lostpassage_member(pack_stream& stream, const pack_listing_record& record, std::uint32_t method,
                                       std::uint64_t data_position, pack_sink& sink) {
  // The method is tested before the size, so an empty member of an unknown method is refused too.
  // An empty member of a known method succeeds without a seek, whatever its data position says.
  if (method != lf::method_stored && method != lf::method_lz) return pack_unrecognised;
  if (record.unpacked_size == 0) return pack_ok;
  if (!seek_pack_stream(stream, data_position)) return pack_io_error;
  // Set again for each member, so that no value left in the stream or the sink by earlier use
  // changes these bytes.
  stream.key = 0;
  sink.data_mode = 0;
  sink.filter = nullptr;  // stored as they are
  if (method == lf::method_stored) return copy_stored_member(stream, sink, record.unpacked_size);
  return decode_lz77_member(stream, sink, record.stored_size, record.unpacked_size);
}

pack_status read_lostpassage_member(pack_stream& stream, std::uint64_t entry_position, pack_member& member,
                                    member_output* out) {
  pack_listing_record record;
  std::uint32_t method = 0;
  std::uint64_t position = 0;
  // Without a readable entry there is no name to show, so the note gives the position instead. On
  // either failure `member` is left as it was.
  if (read_lostpassage_entry(&method, &position, stream, record, entry_position) != pack_ok) {
    if (out) out->note("（位置 " + std::to_string(entry_position) + " の項目）", "索引の項目を読めません");
    return pack_io_error;
  }
  if (method != lf::method_stored && method != lf::method_lz) {
    if (out)
      out->note(shown_member_name(record.stored_name()),
                "対応していない圧縮方式です（" + std::to_string(method) + "）");
    return pack_unrecognised;
  }
  // A stored member is as long as its unpacked size says.
  member.record = record;
  if (method == lf::method_stored) member.record.stored_size = record.unpacked_size;
  member.data_position = position;
  member.raw = method == lf::method_stored;
  // Captured by value, because the locals are gone by the time the writer calls this. The captured
  // record keeps the stored size from the entry, which the stored path does not use.
  member.fill = [record, method, position](pack_stream& from, pack_sink& sink) {
    return extract_lostpassage_member(from, record, method, position, sink);
  };
  return pack_ok;
}

namespace {

// The right head with entries the file cannot hold.
bool names_lostpassage_table(std::span<const std::uint8_t> bytes) {
  // The probe's header test without its size test. A 300-byte file that claims five entries passes
  // here but fails the probe, which wants 12 + 500 = 512 bytes; that tells a cut archive from a
  // foreign file.
  return bytes.size() >= lf::header && read_le32(bytes.data() + 4) == lf::header && read_le32(bytes.data()) != 0;
}

constexpr pack_family lostpassage_family{probe_lostpassage_archive, names_lostpassage_table, read_lostpassage_member,
                                         "LostPassage の項目がファイルの外まで続いています",
                                         "LostPassage アーカイブではないか、項目がファイルに合いません"};

}  // namespace

int extract_lostpassage_sound_archive(platform::ui& ui, const command_args& args) {
  return extract_pack_archive(ui, args.input, args.output, lostpassage_family);
}

int extract_lostpassage_image_archive(platform::ui& ui, const command_args& args) {
  return extract_pack_archive(ui, args.input, args.output, lostpassage_family);
}

// ---- Dates --------------------------------------------------------------------------

namespace {

// Leap years from year 1 to `year`.
std::int64_t leap_years_through(std::int64_t year) { return year / 4 - year / 100 + year / 400; }

}  // namespace

std::int64_t parse_decimal(std::string_view characters) {
  std::int64_t v = 0;
  // Characters are not checked: a space counts as 32 - 48 = -16.
  for (char c : characters) v = v * 10 + static_cast<unsigned char>(c) - 48;
  return v;
}

bool is_leap_year(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

std::int64_t parse_entry_date(std::string_view text) {
  std::array<char, lf::date_length> t;
  // Short text is filled up with '0' and long text cut at 19, so the fixed positions below exist
  // for any input. The separators are skipped unread. Empty text gives month 0 and so returns 0.
  t.fill('0');
  std::copy_n(text.begin(), std::min(text.size(), t.size()), t.begin());
  const std::string_view d(t.data(), t.size());
  std::int64_t year = parse_decimal(d.substr(0, 4));
  const std::int64_t month = parse_decimal(d.substr(5, 2));
  const std::int64_t day = parse_decimal(d.substr(8, 2));
  const std::int64_t hour = parse_decimal(d.substr(11, 2));
  const std::int64_t minute = parse_decimal(d.substr(14, 2));
  const std::int64_t second = parse_decimal(d.substr(17, 2));
  // Must come before the table lookup, which uses month - 1 as its index.
  if (month < 1 || month > 12) return 0;
  if (year < 1970) year = 1970;
  static constexpr std::int64_t days_before_month[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  // For 2004/03/01 09:00:00, 34 years give 12410 days and the leap years 1970 to 2003 add 485 -
  // 477 = 8. The table adds 59 and this year's leap day 1, making 12478. Nine hours less the 32400
  // seconds of the time zone leave 12478 * 86400 = 1078099200.
  std::int64_t days = 365 * (year - 1970) + leap_years_through(year - 1) - leap_years_through(1969);
  days += days_before_month[month - 1];
  if (is_leap_year(year) && month > 2) ++days;
  // The text is Japan time (UTC+9).
  return days * 86400 + ((day - 1) * 24 + hour) * 3600 + minute * 60 + second - 32400;
}

}  // namespace qm
