#include "runner/core/message_texts.h"

#include "runner/core/number_scan.h"

#include <climits>
#include <string>

namespace vespra {

namespace {

constexpr bool is_separator(unsigned char b) { return b >= 1 && b <= 32; }
constexpr bool is_digit(unsigned char b) { return b >= '0' && b <= '9'; }

// Where the text of an entry stands with respect to quoting; only a ";" met
// outside every quote ends the entry early.
enum class quoting { outside, quoted, escape_name, arguments, quoted_argument };

class entry_reader {
 public:
  entry_reader(const unsigned char* data, std::size_t size, std::size_t at) : p_(data), n_(size), i_(at) {}

  std::size_t position() const { return i_; }

  // The text from the current byte to the end of the entry.
  shared_string read_text() {
    std::string text;
    quoting q = quoting::outside;
    bool escape = false;  // the byte after a "\" inside a quoted string
    while (i_ < n_) {
      unsigned char b = p_[i_++];
      if (b == '\r') continue;
      if (b == '\n') break;
      text.push_back(static_cast<char>(b));
      if (is_lead_byte(b)) {
        // The trail byte is taken whatever it is: never a quote, ";" or "\".
        if (i_ < n_) text.push_back(static_cast<char>(p_[i_++]));
        escape = false;
        continue;
      }
      if (escape) {
        escape = false;
        if (b == '#' || b == 'C' || b == 'c') q = quoting::escape_name;
        continue;
      }
      switch (q) {
        case quoting::outside:
          if (b == '"') q = quoting::quoted;
          if (b == ';') {
            if (i_ < n_ && p_[i_] == '\r') ++i_;
            if (i_ < n_ && p_[i_] == '\n') ++i_;
            return shared_string(std::move(text));
          }
          break;
        case quoting::quoted:
          if (b == '"') q = quoting::outside;
          if (b == '\\') escape = true;
          break;
        case quoting::escape_name:
          if (b == '(') q = quoting::arguments;
          break;
        case quoting::arguments:
          if (b == '"') q = quoting::quoted_argument;
          if (b == ')') q = quoting::quoted;
          break;
        case quoting::quoted_argument:
          if (b == '"') q = quoting::arguments;
          break;
      }
    }
    return shared_string(std::move(text));
  }

  void skip_separators() {
    while (i_ < n_ && is_separator(p_[i_])) ++i_;
  }

  std::int32_t read_number() {
    const char* start = reinterpret_cast<const char*>(p_ + i_);
    scanned_number r = scan_digits(start, reinterpret_cast<const char*>(p_ + n_), 10);
    i_ += static_cast<std::size_t>(r.stop - start);
    return r.value;  // saturates at INT32_MAX
  }

  bool at_end() const { return i_ >= n_; }
  unsigned char peek(std::size_t ahead = 0) const { return p_[i_ + ahead]; }
  bool has(std::size_t ahead) const { return i_ + ahead < n_; }
  void skip(std::size_t count) { i_ += count; }

 private:
  const unsigned char* p_;
  std::size_t n_;
  std::size_t i_;
};

}  // namespace

bool message_text_table::parse(file_data& source) {
  std::string_view bytes = source.view().substr(source.position());
  entry_reader in(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0);
  std::map<std::int32_t, shared_string> texts;
  std::int32_t highest = highest_number_;
  bool ok = true;
  for (;;) {
    in.skip_separators();
    if (in.at_end()) break;
    unsigned char b = in.peek();
    if (b == '\\') {
      ok = in.has(1) && (in.peek(1) == 'e' || in.peek(1) == 'E');
      break;
    }
    if (!is_digit(b)) break;  // anything else ends the table
    std::int32_t number = in.read_number();
    in.skip_separators();
    if (!in.at_end() && in.peek() == ',') in.skip(1);
    // Digits at the very end of the data give the empty text.
    texts[number] = in.read_text();
    if (number > highest) highest = number;
  }
  source.seek(static_cast<std::int32_t>(in.position() + (source.size() - bytes.size())), 0);
  if (!ok) return false;  // the table stays as it was
  texts_ = std::move(texts);
  highest_number_ = highest;
  return true;
}

shared_string message_text_table::text(std::int32_t number) const {
  auto it = texts_.find(number);
  return it == texts_.end() ? shared_string() : it->second;
}

std::int32_t message_text_table::number_count() const {
  return highest_number_ == INT32_MAX ? INT32_MAX : highest_number_ + 1;
}

}  // namespace vespra
