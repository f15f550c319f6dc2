// The numbered texts of the current message file. Each message is a piece of
// message-mode script that the system opens by number.
#pragma once

#include "runner/core/file_data.h"
#include "runner/core/shared_string.h"

#include <cstdint>
#include <map>

namespace vespra {

class message_text_table {
 public:
  // Empties the texts; the file name and the highest number stay.
  void clear() { texts_.clear(); }
  // Reads the entries from the source's position to its end. False for an
  // entry that begins with "\" not followed by "e" or "E"; the table is then
  // left as it was.
  bool parse(file_data& source);
  // The text of the number; the empty text when it has none.
  shared_string text(std::int32_t number) const;

  // The pack key of the file the texts came from; the system sets it after a
  // successful parse.
  shared_string file_name() const { return file_name_; }
  void set_file_name(shared_string name) { file_name_ = std::move(name); }

  // The highest number parsed since construction (parsing never lowers it).
  std::int32_t highest_number() const { return highest_number_; }
  // How many read flags the numbers need: highest_number() + 1, saturating.
  std::int32_t number_count() const;

  std::size_t size() const { return texts_.size(); }

 private:
  shared_string file_name_;
  std::map<std::int32_t, shared_string> texts_;
  std::int32_t highest_number_ = 0;
};

}  // namespace vespra
