/*
 * Writes image operations as nested text terms, such as b(x,y,base,source), reads them back, and
 * moves the timed ones forward by rewriting their step. The formatters build terms with
 * term_writer and the parsers follow the same layouts with term_reader, so a change to one side
 * needs the same change on the other. Nested terms are lifted out whole by scan_descriptor_term
 * and stay text until someone parses them. advance_transition joins both halves: it parses, raises
 * the step and formats again, or returns an empty string at the end. Nothing is kept between
 * calls; the first letter selects the treatment.
 */
#include "runner/graphics/image_descriptor.h"

#include "runner/core/file_serializer.h"
#include "runner/core/number_scan.h"

#include <charconv>
#include <initializer_list>
#include <string>

namespace vespra {

namespace {

// Builds one term: the letter, "(", the arguments separated by ",", ")".
class term_writer {
 public:
  explicit term_writer(char letter) {
    text_.push_back(letter);
    text_.push_back('(');
  }
  term_writer& number(std::int32_t v) {
    separate();
    // The longest value, -2147483648, takes 11 characters, so to_chars cannot run out of room and
    // its error code is not looked at.
    char digits[16];
    const auto r = std::to_chars(digits, digits + sizeof digits, v);
    text_.append(digits, r.ptr);
    return *this;
  }
  term_writer& numbers(std::initializer_list<std::int32_t> values) {
    for (std::int32_t v : values) number(v);
    return *this;
  }
  term_writer& colour(packed_colour c) {
    separate();
    text_ += "RGB(";
    // Suppresses the comma before red. The three numbers leave first_ false again, so the argument
    // after the colour gets its comma: i(1,2,3,4,RGB(255,0,0),...).
    first_ = true;
    numbers({c.red(), c.green(), c.blue()});
    text_.push_back(')');
    return *this;
  }
  term_writer& text(std::string_view t) {
    // The text goes in as it is, without quoting. An empty one still gets its comma, which keeps
    // the later arguments in their positions.
    separate();
    text_.append(t);
    return *this;
  }
  shared_string close() {
    // The finished text is moved out, so a writer is good for one term.
    text_.push_back(')');
    return shared_string(std::move(text_));
  }

 private:
  void separate() {
    if (!first_) text_.push_back(',');
    first_ = false;
  }
  std::string text_;
  bool first_ = true;
};

// Reads one term from the front of a text. The end of the text and a NUL
// both end it.
class term_reader {
 public:
  explicit term_reader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  // The letter and "(".
  bool open(char letter) {
    // The length is checked before both bytes are read, since the view need not end in a NUL.
    if (end_ - p_ < 2 || p_[0] != letter || p_[1] != '(') return false;
    p_ += 2;
    return true;
  }
  // The fixed part of a form: "%d" numbers (as sscanf reads them) and bytes
  // that must match. The cursor moves only when the whole form matched.
  bool fixed(const char* form, std::initializer_list<std::int32_t*> outputs) {
    const char* p = p_;
    // The number of outputs must equal the number of %d in the form; nothing checks it.
    auto out = outputs.begin();
    for (const char* f = form; *f; ++f) {
      if (f[0] == '%' && f[1] == 'd') {
        // Numbers are stored as soon as they are read. For the form "%d,%d," the text "5,x" sets
        // the first output to 5 and still returns false, so after a failure the outputs may be
        // partly changed.
        const scanned_number n = scan_number(p, end_, 10);
        if (!n.ok) return false;
        **out++ = n.value;
        p = n.stop;
        ++f;
      } else {
        if (p == end_ || *p != *f) return false;
        ++p;
      }
    }
    p_ = p;
    return true;
  }
  bool colour(const char* form, std::int32_t* values, packed_colour& out) {
    const bool ok = fixed(form, {values, values + 1, values + 2});
    // Assigned even when the form did not match, which is why the callers set values to zero
    // first.
    out = packed_colour(values[0], values[1], values[2]);
    return ok;
  }
  // Yields an empty string and leaves the cursor in place when no term starts there, so an omitted
  // image argument reads as empty.
  shared_string term() { return scan_descriptor_term(&p_, end_); }
  shared_string quoted() { return unquote_string(&p_, end_); }
  bool at(char c) const { return p_ != end_ && *p_ == c; }
  bool skip(char c) {
    if (!at(c)) return false;
    ++p_;
    return true;
  }

