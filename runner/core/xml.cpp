/*
 * Writes a save document out as escaped Shift_JIS text and reads such text back with a small
 * state-driven reader. Loading goes from xml::load through reader::run, which cuts the input into
 * tags and text, to on_tag, which works a stack of states and fills the document in place. Text
 * between tags is gathered raw and unescaped when its element closes, so a decoded "<" is never
 * taken for a tag. Saving builds the whole text in one string before the target is touched. Both
 * sides must agree on element, attribute and type names and on what a self-closed element means.
 */
#include "runner/core/xml.h"

#include "runner/core/log.h"
#include "runner/core/number_scan.h"
#include "runner/core/text_walk.h"
#include "runner/core/tumult_exception.h"

#include <cstring>
#include <string>
#include <vector>

namespace vespra {
namespace {

// Zero is not a blank: attribute_value sees 0 behind the end of a tag, and its blank-skipping
// loops stop on that.
constexpr bool is_blank(unsigned char c) { return c >= 0x01 && c <= 0x20; }

// A byte that may stand raw behind a lead byte in a document: every byte a
// double-byte character can end in, and none of the markup characters.
constexpr bool is_document_trail(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

// A well-formed pair is copied whole, so its second byte never reaches the switch. Control bytes
// become hex references built from their high and low four bits, 0x0A giving "&#x0A;", and
// xml_unescape turns these back into the same byte.
void append_escaped(std::string& out, std::string_view text) {
  static const char hex[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (is_lead_byte(c) && i + 1 < text.size() && is_document_trail(static_cast<unsigned char>(text[i + 1]))) {
      out.push_back(static_cast<char>(c));
      out.push_back(text[++i]);
      continue;
    }
    switch (c) {
      case '"':
        out += "&quot;";
        // Goes on with the next byte of the for loop, past the numeric reference below, so a byte
        // is not written twice.
        continue;
      case '&':
        out += "&amp;";
        continue;
      case '\'':
        out += "&apos;";
        continue;
      case '<':
        out += "&lt;";
        continue;
      case '>':
        out += "&gt;";
        continue;
      default:
        break;
    }
    // A lead byte without a proper trail would take the next markup byte with it.
    if (c < 0x20 || is_lead_byte(c)) {
      out += "&#x";
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
      out.push_back(';');
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
}

// Skips "<", an optional "/" and the element name; returns the index behind it.
std::size_t skip_tag_name(std::string_view tag) {
  std::size_t p = 0;
  if (p < tag.size() && tag[p] == '<') ++p;
  if (p < tag.size() && tag[p] == '/') ++p;
  while (p < tag.size()) {
    unsigned char c = static_cast<unsigned char>(tag[p]);
    if (c == 0 || is_blank(c) || c == '>' || c == '/') break;
    p += starts_pair(tag, p) ? 2 : 1;
  }
  // The clamp keeps the result usable for substr even if a two-byte step ran past the end.
  return p < tag.size() ? p : tag.size();
}

// The first three states replace one another in the stack's bottom entry; the others are pushed
// above body while their element is open.
enum class reader_state {
  declaration,
  root,
  body,
  kind_text,
  date_text,
  time_text,
  info_text,
  values,
  value_text,
  ignore
};

bool collects_text(reader_state s) {
  return s == reader_state::kind_text || s == reader_state::date_text || s == reader_state::time_text ||
         s == reader_state::info_text || s == reader_state::value_text;
}

[[noreturn]] void bad_format() { throw tumult_exception(error_bad_format); }

class reader {
 public:
  explicit reader(xml& doc) : doc_(doc) {}

  // Returns how many bytes were read.
  std::size_t run(std::string_view data) {
    std::size_t i = 0;
    bool trail = false;
    while (i < data.size()) {
      unsigned char c = static_cast<unsigned char>(data[i]);
      if (trail || c != '<') {
        // The byte behind a lead byte is its trail whatever its value, even "<", and a trail never
        // starts a pair of its own.
        trail = !trail && is_lead_byte(c);
        if (collects_text(states_.back())) text_.push_back(static_cast<char>(c));
        ++i;
        continue;
      }
      // Looks for the closing ">" without regard to quotes, so a raw ">" inside an attribute value
      // would end the tag there. The writer escapes it as "&gt;".
      std::size_t j = i + 1;
      bool in_pair = false;
      for (; j < data.size(); ++j) {
        unsigned char t = static_cast<unsigned char>(data[j]);
        if (in_pair)
          in_pair = false;
        else if (is_lead_byte(t))
          in_pair = true;
        else if (t == '>')
          break;
      }
      if (j >= data.size()) bad_format();
      on_tag(data.substr(i, j + 1 - i));
      i = j + 1;
      // An empty stack means the root has closed. The index behind its ">" goes back to load, and
      // bytes after it are left unread.
      if (states_.empty()) return i;
    }
    // A document cut before its root closes would give its first values and
    // defaults for the rest, as if that were what was saved.
    bad_format();
  }

 private:
  shared_string* header_field(reader_state s) {
    switch (s) {
      case reader_state::kind_text:
        return &doc_.kind;
      case reader_state::date_text:
        return &doc_.date;
      case reader_state::time_text:
        return &doc_.time;
      case reader_state::info_text:
        return &doc_.info;
      default:
        return nullptr;
    }
  }

  void on_tag(std::string_view tag) {
    const bool closing = tag.size() >= 2 && tag[1] == '/';
    const bool self_closing = tag.size() >= 3 && tag[tag.size() - 2] == '/';
    const bool opening = !closing && !self_closing;
    // A reference into the vector: a push may move the entries and a pop removes this one, so top
    // must not be used after either.
    reader_state& top = states_.back();
    switch (top) {
      case reader_state::declaration:
        // The declaration ends in "?>" and not "/>", so it counts as an opening tag. The
        // encoding's name is compared without regard to case.
        if (opening && tag_name(tag) == "?xml" && tag.size() >= 4 && tag[tag.size() - 2] == '?' &&
            attribute_value(tag, "version") == "1.0" &&
            compare_nocase(attribute_value(tag, "encoding"), "Shift_JIS") == 0) {
          top = reader_state::root;
          return;
        }
        bad_format();
      case reader_state::root:
        if (opening && tag_name(tag) == "vespra") {
          top = reader_state::body;
          return;
        }
        bad_format();
      case reader_state::body: {
        // Closing tags of known elements are consumed in their own states, so one that arrives
        // here is taken as the root's, whatever its name. Popping body empties the stack and ends
        // run.
        if (closing) {
          states_.pop_back();
          return;
        }
        shared_string name = tag_name(tag);
        reader_state text_state = name == "kind"   ? reader_state::kind_text
                                  : name == "date" ? reader_state::date_text
                                  : name == "time" ? reader_state::time_text
                                  : name == "info" ? reader_state::info_text
                                                   : reader_state::body;
        if (text_state != reader_state::body) {
          if (self_closing) {
            *header_field(text_state) = {};
          } else {
            states_.push_back(text_state);
            text_.clear();
          }
        } else if (name == "values") {
          // Taken from the tag itself, so a self-closed "values" element still delivers its
          // version; sav writes that form when there are no values.
          doc_.version = attribute_value(tag, "version");
          if (!self_closing) states_.push_back(reader_state::values);
        } else if (opening) {
          states_.push_back(reader_state::ignore);
        }
        return;
      }
      case reader_state::kind_text:
      case reader_state::date_text:
      case reader_state::time_text:
      case reader_state::info_text: {
        if (closing) {
          // The field must be looked up before the pop, because top refers to the entry being
          // removed.
          shared_string* field = header_field(top);
          states_.pop_back();
          *field = xml_unescape(text_);
        } else if (opening) {
          states_.push_back(reader_state::ignore);
        }
        return;
      }
      case reader_state::values: {
        if (closing) {
          states_.pop_back();
          return;
        }
        if (tag_name(tag) == "value") {
          // The name and the preset are kept in members because the value is stored by a later
          // call, when the closing tag comes.
          name_ = attribute_value(tag, "name");
          shared_string type = attribute_value(tag, "type");
          if (type == "integer")
            preset_ = script_value::from_integer(0);
          else if (type == "boolean")
            preset_ = script_value::from_boolean(false);
          else if (type == "color")
            preset_ = script_value::from_colour(packed_colour());
          else if (type == "nul")
            preset_ = script_value::empty();
          else
            preset_ = script_value::from_string({});
          // A self-closed value has no text and stores the preset: 0, false, the default colour,
          // the empty value or the empty string, by its type.
          if (self_closing) {
            doc_.values.insert_or_assign(name_, preset_);
          } else {
            states_.push_back(reader_state::value_text);
            text_.clear();
          }
        } else if (opening) {
          states_.push_back(reader_state::ignore);
        }
        return;
      }
      case reader_state::value_text: {
        if (closing) {
          states_.pop_back();
          shared_string text = xml_unescape(text_);
          // A declared string is stored as it stands, so "12" stays a string. For the other types
          // parse_value gets the text alone, without the declared type.
          script_value v = preset_.kind() == kind_string ? script_value::from_string(text) : parse_value(text);
          // A name that occurs twice keeps its last value.
          doc_.values.insert_or_assign(name_, std::move(v));
        } else if (opening) {
          states_.push_back(reader_state::ignore);
        }
        return;
      }
      case reader_state::ignore:
        // What an unknown element holds is passed over, but the document
        // still has to end: the root's closing tag ends it here too.
        if (closing && tag_name(tag) == "vespra") states_.clear();
        return;
    }
  }

  xml& doc_;
  std::vector<reader_state> states_{reader_state::declaration};
  std::string text_;
  shared_string name_;
  script_value preset_;
};

// An empty text writes no element; load clears the document first, so the field comes back empty.
// The element name is written unescaped and must be plain.
void append_header_line(std::string& out, const char* element, const shared_string& text) {
  if (text.empty()) return;
  out += '<';
  out += element;
  out += '>';
  append_escaped(out, text);
  out += "</";
  out += element;
  out += ">\r\n";
}

}  // namespace

shared_string xml_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text);
  return shared_string(std::move(out));
}

// Makes one pass and never looks again at what it has produced: "&amp;lt;" gives the text "&lt;"
// and not "<".
shared_string xml_unescape(std::string_view s) {
  static constexpr struct {
    const char* entity;
    char c;
  } named[] = {{"quot;", '"'}, {"amp;", '&'}, {"apos;", '\''}, {"lt;", '<'}, {"gt;", '>'}};
  std::string out;
  out.reserve(s.size());
  const char* end = s.data() + s.size();
  std::size_t i = 0;
  while (i < s.size()) {
    if (starts_pair(s, i)) {
      out.append(s.substr(i, 2));
      i += 2;
      continue;
    }
    if (s[i] != '&') {
      out.push_back(s[i++]);
      continue;
    }
    std::string_view rest = s.substr(i + 1);
    if (!rest.empty() && rest[0] == '#') {
      // "&#x" hex ";" or "&#" decimal ";"; only the low 8 bits count.
      const bool hex = rest.size() > 1 && rest[1] == 'x';
      const char* digits = s.data() + i + (hex ? 3 : 2);
      scanned_number n = scan_number(digits, end, hex ? 16 : 10);
      const std::size_t behind_hash = i + 2;
      if (!n.ok) {
        out.push_back('&');
        i = behind_hash;
        continue;
      }
      // "&#321;" gives 321 & 0xFF = 65, the letter "A".
      out.push_back(static_cast<char>(n.value & 0xFF));
      if (n.stop < end && *n.stop == ';')
        i = static_cast<std::size_t>(n.stop + 1 - s.data());
      else
        i = behind_hash;
      continue;
    }
    bool matched = false;
    for (const auto& e : named) {
      // The names include their semicolon, so "&lt" without one does not match. For "&lt;" len is
      // 3, and i moves on by 4 with the ampersand.
      std::size_t len = std::strlen(e.entity);
      if (rest.substr(0, len) == e.entity) {
        out.push_back(e.c);
        i += 1 + len;
        matched = true;
        break;
      }
    }
    if (!matched) out.push_back(s[i++]);  // an unknown reference keeps its ampersand
  }
  return shared_string(std::move(out));
}

// For "</kind>" p becomes 2 and skip_tag_name returns 6, which leaves the four bytes "kind".
shared_string tag_name(std::string_view tag) {
  std::size_t p = 0;
  if (p < tag.size() && tag[p] == '<') ++p;
  if (p < tag.size() && tag[p] == '/') ++p;
  return shared_string(tag.substr(p, skip_tag_name(tag) - p));
}

// A malformed attribute also gives the empty text, so callers can't tell it from an absent or
// empty one.
shared_string attribute_value(std::string_view tag, std::string_view attribute) {
  std::size_t p = skip_tag_name(tag);
  auto at = [&](std::size_t q) -> unsigned char { return q < tag.size() ? static_cast<unsigned char>(tag[q]) : 0; };
  auto skip_blanks = [&] {
    while (is_blank(at(p))) ++p;
  };
  while (true) {
    skip_blanks();
    unsigned char c = at(p);
    if (c == 0 || c == '/' || c == '>') return {};
    // The byte behind the name must be a blank or "=", so that asking for "version" does not match
    // "versions".
    if (!attribute.empty() && tag.substr(p, attribute.size()) == attribute &&
        (is_blank(at(p + attribute.size())) || at(p + attribute.size()) == '=')) {
      p += attribute.size();
      skip_blanks();
      if (at(p) != '=') return {};
      ++p;
      skip_blanks();
      unsigned char quote = at(p);
      if (quote != '"' && quote != '\'') return {};
      // Only the same kind of quote closes the value; the other kind may stand inside it.
      std::size_t close = tag.find(static_cast<char>(quote), p + 1);
      if (close == std::string_view::npos) return {};
      return xml_unescape(tag.substr(p + 1, close - p - 1));
    }
    // Another attribute: its name, "=" and a quoted value.
    while (at(p) != 0 && !is_blank(at(p)) && at(p) != '=') {
      if (at(p) == '/' || at(p) == '>') return {};
      ++p;
    }
    skip_blanks();
    if (at(p) == '=') {
      ++p;
      skip_blanks();
    }
    unsigned char quote = at(p);
    // The quoted value is jumped as a whole, so words inside it are not taken for attribute names.
    if (quote == '"' || quote == '\'') {
      std::size_t close = tag.find(static_cast<char>(quote), p + 1);
      if (close == std::string_view::npos) return {};
      p = close + 1;
    }
  }
}

void xml::clear() {
  kind = {};
  date = {};
  time = {};
  info = {};
  version = {};
  values.clear();
}

bool xml::sav(file_data& target) const {
  try {
    std::string out = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n<vespra>\r\n";
    append_header_line(out, "kind", kind);
    append_header_line(out, "date", date);
    append_header_line(out, "time", time);
    append_header_line(out, "info", info);
    if (!values.empty()) {
      if (version.empty()) {
        out += "<values>\r\n";
      } else {
        out += "<values version=\"";
        append_escaped(out, version);
        out += "\">\r\n";
      }
      for (const auto& [name, value] : values) {
        out += "<value name=\"";
        append_escaped(out, name);
        out += "\" type=\"";
        // The reader chooses the preset by this name; one it does not know would come back as a
        // string.
        out += kind_name(value.kind());
        shared_string text = value.kind() == kind_empty ? shared_string() : value.to_string();
        // Empty values and empty strings are both self-closed; the type attribute tells them apart
        // on reading.
        if (text.empty()) {
          out += "\"/>\r\n";
        } else {
          out += "\">";
          append_escaped(out, text);
          out += "</value>\r\n";
        }
      }
      out += "</values>\r\n";
    } else if (!version.empty()) {
      out += "<values version=\"";
      append_escaped(out, version);
      out += "\"/>\r\n";
    }
    out += "</vespra>\r\n";
    // The target is first touched here, so a failure while the text is being built leaves it as it
    // was.
    target.put_text(out);
    return true;
  } catch (const std::exception& e) {
    log_error("%sxml::sav-%s\n", exception_prefix_ja, exception_text(e));
    return false;
  }
}

bool xml::load(file_data& source) {
  try {
    // The reader fills this object directly, so after a failed load it may hold the part read
    // before the error.
    clear();
    std::string_view data = source.view().substr(source.position());
    std::size_t used = reader(*this).run(data);
    // Reached only when the root has closed. The position counts from the start of the source,
    // hence the sum of the old position and the bytes used.
    source.seek(static_cast<std::int32_t>(source.position() + used), 0);
    return true;
  } catch (const std::exception& e) {
    log_error("exception : xml::load - %s\n", exception_text(e));
    return false;
  }
}

}  // namespace vespra
