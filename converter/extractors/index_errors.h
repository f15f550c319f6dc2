// Why an index reader refused an archive, where the worker answers each cause
// with a box of its own. Any other format_error is a damaged index.
#pragma once

#include "converter/toolkit/byte_reader.h"

namespace qm {

// The archive does not begin with the format's magic.
class wrong_magic : public format_error {
 public:
  using format_error::format_error;
};

// The index names more members than the worker's table holds.
class too_many_members : public format_error {
 public:
  using format_error::format_error;
};

}  // namespace qm
