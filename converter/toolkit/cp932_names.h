// Member names as the archives store them (CP932), cut and matched by
// characters, never by bytes: a trail byte is never taken for a letter.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qm {

// The number of characters in a CP932 text (a lead byte and its trail count one).
std::size_t cp932_length(std::string_view cp932);

// The text without its last `n` characters; empty when it has no more than `n`.
std::string drop_last_chars(std::string_view cp932, std::size_t n);

// The last `n` characters (all of them when there are fewer).
std::string last_chars(std::string_view cp932, std::size_t n);

// True when the text ends in `tail` (ASCII), compared exactly and on a character boundary.
bool ends_with_chars(std::string_view cp932, std::string_view tail);

// A text of the program's own (UTF-8) as a member name; characters without a
// CP932 form are left out.
std::string cp932_of(std::string_view utf8);

}  // namespace qm
