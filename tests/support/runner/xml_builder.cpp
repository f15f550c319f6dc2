/*
 * Pieces XML together by plain appending, and passes finished documents through the real writer
 * and reader. Nothing is escaped and no tags are matched, so the caller must close what it opens.
 * document() leaves the root element open for the body lines, and end_document() closes it.
 */
#include "tests/support/runner/xml_builder.h"

namespace test_support {

xml_builder& xml_builder::declaration(std::string_view version, std::string_view encoding) {
  text_ += "<?xml version=\"";
  text_ += version;
  text_ += "\" encoding=\"";
  text_ += encoding;
  text_ += "\"?>\r\n";
  return *this;
}

xml_builder& xml_builder::line(std::string_view text) {
  text_ += text;
  text_ += "\r\n";
  return *this;
}

xml_builder& xml_builder::open(std::string_view element) {
  text_ += "<";
  text_ += element;
  text_ += ">\r\n";
  return *this;
}

xml_builder& xml_builder::close(std::string_view element) {
  text_ += "</";
  text_ += element;
  text_ += ">\r\n";
  return *this;
}

xml_builder& xml_builder::element(std::string_view element, std::string_view text) {
  text_ += "<";
  text_ += element;
  text_ += ">";
  text_ += text;
  text_ += "</";
  text_ += element;
  text_ += ">\r\n";
  return *this;
}

xml_builder& xml_builder::value(std::string_view name, std::string_view type, std::string_view text) {
  text_ += "<value name=\"";
  text_ += name;
  text_ += "\" type=\"";
  text_ += type;
  // The type attribute is still open here; each branch supplies its closing quote.
  if (text.empty()) {
    text_ += "\"/>\r\n";
  } else {
    text_ += "\">";
    text_ += text;
    text_ += "</value>\r\n";
  }
  return *this;
}

xml_builder xml_builder::document(std::string_view kind) {
  xml_builder b;
  b.declaration().open("vespra");
  // An empty kind leaves the element out altogether instead of writing an empty one.
  if (!kind.empty()) b.element("kind", kind);
  return b;
}

xml_builder& xml_builder::end_document() { return close("vespra"); }

std::optional<vespra::xml> reread(const vespra::xml& document) {
  vespra::file_data f;
  if (!document.sav(f)) return std::nullopt;
  // The same stream serves both ways, so it goes back to the start before load reads what sav
  // wrote.
  f.seek(0, 0);
  vespra::xml back;
  if (!back.load(f)) return std::nullopt;
  return back;
}

std::string written(const vespra::xml& document) {
  vespra::file_data f;
  document.sav(f);
  return std::string(f.view());
}

}  // namespace test_support
