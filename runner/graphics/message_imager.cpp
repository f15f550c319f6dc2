/*
 * Walks a message byte by byte, turning escapes into layout state (pen, line start, colours, size,
 * mode) and other characters into pixels on a canvas whose top byte is transparency.
 * draw_message_text decides whether that state is kept or cleared, draw_text_from steps through
 * the text, and draw_glyph samples the glyph source's cell, calling create_font when the size
 * differs from the one last made. The state lives in the object between calls, so a continued text
 * picks up where the previous one ended. drawn_ gathers the touched area, which is all that clear
 * has to wipe.
 */
#include "runner/graphics/message_imager.h"

#include "runner/core/log.h"
#include "runner/core/number_scan.h"
#include "runner/core/tumult_exception.h"

#include <algorithm>
#include <exception>

namespace vespra {
namespace {

// Black with the top byte at 255, which is fully transparent; 0 in that byte is opaque.
constexpr std::uint32_t clear_pixel = 0xFF000000u;
constexpr std::int32_t full_width_space = 0x8140;

// The scanf-like readers of the escapes: a fixed part that does not match to
// its end reads nothing (count 0); the numbers read before it are kept.
struct escape_reader {
  const char* start;
  const char* p;
  bool ok = true;

  bool literal(char c) {
    if (ok && *p == c) {
      ++p;
      return true;
    }
    ok = false;
    return false;
  }
  bool number(std::int32_t& out) {
    if (!ok) return false;
    scanned_number n = scan_number(p, nullptr, 10);
    if (!n.ok) return ok = false;
    out = n.value;
    p = n.stop;
    return true;
  }
  std::int32_t count() const { return ok ? static_cast<std::int32_t>(p - start) : 0; }
};

// Leaves the top byte 0, so the colour is opaque when written to the canvas as it is.
std::uint32_t to_pixel_colour(packed_colour c) {
  packed_colour d = c.clamp_to_display();
  return static_cast<std::uint32_t>(d.red()) << 16 | static_cast<std::uint32_t>(d.green()) << 8 |
         static_cast<std::uint32_t>(d.blue());
}

}  // namespace

bool is_line_start_prohibited(std::int32_t code) {
  switch (code) {
    case 0x8141:  // 、
    case 0x8142:  // 。
    case 0x8143:  // ，
    case 0x8144:  // ．
    case 0x8148:  // ？
    case 0x8149:  // ！
    case 0x8176:  // 」
    case 0x8178:  // 』
      return true;
    default:
      return false;
  }
}

message_imager::message_imager(std::unique_ptr<platform::glyph_source> glyphs)
    : glyphs_(std::move(glyphs)), canvas_(std::make_unique<image_buffer>()) {}

void message_imager::destroy() {
  release_gdi();
  if (canvas_) canvas_->destroy();
  last_text_.release();
  font_face_.release();
}

bool message_imager::set_canvas_size(std::int32_t width, std::int32_t height) {
  try {
    canvas_->create(width, height, false);
  } catch (const std::exception&) {
    return false;
  }
  // clear wipes only drawn_, so the new, unfilled canvas is first declared drawn in full.
  drawn_ = canvas_->bounds();
  clear();
  return true;
}

void message_imager::clear() {
  last_text_ = shared_string();
  pen_ = line_start_ = {0, 0};
  line_length_ = line_count_ = 0;
  current_colour_ = default_colour_ = packed_colour(255, 255, 255);
  sub_colour_ = packed_colour();
  glyph_mode_ = glyph_mode_shadow;
  current_size_ = default_size_;
  if (!drawn_.empty()) canvas_->fill(clear_pixel, &drawn_);
  drawn_ = rect();
}

bool message_imager::draw_message_text(const shared_string& text, rect* dirty) {
  if (dirty) *dirty = rect();
  if (text == last_text_) return true;
  std::uint32_t start = 0;
  if (!last_text_.empty() && text.length() > last_text_.length() &&
      text.view().substr(0, last_text_.length()) == last_text_.view()) {
    // Pen, colours, size and line count still stand as the old text left them: with "ab" kept and
    // "abc" given, drawing resumes at byte 2.
    start = last_text_.length();
  } else {
    // A new text always starts from a clear state, even when nothing was
    // drawn: a blank or escape-only text must not pass its pen, colours or
    // size on to the next.
    if (dirty && !drawn_.empty()) *dirty = drawn_;
    // Has to come after *dirty is set, because it empties drawn_, the only record of the area
    // being wiped.
    clear();
  }
  // Stored after clear, which empties it, and before drawing, which reads from this copy.
  last_text_ = text;
  if (text.empty()) return true;
  try {
    draw_text_from(last_text_.c_str() + start, dirty);
  } catch (const std::exception& e) {
    log_error("exception : message imager::draw message text - %s\n", exception_text(e));
    return false;
  }
  return true;
}

// Moves down by the size in force now, not by the tallest character of the line.
void message_imager::new_line() {
  pen_.x = line_start_.x;
  pen_.offset(0, current_size_);
  line_count_ = 0;
}

// Reads the rest of a \c, \d or \s escape at p (just past the letter).
const char* message_imager::read_colour_escape(char letter, const char* p) {
  if (*p != '(') return p;
  if (p[1] == ')') {
    if (letter == 'c') current_colour_ = default_colour_.difference(sub_colour_);
    return p + 2;
  }
  // Channels that are not reached stay 0. For \c(10,20) the second comma fails, so the colour
  // becomes (10,20,0), count gives 0 and "(10,20)" is then drawn as ordinary characters.
  std::int32_t red = 0, green = 0, blue = 0;
  escape_reader r{p, p};
  r.literal('(') && r.number(red) && r.literal(',') && r.number(green) && r.literal(',') && r.number(blue) &&
      r.literal(')');
  packed_colour c(red, green, blue);
  if (letter == 'c') {
    current_colour_ = c;
  } else {
    (letter == 'd' ? default_colour_ : sub_colour_) = c;
    current_colour_ = default_colour_.difference(sub_colour_);
  }
  return p + r.count();
}

void message_imager::draw_text_from(const char* p, rect* dirty) {
  bool as_character = false;  // the byte after an unknown escape, drawn whatever it is
  while (*p) {
    const auto b = static_cast<unsigned char>(*p);
    if (b == '\n' && !as_character) {
      new_line();
      ++p;
      continue;
    }
    if (b == '\\' && !as_character) {
      const char e = p[1];
      // A lone backslash at the end draws nothing; skipping two bytes here would pass the
      // terminator.
      if (e == '\0') return;
      p += 2;
      if (e == 'c' || e == 'd' || e == 's') {
        p = read_colour_escape(e, p);
        continue;
      }
      if (e == 'f' || e == 'h' || e == 'l') {
        if (*p == '(') {
          // The number goes straight into the field, so \f(40 without its closing bracket still
          // sets size 40, and "(40" is then drawn as text.
          std::int32_t& field = e == 'f' ? current_size_ : e == 'h' ? glyph_mode_ : line_length_;
          escape_reader r{p, p};
          r.literal('(') && r.number(field) && r.literal(')');
          p += r.count();
        }
        continue;
      }
      if (e == 'p') {
        if (*p == '(') {
          escape_reader r{p, p};
          r.literal('(') && r.number(line_start_.x) && r.literal(',') && r.number(line_start_.y) && r.literal(')');
          pen_ = line_start_;
          line_count_ = 0;
          p += r.count();
        }
        continue;
      }
      // Any other escape draws its letter; the backslash is dropped.
      --p;
      // p is back on the letter, and the flag keeps it from being read as an escape again, so two
      // backslashes draw one.
      as_character = true;
      continue;
    }
    as_character = false;
    std::int32_t n = 1;
    std::int32_t code = b;
    // A lead byte just before the terminator counts as a single character, so p cannot step past
    // the end.
    if (is_lead_byte(b) && p[1] != '\0') {
      n = 2;
      code = b << 8 | static_cast<unsigned char>(p[1]);
    }
    if (line_length_ > 0) {
      // line_count_ is in half-width columns, hence the doubling. A prohibited mark may hang over
      // the edge once: with \l(10) the limit is 20, a 、 at count 20 stays and makes it 22, and the
      // next character wraps whatever it is.
      const std::int64_t limit = 2 * std::int64_t{line_length_};
      if (line_count_ + n > limit && (line_count_ > limit || !is_line_start_prohibited(code))) new_line();
    }
    rect out;
    if (draw_glyph(code, pen_, current_size_, glyph_mode_, to_pixel_colour(current_colour_), out) && dirty)
      dirty->unite(out);
    line_count_ = clamp_to_int32(std::int64_t{line_count_} + n);
    // Spaces advance the pen too. At size 28 a single-byte character takes 14 pixels and a
    // double-byte one 28.
    pen_.offset(n * std::int64_t{current_size_} / 2, 0);
    p += n;
  }
}

bool message_imager::draw_glyph(std::int32_t code, point at, std::int32_t s, std::int32_t mode, std::uint32_t colour,
                                rect& out) {
  out = rect();
  if (code == ' ' || code == full_width_space) return false;
  const rect g{at.x, at.y, s, s};
  const rect shadow = g.offset(s / 8, s / 8);
  const bool shadowed = mode == glyph_mode_shadow;
  out = g;
  if (shadowed) out.unite(shadow);
  out.intersect(canvas_->bounds());
  if (out.empty()) return false;
  // Reached only for a character that shows, so spaces and off-canvas characters need no font. A
  // failure throws before drawn_ grows, and draw_message_text turns it into false.
  if (s != created_size_ && !create_font(s)) throw tumult_exception(error_gui);
  drawn_.unite(out);

  const std::uint8_t* ink = glyphs_->ink(code);
  const bool aa = anti_alias_;
  // The cell side is twice the size with smoothing and equal to it without. The sampling below
  // relies on this, so a change of anti_alias_ needs mark_font_stale before the next glyph.
  const std::int32_t cell = cell_;
  // k: how many of the cell pixels behind canvas pixel (i, j) are paper.
  auto paper = [&](std::int64_t i, std::int64_t j) -> std::uint32_t {
    if (!aa) return ink[j * cell + i] ? 0 : 1;
    // With smoothing, each canvas pixel covers a 2 x 2 block of the cell, giving k from 0 (all
    // ink) to 4 (all paper).
    const std::uint8_t* row = ink + 2 * j * cell + 2 * i;
    return 4u - row[0] - row[1] - row[cell] - row[cell + 1];
  };
  // k / 4 is 1 only at k = 4, which brings 256 down to 255 to fit the byte; k = 2 gives 128.
  auto transparency = [aa](std::uint32_t k) { return aa ? 64 * k - k / 4 : 255 * k; };

  // The first pass overwrites its whole box, paper included, with the shadow in black or, in other
  // modes, with the glyph itself.
  const rect& first = shadowed ? shadow : g;
  const std::uint32_t first_colour = shadowed ? 0 : colour;
  rect area = first;
  area.intersect(canvas_->bounds());
  for (std::int32_t y = area.y; y < area.bottom(); ++y) {
    std::uint32_t* px = canvas_->pixel_at(area.x, y);
    for (std::int32_t x = area.x; x < area.right(); ++x)
      *px++ = transparency(paper(x - std::int64_t{first.x}, y - std::int64_t{first.y})) << 24 | first_colour;
  }
  if (!shadowed) return true;

  const std::uint32_t red = colour >> 16 & 0xFF, green = colour >> 8 & 0xFF, blue = colour & 0xFF;
  area = g;
  area.intersect(canvas_->bounds());
  for (std::int32_t y = area.y; y < area.bottom(); ++y) {
    std::uint32_t* px = canvas_->pixel_at(area.x, y);
    for (std::int32_t x = area.x; x < area.right(); ++x, ++px) {
      const std::uint32_t k = paper(x - std::int64_t{g.x}, y - std::int64_t{g.y});
      if (aa) {
        // Lays the glyph over the shadow: e is the glyph's coverage, a the opacity already there,
        // f the two combined and w the glyph's share of the colour, the rest counting as black.
        // With e = 128 and a = 128, f is 192, w is 170 and the stored transparency t is 64. Where
        // f is 0, w is set to 256 to avoid dividing by zero.
        const std::uint32_t e = 64 * (4 - k);
        const std::uint32_t a = 256 - transparency_weight(*px >> 24);
        const std::uint32_t f = a * (256 - e) / 256 + e;
        const std::uint32_t w = f > 0 ? e * 256 / f : 256;
        const std::uint32_t t = (256 - f) - (256 - f) / 256;
        *px = t << 24 | (w * red / 256) << 16 | (w * green / 256) << 8 | w * blue / 256;
      } else {
        *px = k == 0 ? colour : (*px & 0xFF000000u);
      }
    }
  }
  return true;
}

bool message_imager::create_font(std::int32_t size) {
  release_gdi();
  // Set after release_gdi, which zeroes it. A failure below zeroes it again, so the next glyph
  // tries anew instead of using a missing font.
  created_size_ = size;
  // Widened before doubling, since an escape can set a size that would overflow; the max_font_size
  // test comes only afterwards.
  const std::int64_t h = anti_alias_ ? 2 * std::int64_t{size} : size;
  const char* failure = nullptr;
  const std::string face = platform::cut_face_name(font_face_.view());
  if (!glyphs_) {
    failure = "error : message imager::create font - cannot create device context\n";
  } else if (size > max_font_size) {
    failure = "error : message imager::create font - cannot create bitmap\n";
  } else {
    switch (glyphs_->open(face, static_cast<std::int32_t>(h), bold_)) {
      case platform::font_status::ok:
        cell_ = static_cast<std::int32_t>(h);
        return true;
      case platform::font_status::no_context:
        failure = "error : message imager::create font - cannot create device context\n";
        break;
      case platform::font_status::no_face:
        // Logged here because the line needs the face name; failure stays null, so nothing is
        // logged twice.
        log_error("error : message imager::create font - cannot create font(%s)\n", face.c_str());
        break;
      case platform::font_status::no_cell:
        failure = "error : message imager::create font - cannot create bitmap\n";
        break;
    }
  }
  if (failure) log_error("%s", failure);
  release_gdi();
  return false;
}

// Zeroing created_size_ makes the next visible glyph create the font again, so this may be called
// between texts.
void message_imager::release_gdi() {
  if (glyphs_) glyphs_->close();
  created_size_ = 0;
  cell_ = 0;
}

// These writers must keep to the exact form draw_text_from reads, with no spaces added: x = 10, y
// = 20 gives \p(10,20).
shared_string format_position_escape(std::int32_t x, std::int32_t y) { return format_string("\\p(%d,%d)", x, y); }
shared_string format_line_length_escape(std::int32_t length) { return format_string("\\l(%d)", length); }
shared_string format_colour_escape(packed_colour c) {
  return format_string("\\c(%d,%d,%d)", c.red(), c.green(), c.blue());
}
shared_string format_colour_reset_escape() { return "\\c()"; }
shared_string format_default_colour_escape(packed_colour c) {
  return format_string("\\d(%d,%d,%d)", c.red(), c.green(), c.blue());
}
shared_string format_sub_colour_escape(packed_colour c) {
  return format_string("\\s(%d,%d,%d)", c.red(), c.green(), c.blue());
}
shared_string format_glyph_mode_escape(std::int32_t mode) { return format_string("\\h(%d)", mode); }
shared_string format_font_size_escape(std::int32_t size) { return format_string("\\f(%d)", size); }

}  // namespace vespra
