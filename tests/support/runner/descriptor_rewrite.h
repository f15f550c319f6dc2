// Image descriptors read with the reader of their letter and written again,
// for round-trip tests and the descriptor fuzz target.
#pragma once

#include <string>
#include <string_view>

namespace test_support {

// The text as the writer of its letter writes what its reader read ("o"
// rebuilt by hand, as no writer makes it); ok says whether the reader
// accepted the text. Anything else gives the empty text and false.
std::string rewrite_descriptor(std::string_view text, bool& ok);

}  // namespace test_support
