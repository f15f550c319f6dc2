/*
 * Turns a text of drawing lines into finished picture and sound files in memory. The parser at the
 * end reads one line at a time, paints shapes onto a floating-point canvas, and encodes that
 * canvas when the next picture or tone begins or the text ends. Shapes work out a coverage from 0
 * to 1 per pixel and hand it to the canvas, which does the mixing, so later lines lie over earlier
 * ones. The result depends on the text, and for lettering also on the installed faces. A bad line
 * throws, and the files made so far are lost with it.
 */
#include "tests/support/runner/sample_media.h"

#include "platform/freetype/freetype_glyph_source.h"
#include "platform/text.h"
#include "runner/graphics/image_buffer.h"
#include "tests/support/runner/image_png.h"
#include "tests/support/shared/picture_files.h"
#include "tests/support/shared/wave_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace test_support {

namespace {

// Channels run from 0 to 1. The default opacity is 1, so a clear colour has to be spelled out with
// a = 0, as the canvas does for its first fill.
struct colour {
  double r = 0, g = 0, b = 0, a = 1;
};

// Straight (not premultiplied) colour and coverage per pixel.
class canvas {
 public:
  canvas(int w, int h) : w_(w), h_(h), px_(static_cast<std::size_t>(w) * h, colour{0, 0, 0, 0}) {}
  int width() const { return w_; }
  int height() const { return h_; }

  // Lays c over the pixel with the coverage k (0..1).
  void blend(int x, int y, const colour& c, double k) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    // Source-over for straight colour: s is the new layer's share, the old pixel keeps d.a * (1 -
    // s), and dividing by the total a takes the opacity back out of the colour. Half-opaque red on
    // a clear pixel gives a = 0.5 and still full red, not a darkened one. Points off the canvas
    // have already been dropped, so shapes may overhang its edges.
    const double s = std::clamp(c.a * k, 0.0, 1.0);
    if (s <= 0) return;
    colour& d = px_[static_cast<std::size_t>(y) * w_ + x];
    const double a = s + d.a * (1 - s);
    if (a <= 0) return;
    d.r = (c.r * s + d.r * d.a * (1 - s)) / a;
    d.g = (c.g * s + d.g * d.a * (1 - s)) / a;
    d.b = (c.b * s + d.b * d.a * (1 - s)) / a;
    d.a = a;
  }
  const colour& at(int x, int y) const { return px_[static_cast<std::size_t>(y) * w_ + x]; }

 private:
  int w_, h_;
  std::vector<colour> px_;
};

// A fixed pattern of less than one step per channel, so long soft gradients
// do not fall into bands at 8 bits.
double dither(int x, int y) {
  // Hashes the position, so a pixel gets the same offset on every run and the files stay
  // reproducible. The result lies from -0.5 up to but not including 0.5.
  std::uint32_t v = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
  v ^= v >> 13;
  v *= 0x5bd1e995u;
  v ^= v >> 15;
  return (v & 0xFFFF) / 65536.0 - 0.5;
}

// The factor 0.9 keeps the offset within 0.45 of a step, so a value that is already a whole step
// is left alone: 128 / 255 comes out as 128 everywhere. A value between steps, such as 128.4,
// becomes 128 at some pixels and 129 at others.
std::uint32_t channel(double v, int x, int y) {
  return static_cast<std::uint32_t>(std::clamp(std::lround(v * 255 + dither(x, y) * 0.9), 0L, 255L));
}

std::string bmp_bytes(const canvas& c) {
  std::vector<std::uint32_t> values;
  values.reserve(static_cast<std::size_t>(c.width()) * c.height());
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) {
      const colour& p = c.at(x, y);  // over black
      values.push_back(channel(p.r * p.a, x, y) << 16 | channel(p.g * p.a, x, y) << 8 | channel(p.b * p.a, x, y));
    }
  bmp_fields f;
  f.width = c.width();
  f.height = c.height();
  const std::vector<std::uint8_t> bytes = make_bmp(f, values);
  return {bytes.begin(), bytes.end()};
}

