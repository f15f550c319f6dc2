// Which messages of each message file the player has read: one bit per
// message number 0..9999, kept across runs in a save document of kind
// "readflag" whose values list each file's set bits as runs ("1,3-7,12").
#pragma once

#include "runner/core/file_data.h"
#include "runner/core/shared_string.h"

#include <cstdint>
#include <map>
#include <memory>

namespace vespra {

class xml;

// Message numbers that can be flagged are 0 .. max_flagged_message.
inline constexpr std::int32_t max_flagged_message = 9999;
inline constexpr const char* read_flag_kind = "readflag";

class read_flag_store {
 public:
  // Forgets every file and its bits; next_index() stays.
  void clear();
  // The file's index; -1 when the store has none for it.
  std::int32_t index_of(const shared_string& name) const;
  // The file's index, giving it the next free one when it has none.
  std::int32_t index_for(const shared_string& name);
  // Makes the index's vector hold at least count bits; nothing for a negative
  // index or a count above 10000.
  void reserve(std::int32_t index, std::int32_t count);
  // The bit; false outside 0..9999, for a negative index or past the vector.
  bool test(std::int32_t index, std::int32_t number) const;
  // Sets or clears the bit and returns its old state; false and no change
  // outside 0..9999 or for a negative index.
  bool set(std::int32_t index, std::int32_t number, bool value);

  // Replaces the store with the document's files; false, changing nothing,
  // for a document of another kind.
  bool load(const xml& document);
  // Clears the document and writes every file's runs into it.
  bool save(xml& document) const;

  // The index the next new file gets; never lowered.
  std::int32_t next_index() const { return next_index_; }
  // The index's vector, or null.
  const byte_buffer* flags_of(std::int32_t index) const;

 private:
  std::map<shared_string, std::int32_t> indexes_;
  std::map<std::int32_t, std::unique_ptr<byte_buffer>> flags_;
  std::int32_t next_index_ = 0;
};

}  // namespace vespra
