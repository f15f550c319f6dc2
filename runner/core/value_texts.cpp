/*
 * Converts structured game values to comma-separated texts and back. The formatters join numbers,
 * a colour in RGB(...) form and quoted names. The parsers cut the text at its first NUL, read the
 * numbers with scan_format and take quoted names with unquote_string, then return false when a
 * required part does not match. Field order is shared by each pair of formatter and parser, so a
 * change to one needs the same change in the other.
 */
#include "runner/core/value_texts.h"

#include "runner/core/file_serializer.h"
#include "runner/core/number_scan.h"

namespace vespra {
namespace {

constexpr std::size_t not_reached = std::string_view::npos;

// What sscanf would see: the text up to its first NUL.
std::string_view c_text(std::string_view text) { return text.substr(0, text.find('\0')); }

struct scan_outcome {
  int count = 0;                       // numbers read
  std::size_t consumed = not_reached;  // where "%n" stood, when every literal before it matched
};

// The "%d" and "%n" subset of sscanf over a text: a number may have blanks
// and a sign before it, every other format byte must match exactly, and the
// scan stops at the first mismatch.
scan_outcome scan_format(std::string_view text, std::string_view format, std::int32_t* values) {
  // The caller's array needs one slot for every "%d" in the format, as no length is passed or
  // checked.
  scan_outcome r;
  const char* p = text.data();
  const char* const end = p + text.size();
  for (std::size_t f = 0; f < format.size();) {
    if (format[f] == '%' && f + 1 < format.size()) {
      const char conv = format[f + 1];
      f += 2;
      if (conv == 'n') {
        // Stores the offset without consuming text or raising the count, so callers compare count
        // with the number of "%d" alone.
        r.consumed = static_cast<std::size_t>(p - text.data());
        continue;
      }
      scanned_number n = scan_number(p, end, 10);
      // Numbers read before the mismatch stay in values and in the count, which tells the caller
      // how far the scan came.
      if (!n.ok) return r;
      values[r.count++] = n.value;
      p = n.stop;
      continue;
    }
    if (p == end || *p != format[f]) return r;
    ++p;
    ++f;
  }
  return r;
}

packed_colour colour_of(const std::int32_t* channels) { return packed_colour(channels[0], channels[1], channels[2]); }

shared_string colour_text(packed_colour c) { return format_string("RGB(%d,%d,%d)", c.red(), c.green(), c.blue()); }

// The selection text without its file and label.
constexpr std::string_view box_format = "%d,%d,%d,%d,%d,%d,%d,%d,RGB(%d,%d,%d)";

// Expects the numbers in the order of box_format: eight for the box, then the colour channels from
// v[8] on. File and label are left alone.
void take_box(const std::int32_t* v, selection_info& out) {
  out.marker = v[0];
  out.left = v[1];
  out.top = v[2];
  out.right = v[3];
  out.bottom = v[4];
  out.frame = v[5];
  out.param1 = v[6];
  out.param2 = v[7];
  out.colour = colour_of(v + 8);
}

}  // namespace

shared_string format_message_info(std::int32_t x, std::int32_t y, std::int32_t length, packed_colour colour) {
  return format_string("%d,%d,%d,", x, y, length).concat(colour_text(colour));
}

bool parse_message_info(std::string_view text, message_info& out) {
  // Resetting first means that an empty text succeeds with the defaults and a failed scan leaves
  // them too, never a mixture.
  out = message_info{};
  text = c_text(text);
  if (text.empty()) return true;
  std::int32_t v[6] = {};
  if (scan_format(text, "%d,%d,%d,RGB(%d,%d,%d)", v).count != 6) return false;
  out.x = v[0];
  out.y = v[1];
  out.length = v[2];
  out.colour = colour_of(v + 3);
  return true;
}

shared_string format_prompt_info(bool flag, std::int32_t x, std::int32_t y) {
  return format_string("%d,%d,%d", flag ? 1 : 0, x, y);
}

bool parse_prompt_info(std::string_view text, prompt_info& out) {
  out = prompt_info{};
  text = c_text(text);
  if (text.empty()) return true;
  std::int32_t v[3] = {};
  if (scan_format(text, "%d,%d,%d", v).count != 3) return false;
  // Any number other than 0 counts as set, although the formatter writes only 1 or 0.
  out.flag = v[0] != 0;
  out.x = v[1];
  out.y = v[2];
  return true;
}

shared_string format_selection_info(const selection_info& info) {
  shared_string text = format_string("%d,%d,%d,%d,%d,%d,%d,%d,", info.marker, info.left, info.top, info.right,
                                     info.bottom, info.frame, info.param1, info.param2);
  text.append(colour_text(info.colour));
  text.append_char(',');
  // The file is normalised and the label lower-cased on writing, so a parsed text gives back these
  // forms and not the original spelling.
  text.append(quote_text(normalize_pack_key(info.file)));
  text.append_char(',');
  text.append(quote_text(to_lower(info.label)));
  return text;
}

// An empty text fails here, since it yields no numbers. The box is stored before the names are
// read, so out may be partly changed when the result is false.
bool parse_selection_info(std::string_view text, selection_info& out) {
  text = c_text(text);
  std::int32_t v[11] = {};
  scan_outcome r = scan_format(text, "%d,%d,%d,%d,%d,%d,%d,%d,RGB(%d,%d,%d),%n", v);
  // The count reaches 11 at the last colour number; only consumed shows that the "),” behind it
  // matched too and that the file begins there.
  if (r.count != 11 || r.consumed == not_reached) return false;
  take_box(v, out);
  const char* p = text.data() + r.consumed;
  const char* const end = text.data() + text.size();
  out.file = unquote_string(&p, end);
  if (p == end || *p != ',') return false;
  ++p;
  out.label = unquote_string(&p, end);
  return true;
}

bool parse_selection_box(std::string_view text, selection_info& out) {
  std::int32_t v[11] = {};
  // Text after the last number does not affect the count, so a full selection text passes as well.
  // The file and label already in out are kept.
  if (scan_format(c_text(text), box_format, v).count != 11) return false;
  take_box(v, out);
  return true;
}

shared_string format_cd_audio_info(std::int32_t first, std::int32_t last, std::int32_t loop) {
  // Without a first track the text is empty, which parse_cd_audio_info accepts and reads as the
  // defaults.
  if (first <= 0) return {};
  return format_string("%d,%d,%d", first, last, loop);
}

bool parse_cd_audio_info(std::string_view text, cd_audio_info& out) {
  out = cd_audio_info{};
  text = c_text(text);
  if (text.empty()) return true;
  std::int32_t v[3] = {};
  if (scan_format(text, "%d,%d,%d", v).count != 3) return false;
  out.first = v[0];
  out.last = v[1];
  out.loop = v[2] != 0;
  return true;
}

shared_string format_wave_audio_info(std::int32_t number, std::int32_t loop, const shared_string& file) {
  return format_string("%d,%d,", number, loop).concat(quote_text(normalize_pack_key(file)));
}

bool parse_wave_audio_info(std::string_view text, wave_audio_info& out) {
  out = wave_audio_info{};
  text = c_text(text);
  if (text.empty()) return true;
  std::int32_t v[2] = {};
  scan_outcome r = scan_format(text, "%d,%d,%n", v);
  if (r.count != 2 || r.consumed == not_reached) return false;
  out.number = v[0];
  out.loop = v[1] != 0;
  const char* p = text.data() + r.consumed;
  // Starts where "%n" stood, just behind the second comma: for a text beginning "2,1," that is
  // offset 4.
  out.file = unquote_string(&p, text.data() + text.size());
  return true;
}

shared_string format_stack_info(const shared_string& file, std::int32_t message, std::int32_t line,
                                std::int32_t column) {
  // The file comes first here, unlike in the other texts, so the parser has to unquote before it
  // can scan the numbers.
  return quote_text(normalize_pack_key(file)).concat(format_string(",%d,%d,%d", message, line, column));
}

bool parse_stack_info(std::string_view text, stack_info& out) {
  text = c_text(text);
  const char* p = text.data();
  const char* const end = p + text.size();
  // Moves p behind the quoted name. The file is stored at once, so it is changed even when the
  // numbers after it fail.
  out.file = unquote_string(&p, end);
  if (p == end || *p != ',') return false;
  ++p;
  std::int32_t v[3] = {};
  if (scan_format(std::string_view(p, static_cast<std::size_t>(end - p)), "%d,%d,%d", v).count != 3) return false;
  out.message = v[0];
  out.line = v[1];
  out.column = v[2];
  return true;
}

}  // namespace vespra