// The alpha sample holds transparency, hence the 255 - alpha: opaque gives 0 and clear gives 255.
// It is rounded without dither, and the colour stays straight, unlike the BMP path, which
// multiplies it by the opacity.
std::string png_bytes(const canvas& c) {
  vespra::image_buffer image;
  image.create(c.width(), c.height());
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) {
      const colour& p = c.at(x, y);
      const auto t = static_cast<std::uint32_t>(255 - std::clamp(std::lround(p.a * 255), 0L, 255L));
      *image.pixel_at(x, y) = t << 24 | channel(p.r, x, y) << 16 | channel(p.g, x, y) << 8 | channel(p.b, x, y);
    }
  return png_from_image(image);
}

// Coverage of a pixel whose centre lies d pixels outside an edge.
double edge_cover(double d) { return std::clamp(0.5 - d, 0.0, 1.0); }

// Calls f for the pixels of a box after clipping it to the canvas. The far corner is included and
// rounded outwards, so f may meet pixels outside its shape and has to give them no coverage
// itself.
void for_box(const canvas& c, double x0, double y0, double x1, double y1, const std::function<void(int, int)>& f) {
  const int xa = std::max(0, static_cast<int>(std::floor(x0)));
  const int ya = std::max(0, static_cast<int>(std::floor(y0)));
  const int xb = std::min(c.width(), static_cast<int>(std::ceil(x1)) + 1);
  const int yb = std::min(c.height(), static_cast<int>(std::ceil(y1)) + 1);
  for (int y = ya; y < yb; ++y)
    for (int x = xa; x < xb; ++x) f(x, y);
}

void gradient(canvas& c, double x, double y, double w, double h, const std::vector<colour>& stops) {
  // The far corner is inclusive, hence the - 1: x = 10 and w = 5 visit columns 10 to 14.
  for_box(c, x, y, x + w - 1, y + h - 1, [&](int px, int py) {
    // t counts in stops. With three stops and h = 100, row 74 gives 74.5 / 100 * 2 = 1.49, which
    // is 49% of the way from the second stop to the third. Capping i at size - 2 lets the last
    // stop be reached as f = 1 without reading past the end; it needs at least two stops, which
    // the parser ensures.
    const double t = std::clamp((py + 0.5 - y) / h, 0.0, 1.0) * static_cast<double>(stops.size() - 1);
    const std::size_t i = std::min(static_cast<std::size_t>(t), stops.size() - 2);
    const double f = t - static_cast<double>(i);
    const colour &a = stops[i], &b = stops[i + 1];
    c.blend(px, py, {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, a.a + (b.a - a.a) * f}, 1);
  });
}

// Signed distance from a rounded rectangle's outline (negative inside).
double rounded_distance(double px, double py, double x, double y, double w, double h, double r) {
  // Folds the point into one quarter and measures from the inner box left after taking r off each
  // side. Outside that box the hypot term gives round corners; inside it the larger negative q
  // counts. The centre of a 20 by 10 box with r = 2 gives qx = -8 and qy = -3, so -3 - 2 = -5:
  // five pixels from the nearest edge. A radius larger than half a side is cut down to it.
  const double hx = w / 2, hy = h / 2;
  r = std::min({r, hx, hy});
  const double qx = std::abs(px - (x + hx)) - (hx - r);
  const double qy = std::abs(py - (y + hy)) - (hy - r);
  return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - r;
}

void rounded_rect(canvas& c, double x, double y, double w, double h, double r, const colour& col, double thick) {
  for_box(c, x - 1, y - 1, x + w, y + h, [&](int px, int py) {
    const double d = rounded_distance(px + 0.5, py + 0.5, x, y, w, h, r);
    double k = edge_cover(d);
    // Takes away the same shape shrunk by thick, which leaves a ring inside the outline. With
    // thick = 2, a point 1 pixel in keeps coverage 1 - 0, and one 3 pixels in gets 1 - 1 = 0.
    if (thick > 0) k -= edge_cover(d + thick);
    c.blend(px, py, col, k);
  });
}

