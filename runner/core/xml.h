// The runner's save document: a small Shift_JIS XML text with a root element
// "vespra" holding up to four header texts and a list of named values.
#pragma once

#include "runner/core/file_data.h"
#include "runner/core/script_value.h"
#include "runner/core/shared_string.h"

#include <map>
#include <string_view>

namespace vespra {

class xml {
 public:
  shared_string kind;
  shared_string date;
  shared_string time;
  shared_string info;
  shared_string version;
  std::map<shared_string, script_value> values;

  void clear();
  // Appends the document's text to target; false only when memory runs out.
  bool sav(file_data& target) const;
  // Clears the document and reads it from the source's position up to the
  // root's closing tag. False, with a logged line, for a document that is not
  // one of ours or that ends before its root closes.
  bool load(file_data& source);
};

// Entity references for markup characters and control bytes; double-byte
// characters are kept as they are.
shared_string xml_escape(std::string_view text);
// Reads character references and the five named entities back.
shared_string xml_unescape(std::string_view text);
// The element name of a tag text ("<name ...>", "</name>", "<name/>").
shared_string tag_name(std::string_view tag);
// The unescaped value of an attribute in a tag text; empty when absent.
shared_string attribute_value(std::string_view tag, std::string_view attribute);

}  // namespace vespra