 private:
  const char* p_;
  const char* end_;
};

// Two image arguments separated by "," and the closing parenthesis.
bool read_pair(term_reader& r, shared_string& first, shared_string& second) {
  // Either image may be empty: in b(1,2,,) both are, and the parse succeeds. The closing
  // parenthesis is looked at but not consumed, and whatever follows it is not examined.
  first = r.term();
  if (!r.skip(',')) return false;
  second = r.term();
  return r.at(')');
}

// The letters i, f and m share one layout, x, y, width, height, a colour and an inner term, so one
// reader serves all three.
bool read_fill_form(std::string_view text, char letter, offset_descriptor& out) {
  term_reader r(text);
  std::int32_t c[3] = {0, 0, 0};
  if (!r.open(letter) || !r.fixed("%d,%d,%d,%d,", {&out.x, &out.y, &out.width, &out.height}) ||
      !r.colour("RGB(%d,%d,%d),", c, out.offset))
    return false;
  out.inner = r.term();
  return r.at(')');
}

bool read_wipe(std::string_view text, char letter, wipe_descriptor& out) {
  term_reader r(text);
  return r.open(letter) && r.fixed("%d,%d,%d,", {&out.step, &out.period, &out.p3}) && read_pair(r, out.from, out.to);
}

// Empty text counts as the letter NUL, so callers can switch on the result without a length check.
char first_byte(std::string_view text) { return text.empty() ? '\0' : text[0]; }

// A step beyond the 32-bit range ends the transition.
bool next_step(std::int32_t& step, std::int32_t n) {
  const std::int64_t next = std::int64_t{step} + n;
  // Clamping changes the sum exactly when it does not fit: 2147483647 + 1 is refused, and step
  // keeps its old value.
  if (next != clamp_to_int32(next)) return false;
  step = static_cast<std::int32_t>(next);
  return true;
}

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Removes the text around what the star matches and keeps the match. With prefix o( and suffix )
// the base o(l("a")) becomes l("a"). The star stands for one whole term or for nothing, and
// matched terms are stripped in turn.
shared_string strip_pattern(std::string_view base, std::string_view prefix, std::string_view suffix, bool has_star,
                            int depth) {
  std::string out;
  std::string_view rest = base;
  for (;;) {
    // An empty prefix is not searched for, so a pattern that begins with the star leaves the base
    // unchanged.
    const int found = prefix.empty() ? 0 : find_string(rest, prefix);
    if (found < 0) break;
    const auto at = static_cast<std::size_t>(found);
    // Without a star the base is cut at the first match, and the match and everything behind it
    // are dropped: pattern b turns abc into a.
    if (!has_star) {
      out.append(rest.substr(0, at));
      return shared_string(std::move(out));
    }
    const char* cursor = rest.data() + at + prefix.size();
    const char* end = rest.data() + rest.size();
    // If no term follows the prefix, cursor stays and the suffix must come at once.
    const shared_string term = scan_descriptor_term(&cursor, end);
    const std::string_view after(cursor, static_cast<std::size_t>(end - cursor));
    // The first occurrence without the suffix ends the search. rest still begins before its
    // prefix, so the append after the loop keeps that part in full.
    if (after.substr(0, suffix.size()) != suffix) break;
    out.append(rest.substr(0, at));
    // Limits the recursion on deeply nested input; a term at the limit is copied unstripped.
    if (depth + 1 < max_descriptor_nesting)
      out.append(strip_pattern(term, prefix, suffix, has_star, depth + 1).view());
    else
      out.append(term.view());
    // Each round takes the prefix or the suffix (never both empty), so it ends.
    rest = after.substr(suffix.size());
  }
  out.append(rest);
  return shared_string(std::move(out));
}

}  // namespace

shared_string format_empty_descriptor() { return {}; }

shared_string format_load_descriptor(std::string_view file_name) {
  // The name is quoted because scan_descriptor_term steps over quoted text as a unit; a
  // parenthesis in a file name would otherwise upset its nesting count.
  return term_writer('l').text(quote_text(normalize_pack_key(file_name)).view()).close();
}

shared_string format_colour_descriptor(packed_colour colour) { return term_writer('c').colour(colour).close(); }

shared_string format_fill_descriptor(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                                     packed_colour colour, std::string_view inner) {
  return term_writer('i').numbers({x, y, width, height}).colour(colour).text(inner).close();
}

shared_string format_blend_fill_descriptor(std::int32_t transparency, std::int32_t x, std::int32_t y,
                                           std::int32_t width, std::int32_t height, packed_colour colour,
                                           std::string_view inner) {
  return term_writer('d').numbers({transparency, x, y, width, height}).colour(colour).text(inner).close();
}

shared_string format_offset_descriptor(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                                       packed_colour offset, std::string_view inner) {
  return term_writer('f').numbers({x, y, width, height}).colour(offset).text(inner).close();
}

shared_string format_grey_descriptor(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                                     packed_colour offset, std::string_view inner) {
  return term_writer('m').numbers({x, y, width, height}).colour(offset).text(inner).close();
}

shared_string format_blit_descriptor(std::int32_t x, std::int32_t y, std::string_view base, std::string_view source) {
  return term_writer('b').numbers({x, y}).text(base).text(source).close();
}

shared_string format_stretch_descriptor(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                                        std::string_view base, std::string_view source) {
  return term_writer('r').numbers({x, y, width, height}).text(base).text(source).close();
}

shared_string format_alpha_descriptor(std::int32_t x, std::int32_t y, std::string_view base, std::string_view source,
                                      std::string_view mask) {
  term_writer w('a');
  w.numbers({x, y}).text(base).text(source);
  // A mask equal to the source is left out, and parse_alpha_descriptor puts it back, so both
  // spellings read as the same operation.
  if (mask != source) w.text(mask);
  return w.close();
}

shared_string format_cross_fade_descriptor(std::int32_t step, std::int32_t p2, std::int32_t speed, std::int32_t p4,
                                           std::int32_t p5, std::int32_t x, std::int32_t y, std::int32_t width,
                                           std::int32_t height, std::string_view from, std::string_view to) {
  return term_writer('t').numbers({step, p2, speed, p4, p5, x, y, width, height}).text(from).text(to).close();
}

shared_string format_slide_descriptor(std::int32_t step, std::int32_t speed, std::int32_t distance,
                                      std::string_view from, std::string_view to) {
  return term_writer('y').numbers({step, speed, distance}).text(from).text(to).close();
}

shared_string format_row_wipe_descriptor(std::int32_t step, std::int32_t period, std::int32_t p3, std::string_view from,
                                         std::string_view to) {
  return term_writer('h').numbers({step, period, p3}).text(from).text(to).close();
}

shared_string format_column_wipe_descriptor(std::int32_t step, std::int32_t period, std::int32_t p3,
                                            std::string_view from, std::string_view to) {
  return term_writer('v').numbers({step, period, p3}).text(from).text(to).close();
}

shared_string format_shake_descriptor(std::int32_t step, std::int32_t amplitude, std::int32_t count, std::int32_t p4,
                                      std::string_view inner) {
  return term_writer('s').numbers({step, amplitude, count, p4}).text(inner).close();
}

bool parse_load_descriptor(std::string_view text, shared_string& file_name) {
  term_reader r(text);
  if (!r.open('l')) return false;
  file_name = r.quoted();
  return r.at(')');
}

bool parse_colour_descriptor(std::string_view text, packed_colour& colour) {
  term_reader r(text);
  std::int32_t c[3] = {0, 0, 0};
  return r.open('c') && r.colour("RGB(%d,%d,%d)", c, colour) && r.at(')');
}

bool parse_fill_descriptor(std::string_view text, fill_descriptor& out) {
  // Read through the shared layout, whose colour field is called offset, then moved over field by
  // field. out is replaced even when the parse fails.
  offset_descriptor d;
  const bool ok = read_fill_form(text, 'i', d);
  out = {d.x, d.y, d.width, d.height, d.offset, std::move(d.inner)};
  return ok;
}

bool parse_blend_fill_descriptor(std::string_view text, blend_fill_descriptor& out) {
  term_reader r(text);
  std::int32_t c[3] = {0, 0, 0};
  // Transparency comes before the rectangle, which is why read_fill_form cannot read this form.
  if (!r.open('d') || !r.fixed("%d,%d,%d,%d,%d,", {&out.transparency, &out.x, &out.y, &out.width, &out.height}) ||
      !r.colour("RGB(%d,%d,%d),", c, out.colour))
    return false;
  out.inner = r.term();
  return r.at(')');
}

bool parse_offset_descriptor(std::string_view text, offset_descriptor& out) { return read_fill_form(text, 'f', out); }

bool parse_grey_descriptor(std::string_view text, offset_descriptor& out) { return read_fill_form(text, 'm', out); }

bool parse_blit_descriptor(std::string_view text, blit_descriptor& out) {
  term_reader r(text);
  return r.open('b') && r.fixed("%d,%d,", {&out.x, &out.y}) && read_pair(r, out.base, out.source);
}

bool parse_stretch_descriptor(std::string_view text, stretch_descriptor& out) {
  term_reader r(text);
  return r.open('r') && r.fixed("%d,%d,%d,%d,", {&out.x, &out.y, &out.width, &out.height}) &&
         read_pair(r, out.base, out.source);
}

bool parse_alpha_descriptor(std::string_view text, alpha_descriptor& out) {
  term_reader r(text);
  if (!r.open('a') || !r.fixed("%d,%d,", {&out.x, &out.y})) return false;
  out.base = r.term();
  if (!r.skip(',')) return false;
  out.source = r.term();
  // The third image is optional, and without it the source serves as its own mask.
  out.mask = r.skip(',') ? r.term() : out.source;
  return r.at(')');
}

bool parse_cross_fade_descriptor(std::string_view text, cross_fade_descriptor& out) {
  term_reader r(text);
  return r.open('t') &&
         r.fixed("%d,%d,%d,%d,%d,%d,%d,%d,%d,",
                 {&out.step, &out.p2, &out.speed, &out.p4, &out.p5, &out.x, &out.y, &out.width, &out.height}) &&
         read_pair(r, out.from, out.to);
}

bool parse_slide_descriptor(std::string_view text, slide_descriptor& out) {
  term_reader r(text);
  return r.open('y') && r.fixed("%d,%d,%d,", {&out.step, &out.speed, &out.distance}) && read_pair(r, out.from, out.to);
}

bool parse_row_wipe_descriptor(std::string_view text, wipe_descriptor& out) { return read_wipe(text, 'h', out); }

bool parse_column_wipe_descriptor(std::string_view text, wipe_descriptor& out) { return read_wipe(text, 'v', out); }

bool parse_shake_descriptor(std::string_view text, shake_descriptor& out) {
  term_reader r(text);
  if (!r.open('s') || !r.fixed("%d,%d,%d,%d,", {&out.step, &out.amplitude, &out.count, &out.p4})) return false;
  out.inner = r.term();
  return r.at(')');
}

bool parse_uncached_descriptor(std::string_view text, shared_string& inner) {
  term_reader r(text);
  if (!r.open('o')) return false;
  inner = r.term();
  return r.at(')');
}

// Returns the term at the cursor with its letter and parentheses and moves the cursor behind it.
// If none starts there, the result is empty and the cursor stays, which term_reader and
// strip_pattern depend on.
shared_string scan_descriptor_term(const char** cursor, const char* end) {
  const char* start = *cursor;
  // A null end means the text runs to its NUL. With an end given, the position is compared before
  // the byte is read.
  auto at_end = [&](const char* q) { return (end && q >= end) || *q == '\0'; };
  if (at_end(start) || !is_ascii_letter(start[0]) || at_end(start + 1) || start[1] != '(') return {};
  const char* p = start + 2;
  // Depth starts at 1 for the parenthesis already passed. Any parenthesis counts, including those
  // of RGB(...), so inner terms need no parsing of their own.
  for (int depth = 1; depth > 0;) {
    if (at_end(p)) break;  // an unbalanced term ends with the text
    if (*p == '"' || *p == '\'') {
      // Called to move p past the quoted text; the returned string is dropped, and parentheses
      // inside the quotes do not count.
      unquote_string(&p, end);
    } else {
      if (*p == '(') ++depth;
      if (*p == ')') --depth;
      ++p;
    }
  }
  *cursor = p;
  return shared_string(std::string_view(start, static_cast<std::size_t>(p - start)));
}

bool is_never_cached_descriptor(std::string_view text) {
  // The forms h, s, t, v and y carry a step number, so their text changes whenever they advance.
  // The empty descriptor and plain colours are in the list too.
  switch (first_byte(text)) {
    case '\0':
    case 'c':
    case 'h':
    case 's':
    case 't':
    case 'v':
    case 'y':
      return true;
    default:
      return false;
  }
}

bool is_load_descriptor(std::string_view text) { return first_byte(text) == 'l'; }

bool is_transition_descriptor(std::string_view text) {
  // These four have a from and a to image. s holds a single inner image and is not counted, though
  // advance_transition steps it as well.
  const char c = first_byte(text);
  return c == 'h' || c == 't' || c == 'v' || c == 'y';
}

int transition_step_factor(std::string_view text) { return first_byte(text) == 't' ? 2 : 1; }

transition_functions descriptor_transitions() {
  // The entries follow the member order of transition_functions. The lambdas adapt the
  // shared_string arguments to the string_view functions and capture nothing.
  return {
      [](const shared_string& effect, int steps) { return advance_transition(effect.view(), steps); },
      [](const shared_string& effect) { return transition_step_factor(effect.view()); },
      [](const shared_string& effect) { return is_transition_descriptor(effect.view()); },
  };
}

// An empty result means the effect is over, and also that the text could not be parsed or has no
// step; callers cannot tell these apart. The end is tested on the raised step, so a large n may
// finish an effect at once.
shared_string advance_transition(std::string_view text, std::int32_t n) {
  switch (first_byte(text)) {
    case 't': {
      cross_fade_descriptor d;
      if (!parse_cross_fade_descriptor(text, d) || !next_step(d.step, n)) return {};
      // With speed 16 the fade lives through step 15 (240) and ends at step 16 (256). A speed
      // below 1 would never get there, so it ends at once.
      if (d.speed < 1 || std::int64_t{d.step} * d.speed >= 255) return {};
      return format_cross_fade_descriptor(d.step, d.p2, d.speed, d.p4, d.p5, d.x, d.y, d.width, d.height, d.from.view(),
                                          d.to.view());
    }
    case 'y': {
      slide_descriptor d;
      if (!parse_slide_descriptor(text, d) || !next_step(d.step, n)) return {};
      const std::int64_t moved = std::int64_t{d.step} * d.speed;
      // The sign of speed does not matter for the end: with speed -20 and distance 100, step 4
      // goes on and step 5 ends. Speed 0 would never arrive.
      if (d.speed == 0 || (moved < 0 ? -moved : moved) >= d.distance) return {};
      return format_slide_descriptor(d.step, d.speed, d.distance, d.from.view(), d.to.view());
    }
    case 'h':
    case 'v': {
      wipe_descriptor d;
      const bool rows = text[0] == 'h';
      if (!(rows ? parse_row_wipe_descriptor(text, d) : parse_column_wipe_descriptor(text, d)) || !next_step(d.step, n))
        return {};
      const std::int64_t period = d.period < 0 ? -std::int64_t{d.period} : d.period;
      // Ends once twice the step reaches the period's size: for period 16 or -16, step 7 goes on
      // and step 8 ends.
      if (period == 0 || 2 * std::int64_t{d.step} >= period) return {};
      // The two formatters have the same signature, so the letter that chose the parser also
      // chooses the writer and h stays h.
      return (rows ? format_row_wipe_descriptor : format_column_wipe_descriptor)(d.step, d.period, d.p3, d.from.view(),
                                                                                 d.to.view());
    }
    case 's': {
      shake_descriptor d;
      if (!parse_shake_descriptor(text, d) || !next_step(d.step, n)) return {};
      // Each count lasts two steps: count 3 runs through step 5 and ends at step 6. The product is
      // taken in 64 bits so a large count cannot overflow.
      if (d.step >= 2 * std::int64_t{d.count}) return {};
      return format_shake_descriptor(d.step, d.amplitude, d.count, d.p4, d.inner.view());
    }
    default:
      return {};
  }
}

point shake_offset(std::int32_t step, std::int32_t amplitude) {
  // The movement repeats every six steps. With amplitude 5, steps 0 to 5 give (0,-5), (0,5),
  // (-5,0), (5,0), (0,0) and (0,0).
  const std::int32_t phase = (step / 2) % 3;
  const bool odd = step % 2 != 0;
  // The lowest 32-bit amplitude has no positive counterpart, so its negation is clamped to the
  // highest value.
  const std::int32_t a = odd ? amplitude : clamp_to_int32(-std::int64_t{amplitude});
  if (phase == 0) return {0, a};
  if (phase == 1) return {a, 0};
  return {0, 0};
}

point descriptor_shake_offset(std::string_view text) {
  shake_descriptor d;
  // Text that is not a readable s term gives no displacement.
  if (!parse_shake_descriptor(text, d)) return {0, 0};
  return shake_offset(d.step, d.amplitude);
}

shared_string strip_descriptor_pattern(std::string_view base, std::string_view pattern) {
  // A lone star has neither prefix nor suffix, so nothing could be removed. Returning here also
  // ensures that strip_pattern gets at least one of them.
  if (pattern.empty() || pattern == "*") return shared_string(base);
  const std::size_t star = pattern.find('*');
  const bool has_star = star != std::string_view::npos;
  // Split at the first star: o(*) gives prefix o( and suffix ). Without a star, substr takes the
  // whole pattern as prefix; a second star would be an ordinary character of the suffix.
  const std::string_view prefix = pattern.substr(0, star);
  const std::string_view suffix = has_star ? pattern.substr(star + 1) : std::string_view();
  return strip_pattern(base, prefix, suffix, has_star, 0);
}

}  // namespace vespra