// The distance is taken on the unit circle and scaled by the smaller radius. That is exact for a
// circle and an approximation for a stretched ellipse, whose soft edge widens along the longer
// axis. Both radii must be above 0.
void ellipse(canvas& c, double cx, double cy, double rx, double ry, const colour& col) {
  for_box(c, cx - rx - 1, cy - ry - 1, cx + rx + 1, cy + ry + 1, [&](int px, int py) {
    const double dx = (px + 0.5 - cx) / rx, dy = (py + 0.5 - cy) / ry;
    c.blend(px, py, col, edge_cover((std::sqrt(dx * dx + dy * dy) - 1) * std::min(rx, ry)));
  });
}

void glow(canvas& c, double cx, double cy, double r, const colour& col) {
  for_box(c, cx - r, cy - r, cx + r, cy + r, [&](int px, int py) {
    const double d = std::hypot(px + 0.5 - cx, py + 0.5 - cy) / r;
    // Squared falloff: full at the centre, a quarter at half the radius, nothing from r outwards.
    if (d < 1) c.blend(px, py, col, (1 - d) * (1 - d));
  });
}

// Even-odd fill, four sub-rows per row and exact coverage along each.
void polygon(canvas& c, const std::vector<double>& xy, const colour& col) {
  const std::size_t n = xy.size() / 2;
  double top = xy[1], bottom = xy[1];
  // The vertical extent limits the rows visited. Reading xy[1] first needs at least one point; the
  // parser insists on three.
  for (std::size_t i = 0; i < n; ++i) top = std::min(top, xy[2 * i + 1]), bottom = std::max(bottom, xy[2 * i + 1]);
  std::vector<double> cover(static_cast<std::size_t>(c.width()));
  std::vector<double> cross;
  for (int y = std::max(0, static_cast<int>(std::floor(top))); y < std::min(c.height(), static_cast<int>(bottom) + 1);
       ++y) {
    std::fill(cover.begin(), cover.end(), 0.0);
    for (int sub = 0; sub < 4; ++sub) {
      const double sy = y + (sub + 0.5) / 4;
      cross.clear();
      for (std::size_t i = 0; i < n; ++i) {
        const double x0 = xy[2 * i], y0 = xy[2 * i + 1];
        const double x1 = xy[2 * ((i + 1) % n)], y1 = xy[2 * ((i + 1) % n) + 1];
        // An edge counts when exactly one end lies at or above the sub-row. A corner on the
        // sub-row is therefore not counted twice, the crossings come in pairs, and a level edge is
        // skipped before its zero height could be divided by.
        if ((y0 <= sy) != (y1 <= sy)) cross.push_back(x0 + (sy - y0) * (x1 - x0) / (y1 - y0));
      }
      std::sort(cross.begin(), cross.end());
      for (std::size_t i = 0; i + 1 < cross.size(); i += 2) {
        const double a = std::max(cross[i], 0.0), b = std::min(cross[i + 1], static_cast<double>(c.width()));
        // Adds the part of each pixel that the span covers, a quarter per sub-row. A span from
        // 2.25 to 4.5 gives pixel 2 0.75 / 4, pixel 3 1 / 4 and pixel 4 0.5 / 4.
        for (int x = static_cast<int>(a); x < b; ++x)
          cover[static_cast<std::size_t>(x)] += (std::min(b, x + 1.0) - std::max(a, static_cast<double>(x))) / 4;
      }
    }
    // Blends once per pixel after the sub-rows are summed. Blending each sub-row by itself would
    // compound the layers and leave full coverage short of the colour's own opacity.
    for (int x = 0; x < c.width(); ++x)
      if (cover[static_cast<std::size_t>(x)] > 0) c.blend(x, y, col, cover[static_cast<std::size_t>(x)]);
  }
}

