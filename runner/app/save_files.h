// The runner's own files in the save folder: the system file, the read-flag
// file and the slots, each a save document stamped when it is written.
#pragma once

#include <cstdint>
#include <ctime>

#include "runner/core/shared_string.h"

namespace platform {
class clock;
}

namespace vespra {

class file_serializer;
class system;
class xml;

shared_string slot_file_name(std::int32_t n);
shared_string system_file_name();
shared_string flag_file_name();
// Where a system file that could not be taken in is kept.
shared_string bad_system_file_name();

void stamp_document_time(xml& document, const std::tm& local);
void stamp_document_info(xml& document, const file_serializer& files);

class document_files {
 public:
  document_files(file_serializer& files, platform::clock& clock) : files_(files), clock_(clock) {}

  // False when the file is absent, unreadable or not a document.
  bool load_document(const shared_string& name, xml& document);
  // Stamps and writes; the first write of the system file first moves a
  // system file that could not be taken in aside.
  bool save_document(const shared_string& name, xml& document);
  // The system file when it is a readable profile; otherwise (with a warning
  // when one is there) the current profile of the game state.
  bool load_system_document(const shared_string& name, xml& document, const system& state);
  // True with no usable file: a read-flag file that is absent or not a
  // read-flag document means that nothing has been read.
  bool load_flag_document(const shared_string& name, xml& document, system& state);

 private:
  file_serializer& files_;
  platform::clock& clock_;
  bool bad_system_file_ = false;
};

// Screen sizes outside 1..8192 become 800 x 600 in the global store.
void mend_screen_size(system& state);

}  // namespace vespra
