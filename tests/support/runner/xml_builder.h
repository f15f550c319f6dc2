// Builds save-document texts for tests, line by line with CR LF, so that a
// fixture can hold what our writer would never produce.
#pragma once

#include "runner/core/xml.h"

#include <optional>
#include <string>
#include <string_view>

namespace test_support {

class xml_builder {
 public:
  // The declaration line with the given attributes.
  xml_builder& declaration(std::string_view version = "1.0", std::string_view encoding = "Shift_JIS");
  // A line as it stands.
  xml_builder& line(std::string_view text);
  xml_builder& open(std::string_view element);
  xml_builder& close(std::string_view element);
  // <element>text</element>, text already escaped.
  xml_builder& element(std::string_view element, std::string_view text);
  // A value line; self-closing when text is empty. Name and text already escaped.
  xml_builder& value(std::string_view name, std::string_view type, std::string_view text);

  // A whole document: declaration, root, kind, then the values list (if any lines were given to body).
  static xml_builder document(std::string_view kind);
  xml_builder& end_document();

  const std::string& str() const { return text_; }

 private:
  std::string text_;
};

// The document as our writer writes it and our reader reads it back;
// nothing when either refuses.
std::optional<vespra::xml> reread(const vespra::xml& document);

// The bytes our writer makes of the document (as a save file holds them).
std::string written(const vespra::xml& document);

}  // namespace test_support