// Samples the ridge every 4 pixels, then closes the shape below the canvas. The points run past
// the right edge so that widths not divisible by 4 are filled too. Larger y is lower, so a
// positive wave value dips the land.
void hills(canvas& c, const colour& col, double base, const std::vector<double>& waves) {
  std::vector<double> xy;
  for (int x = 0; x <= c.width() + 4; x += 4) {
    double y = base;
    for (std::size_t i = 0; i + 2 < waves.size(); i += 3)
      y += waves[i] * std::sin(2 * std::numbers::pi * x / waves[i + 1] + waves[i + 2]);
    xy.insert(xy.end(), {static_cast<double>(x), y});
  }
  xy.insert(xy.end(), {static_cast<double>(c.width() + 4), c.height() + 1.0, 0.0, c.height() + 1.0});
  polygon(c, xy, col);
}

void stars(canvas& c, double x, double y, double w, double h, int count, std::uint32_t seed, const colour& col) {
  // A linear congruential generator that wraps at 32 bits. The low 8 bits are dropped, and the
  // rest gives a number from 0 up to but not including 1.
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / 16777216.0;
  };
  for (int i = 0; i < count; ++i) {
    const double sx = x + next() * w, sy = y + next() * h;
    // The product of two draws favours small dots, with sizes from 0.45 to under 1.75. Each star
    // uses five draws whether or not it gets a glow, so raising the count adds stars without
    // moving the earlier ones; another draw here would rearrange every picture.
    const double size = 0.45 + next() * next() * 1.3;
    colour lit = col;
    lit.a *= 0.35 + 0.65 * next();
    if (size > 1.2) glow(c, sx, sy, size * 4, {col.r, col.g, col.b, lit.a * 0.35});
    ellipse(c, sx, sy, size, size, lit);
  }
}

// Lettering on the runner's own grid (a double-byte character one size wide,
// a single-byte one half), inked four times larger and averaged down for
// soft edges. Without a Japanese face nothing is drawn.
void lettering(canvas& c, double x, double y, int size, const colour& col, const std::string& face,
               const std::string& cp932) {
  constexpr int over = 4;
  const std::unique_ptr<platform::glyph_source> glyphs = platform::make_freetype_glyph_source();
  if (glyphs->open(face, size * over, false) != platform::font_status::ok) return;
  for (std::size_t i = 0; i < cp932.size(); ++i) {
    int code = static_cast<unsigned char>(cp932[i]);
    int cells = 1;
    // A lead byte takes the following byte as its second half, and the ++i keeps that byte from
    // being drawn again. A lead byte at the very end is treated as a single-byte code.
    if (platform::is_cp932_lead_byte(static_cast<unsigned char>(code)) && i + 1 < cp932.size()) {
      code = code << 8 | static_cast<unsigned char>(cp932[++i]);
      cells = 2;
    }
    const std::uint8_t* ink = glyphs->ink(code);
    const int side = size * over;
    for (int gy = 0; gy < size; ++gy)
      for (int gx = 0; gx < size; ++gx) {
        int n = 0;
        // Counts the inked dots in the 4 by 4 block behind this pixel, so coverage moves in
        // sixteenths.
        for (int sy = 0; sy < over; ++sy)
          for (int sx = 0; sx < over; ++sx) n += ink[(gy * over + sy) * side + gx * over + sx] != 0;
        if (n) c.blend(static_cast<int>(x) + gx, static_cast<int>(y) + gy, col, n / double(over * over));
      }
    // x stays fractional and is cut to a whole pixel only when drawing. Two single-byte characters
    // at size 13 advance 6.5 each and end exactly 13 further on.
    x += cells * size / 2.0;
  }
}

