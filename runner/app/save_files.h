// The runner's own files in the save folder: the system file, the read-flag
// file and the slots, each a save document stamped when it is written.
#pragma once

#include "runner/core/shared_string.h"

#include <cstdint>
#include <ctime>
#include <set>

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
// Where a file of the runner's that could not be taken in is kept.
shared_string kept_file_name(const shared_string& name);

void stamp_document_time(xml& document, const std::tm& local);
void stamp_document_info(xml& document, const file_serializer& files);

class document_files {
 public:
  document_files(file_serializer& files, platform::clock& clock) : files_(files), clock_(clock) {}

  // False when the file is absent, unreadable or not a whole document.
  bool load_document(const shared_string& name, xml& document);
  // Stamps and writes. The first write of a file that could not be taken in
  // (set_aside) first moves that file aside (kept_file_name), and fails when
  // it cannot be moved. After a failure last_error() says why.
  bool save_document(const shared_string& name, xml& document);
  // The errno of the last failed save_document; 0 when none is known.
  int last_error() const { return last_error_; }
  // The file the last failed save_document could not move aside (the errno
  // is that move's: what stood in the way is kept_file_name of it); empty
  // when the write itself failed.
  const shared_string& last_unmoved() const { return last_unmoved_; }
  // The system file when it is a readable profile; otherwise (with a warning
  // when one is there) the current profile of the game state.
  bool load_system_document(const shared_string& name, xml& document, const system& state);
  // True with no usable file: a read-flag file that is absent or not a
  // read-flag document means that nothing has been read.
  bool load_flag_document(const shared_string& name, xml& document, system& state);
  // Removes from the save folder what writes of the runner's own files left
  // behind when they were cut short (a killed process), and nothing else.
  void remove_part_files();
  // Marks a file that is there but could not be taken in, with a warning: its
  // next write first moves it aside.
  void set_aside(const shared_string& name, const char* method, const char* what, const char* instead);

 private:
  bool move_aside(const shared_string& name);

  file_serializer& files_;
  platform::clock& clock_;
  std::set<shared_string> set_aside_;
  int last_error_ = 0;
  shared_string last_unmoved_;
};

// Screen sizes outside 1..8192 become 800 x 600 in the global store.
void mend_screen_size(system& state);

}  // namespace vespra
