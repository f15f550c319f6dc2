// Text from outside (a name read from a file, the user's paths, a game's texts)
// as it may be written to a terminal or a log: a control character in it must
// show as what it is, never act, and never start a line of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace common {

// One strict UTF-8 character at the front of `s`, taken off it: no overlong
// forms, no surrogates, nothing past U+10FFFF. nullopt when `s` does not start
// with one.
std::optional<std::uint32_t> take_utf8(std::string_view& s);

// UTF-8 `text` with each byte of these shown as \xNN (two lowercase hex
// digits): a C0 control (line breaks and tabs too) or DEL, a C1 control
// (U+0080-U+009F, which some terminals take as ESC sequences), and a byte that
// is no part of a valid UTF-8 character. Everything else, Japanese included,
// stays as it is. A backslash stays too, so a name that holds "\x1b" as four
// characters looks like one that holds ESC; the text is for reading.
std::string shown_text(std::string_view text);

// `text` line by line, each line as shown_text shows it: the line breaks stay,
// carriage returns are left out. For a box, whose lines are its own.
std::string shown_lines(std::string_view text);

// Bytes below 0x20 and 0x7F shown as \xNN, every other byte as it is: for CP932
// text, whose double-byte characters never hold such a byte (its lead bytes
// 0x81-0x9F stay: they are what the text is made of).
std::string shown_control_bytes(std::string_view text);

}  // namespace common