// A struck bell: a few inharmonic partials, each dying away at its own rate.
std::string bell(double seconds, double hz) {
  constexpr int rate = 22050;
  // Each row holds the frequency as a multiple of hz, the level, and the decay rate per second.
  // The levels sum to 1.82, and times 0.45 that is at most 0.819, so the clamp below acts only if
  // the table grows louder.
  constexpr double partials[][3] = {{1.0, 1.0, 2.2}, {2.76, 0.45, 3.5}, {5.40, 0.25, 6.0}, {8.93, 0.12, 9.0}};
  std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * rate));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    double v = 0;
    for (const auto& p : partials) v += p[1] * std::exp(-p[2] * t) * std::sin(2 * std::numbers::pi * hz * p[0] * t);
    // Ramps up over the first 4 ms, about 88 samples, so the stroke starts from silence.
    const double attack = std::min(1.0, t / 0.004);
    samples[i] = static_cast<std::int16_t>(std::lround(std::clamp(v * attack * 0.45, -1.0, 1.0) * 32767));
  }
  wave_options o;
  o.channels = 1;
  o.rate = rate;
  return make_wave(pcm16_bytes(samples), o);
}

// Hands out the values of one drawing line in order. Bad input leaves through fail, which puts the
// line number in front of the reason.
class line_reader {
 public:
  line_reader(const std::string& line, int number) : in_(line), number_(number) {}

  [[noreturn]] void fail(const std::string& why) const {
    throw std::runtime_error("line " + std::to_string(number_) + ": " + why);
  }
  std::string word() {
    std::string w;
    if (!(in_ >> w)) fail("too few values");
    return w;
  }
  double number() {
    const std::string w = word();
    std::size_t used = 0;
    double v = 0;
    try {
      v = std::stod(w, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    // The whole word has to be used up: "12px" converts to 12 but uses 2 of 4 characters and is
    // refused. A failed conversion leaves used at 0, which no word's length equals. Infinity and
    // NaN are refused here too, so callers need only range checks.
    if (used != w.size() || !std::isfinite(v)) fail("not a number: " + w);
    return v;
  }
  colour paint() {
    const std::string w = word();
    const bool hex = (w.size() == 7 || w.size() == 9) && w[0] == '#' &&
                     w.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
    if (!hex) fail("not a colour: " + w);
    // Offsets count from the "#". "#ff8000" gives 1, 128 / 255, 0 and opacity 1, since seven
    // characters carry no opacity.
    auto byte = [&](std::size_t at) { return std::stoi(w.substr(at, 2), nullptr, 16) / 255.0; };
    return {byte(1), byte(3), byte(5), w.size() == 9 ? byte(7) : 1.0};
  }
  // Skips blanks first, so trailing spaces or a carriage return do not count as another value.
  bool more() {
    in_ >> std::ws;
    return !in_.eof();
  }
  void end() {
    if (more()) fail("too many values");
  }

 private:
  std::istringstream in_;
  int number_;
};

struct open_picture {
  std::string name;
  canvas pixels;
};

// The ending is compared case-sensitively, and any name not ending in ".png" becomes a BMP.
void close_picture(std::vector<media_file>& out, const open_picture& p) {
  const bool png = p.name.size() >= 4 && p.name.compare(p.name.size() - 4, 4, ".png") == 0;
  out.push_back({p.name, png ? png_bytes(p.pixels) : bmp_bytes(p.pixels)});
}

}  // namespace

// Files come out in the order of their lines, because an open picture is closed before the next
// picture or tone is added.
std::vector<media_file> make_sample_media(std::string_view text) {
  std::vector<media_file> out;
  std::vector<open_picture> current;  // none or one
  std::istringstream lines{std::string(text)};
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    line_reader in(line, number);
    // A line is a comment only when "#" is its first character after blanks; the "#" of a colour
    // comes later in the line.
    if (!in.more() || line.find_first_not_of(" \t\r") == line.find('#')) continue;
    const std::string op = in.word();
    if (op == "picture" || op == "tone") {
      // A tone closes the picture as well, so drawing lines after a tone fail until a new picture
      // begins.
      if (!current.empty()) close_picture(out, current.back());
      current.clear();
      const std::string name = in.word();
      if (op == "tone") {
        const double seconds = in.number(), hz = in.number();
        if (seconds <= 0 || seconds > 10 || hz <= 0) in.fail("no such tone");
        in.end();
        out.push_back({name, bell(seconds, hz)});
        continue;
      }
      const double w = in.number(), h = in.number();
      // Checked while still double, before the conversion to int. A fractional size is cut down
      // afterwards, so 10.5 becomes 10.
      if (w < 1 || h < 1 || w > 4096 || h > 4096) in.fail("bad picture size");
      in.end();
      current.push_back({name, canvas(static_cast<int>(w), static_cast<int>(h))});
      continue;
    }
    if (current.empty()) in.fail(op + " outside a picture");
    canvas& c = current.back().pixels;
    if (op == "gradient") {
      const double x = in.number(), y = in.number(), w = in.number(), h = in.number();
      // Braces evaluate left to right, so the first colour written is the top one. These two are
      // required and further ones optional.
      std::vector<colour> stops{in.paint(), in.paint()};
      while (in.more()) stops.push_back(in.paint());
      gradient(c, x, y, w, h, stops);
    } else if (op == "rect") {
      const double x = in.number(), y = in.number(), w = in.number(), h = in.number(), r = in.number();
      const colour col = in.paint();
      const double thick = in.more() ? in.number() : 0;
      in.end();
      rounded_rect(c, x, y, w, h, r, col, thick);
    } else if (op == "ellipse") {
      const double x = in.number(), y = in.number(), rx = in.number(), ry = in.number();
      const colour col = in.paint();
      in.end();
      if (rx <= 0 || ry <= 0) in.fail("radius must be above 0");
      ellipse(c, x, y, rx, ry, col);
    } else if (op == "glow") {
      const double x = in.number(), y = in.number(), r = in.number();
      const colour col = in.paint();
      in.end();
      if (r <= 0) in.fail("radius must be above 0");
      glow(c, x, y, r, col);
    } else if (op == "polygon") {
      const colour col = in.paint();
      std::vector<double> xy;
      while (in.more()) xy.push_back(in.number());
      if (xy.size() < 6 || xy.size() % 2) in.fail("a polygon takes three or more x y pairs");
      polygon(c, xy, col);
    } else if (op == "hills") {
      const colour col = in.paint();
      const double base = in.number();
      std::vector<double> waves;
      while (in.more()) waves.push_back(in.number());
      // Values come in threes, so 3 or 6 are accepted. The wavelength is each group's second value
      // and is divided by, hence the check for 0.
      if (waves.empty() || waves.size() % 3 || waves.size() > 6) in.fail("hills take one or two waves");
      for (std::size_t i = 1; i < waves.size(); i += 3)
        if (waves[i] == 0) in.fail("a wavelength of 0");
      hills(c, col, base, waves);
    } else if (op == "text") {
      const double x = in.number(), y = in.number(), size = in.number();
      const colour col = in.paint();
      const std::string style = in.word();
      if (size < 4 || size > 200) in.fail("bad text size");
      if (style != "mincho" && style != "gothic") in.fail("text style is mincho or gothic");
      // The words are joined again with single spaces, so runs of blanks in the line shrink to
      // one.
      std::string words = in.word();
      while (in.more()) words += " " + in.word();
      const std::optional<std::string> cp932 = platform::utf8_to_cp932(words);
      if (!cp932) in.fail("text with no CP932 form");
      // The faces' CP932 names: ＭＳ 明朝, ＭＳ ゴシック.
      const std::string face =
          style == "mincho" ? "\x82\x6c\x82\x72 \x96\xbe\x92\xa9" : "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e";
      lettering(c, x, y, static_cast<int>(size), col, face, *cp932);
    } else if (op == "stars") {
      const double x = in.number(), y = in.number(), w = in.number(), h = in.number(), n = in.number(),
                   seed = in.number();
      const colour col = in.paint();
      in.end();
      if (n < 0 || n > 100000) in.fail("bad star count");
      stars(c, x, y, w, h, static_cast<int>(n), static_cast<std::uint32_t>(seed), col);
    } else {
      in.fail("unknown drawing: " + op);
    }
  }
  // No later line closes the last picture, so the end of the text does.
  if (!current.empty()) close_picture(out, current.back());
  return out;
}

}  // namespace test_support
