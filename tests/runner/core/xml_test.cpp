/*
 * Checks writing and reading of the vespra document: a few header texts, a version and a set of
 * named, typed values. Two helpers save a document to text and load one from text; writer tests
 * compare exact bytes, while reader tests feed built or hand-made texts. The reader tolerates
 * unknown elements and odd values but refuses a document with a wrong declaration or a root that
 * is not closed. The last tests cover escaping, unescaping and the splitting of tags on their own.
 */
#include "runner/core/xml.h"

#include "runner/core/log.h"
#include "tests/support/runner/xml_builder.h"

#include <gtest/gtest.h>

#include <string>

namespace vespra {
namespace {

using namespace std::string_literals;
using test_support::xml_builder;

// A failed save is reported with EXPECT_TRUE because ASSERT_TRUE cannot be used in a function that
// returns a value; the caller still gets whatever was written.
std::string written(const xml& doc) {
  file_data f;
  EXPECT_TRUE(doc.sav(f));
  return std::string(f.view());
}

// The result of load is handed back unchecked, since many callers expect a refusal.
bool read(std::string_view text, xml& doc) {
  file_data f;
  f.assign_text(text);
  return doc.load(f);
}

script_value str(std::string_view s) { return script_value::from_string(shared_string(s)); }

// The comparison is byte for byte, so element order, CR LF line ends and the spelling of each type
// name are all fixed. The pair \x95\x5C is one Shift_JIS character and passes through unescaped.
TEST(xml_writer, golden_snapshot_with_every_value_kind) {
  xml doc;
  doc.kind = "snapshot";
  doc.date = "2026-12-16";
  doc.time = "13:30:00";
  doc.info = "\"Lump.cpn\",12";
  doc.version = "1";
  doc.values["@1"] = script_value::from_integer(42);
  doc.values["@2"] = script_value::from_boolean(true);
  doc.values["@3"] = script_value::from_colour(packed_colour(-1, 0, 511));
  doc.values["@4"] = str("a<b\x95\x5C");
  // An empty value and an empty string are both written as a self-closed tag, so the type
  // attribute alone tells them apart.
  doc.values["@5"] = script_value::empty();
  doc.values["@6"] = str("");
  doc.values["@7"] = script_value::from_integer(0);
  EXPECT_EQ(written(doc),
            "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n"
            "<vespra>\r\n"
            "<kind>snapshot</kind>\r\n"
            "<date>2026-12-16</date>\r\n"
            "<time>13:30:00</time>\r\n"
            "<info>&quot;Lump.cpn&quot;,12</info>\r\n"
            "<values version=\"1\">\r\n"
            "<value name=\"@1\" type=\"integer\">42</value>\r\n"
            "<value name=\"@2\" type=\"boolean\">TRUE</value>\r\n"
            "<value name=\"@3\" type=\"color\">RGB(-1,0,511)</value>\r\n"
            "<value name=\"@4\" type=\"string\">a&lt;b\x95\x5C</value>\r\n"
            "<value name=\"@5\" type=\"nul\"/>\r\n"
            "<value name=\"@6\" type=\"string\"/>\r\n"
            "<value name=\"@7\" type=\"integer\">0</value>\r\n"
            "</values>\r\n"
            "</vespra>\r\n");
}

// Header texts that are empty get no element. Values come out sorted by name: font_name is written
// first although sys_width was added first.
TEST(xml_writer, golden_profile_readflag_and_empty_texts) {
  xml profile;
  profile.kind = "profile";
  profile.values["sys_width"] = script_value::from_integer(640);
  profile.values["font_name"] = str("\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E");
  EXPECT_EQ(written(profile),
            "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n<vespra>\r\n<kind>profile</kind>\r\n<values>\r\n"
            "<value name=\"font_name\" type=\"string\">\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E</value>\r\n"
            "<value name=\"sys_width\" type=\"integer\">640</value>\r\n</values>\r\n</vespra>\r\n");

  // A version without values still needs a place, so a self-closed values element carries it. With
  // neither, as in the default document below, the element is left out.
  xml flags;
  flags.kind = "readflag";
  flags.version = "2";
  EXPECT_EQ(written(flags),
            "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n<vespra>\r\n<kind>readflag</kind>\r\n"
            "<values version=\"2\"/>\r\n</vespra>\r\n");

  EXPECT_EQ(written(xml()), "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n<vespra>\r\n</vespra>\r\n");

  // Names and the version are escaped too, so any name reads back.
  xml odd;
  odd.version = "a\"b";
  odd.values["x<\"y"] = script_value::from_integer(1);
  EXPECT_EQ(written(odd),
            "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n<vespra>\r\n<values version=\"a&quot;b\">\r\n"
            "<value name=\"x&lt;&quot;y\" type=\"integer\">1</value>\r\n</values>\r\n</vespra>\r\n");
}

TEST(xml_reader, reads_from_the_position_and_stops_behind_the_root) {
  const std::string doc_text = xml_builder::document("k").end_document().str();
  file_data f;
  f.assign_text("prefix" + doc_text + "after");
  // The prefix is six bytes long, so loading starts exactly at the declaration.
  f.seek(6, 0);
  xml doc;
  ASSERT_TRUE(doc.load(f));
  EXPECT_EQ(doc.kind.view(), "k");
  EXPECT_EQ(f.position(), 6 + doc_text.size() - 2);  // the CR LF behind the root is not read
}

// sav adds behind what the target already holds. The nine characters compared are the four of
// "head" and the first five of the declaration.
TEST(xml_writer, appends_to_the_target) {
  file_data f;
  f.put_text("head");
  ASSERT_TRUE(xml().sav(f));
  EXPECT_EQ(f.view().substr(0, 9), "head<?xml");
}

TEST(xml_round_trip, values_and_texts_read_back_equal) {
  // The strings are picked to collide with the markup. In Shift_JIS, neither "<" nor "&" can
  // follow a lead byte, so \x82 in front of one stands alone and must be escaped; otherwise the
  // reader would take the next byte as its second half. "42" and "RGB(1,2,3)" must stay strings,
  // and the s suffix keeps the NUL inside its literal.
  const script_value values[] = {
      str("<>&\"' plain"),
      str("\x95\x5C\x95\x5C"),
      str("\x01\t\r\n\x1F"),
      str(""),
      str("ends in lead \x82"),
      str("\x82<not a pair"),
      str("\x82&\x82\x7F"),
      str("nul\0inside"s),
      str("RGB(1,2,3)"),
      str("42"),
      str("  spaced  "),
      script_value::empty(),
      script_value::from_integer(INT32_MIN),
      script_value::from_boolean(false),
      script_value::from_colour(packed_colour(-512, -1, 7)),
  };
  xml doc;
  doc.kind = "k&\x95\x5C";
  doc.date = "\x82";
  doc.time = "<t>";
  doc.info = "i\r\nj";
  doc.version = "v'1\"";
  // The index keeps the names distinct. Every second name ends in a lone lead byte, which would
  // swallow the closing quote of the attribute if it were written raw.
  for (std::size_t i = 0; i < std::size(values); ++i)
    doc.values[format_string("name%zu<&\"\x83\x41%s", i, i % 2 ? "\x82" : "")] = values[i];
  xml back;
  ASSERT_TRUE(read(written(doc), back));
  EXPECT_EQ(back.kind, doc.kind);
  EXPECT_EQ(back.date, doc.date);
  EXPECT_EQ(back.time, doc.time);
  EXPECT_EQ(back.info, doc.info);
  EXPECT_EQ(back.version, doc.version);
  // Equal sizes rule out extra values, and the loop below finds lost or changed ones.
  ASSERT_EQ(back.values.size(), doc.values.size());
  for (const auto& [name, value] : doc.values) {
    auto it = back.values.find(name);
    ASSERT_NE(it, back.values.end()) << name.view();
    EXPECT_EQ(it->second, value) << name.view();
  }
}

// The text in what names the case in a failure message, as several of the documents are long or
// hold unprintable bytes.
struct reader_case {
  const char* what;
  std::string text;
  bool loads;
};

// The first tag must be the declaration and the second the opening root. Text before the first "<"
// is skipped, so a byte order mark does no harm, and the encoding name is compared without regard
// to case. A self-closed root is refused; the writer puts out an opening and a closing tag even
// for an empty document.
TEST(xml_reader, declaration) {
  const reader_case cases[] = {
      {"lower-case encoding", "<?xml version=\"1.0\" encoding=\"shift_jis\"?><vespra></vespra>", true},
      {"single quotes", "<?xml version='1.0' encoding='Shift_JIS'?><vespra></vespra>", true},
      {"text before", "\xEF\xBB\xBF\r\n\r\n<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><vespra></vespra>", true},
      {"self-closing root", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><vespra/>", false},
      {"other version", "<?xml version=\"1.1\" encoding=\"Shift_JIS\"?><vespra></vespra>", false},
      {"other encoding", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><vespra></vespra>", false},
      {"no encoding", "<?xml version=\"1.0\"?><vespra></vespra>", false},
      {"not ending in ?>", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"><vespra></vespra>", false},
      {"missing", "<vespra></vespra>", false},
      {"second tag not the root", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><other/>", false},
      {"root closing first", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?></vespra>", false},
      {"end inside a tag", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><vespra><kind", false},
      {"end inside the declaration", "<?xml version=\"1.0\"", false},
      {"empty", "", false},
      {"no tag at all", "just text", false},
  };
  for (const auto& c : cases) {
    xml doc;
    EXPECT_EQ(read(c.text, doc), c.loads) << c.what;
  }
}

TEST(xml_reader, a_refusal_is_logged_as_bad_format) {
  struct window : log_target {
    std::string all;
    void append_log(std::string_view t) override { all += t; }
  } w;
  log::instance().level = 1;
  log::instance().set_window(&w);
  xml doc;
  // This must stay an EXPECT: an ASSERT would leave the test on failure before the two resets
  // below, and the shared log would keep a pointer to the destroyed w.
  EXPECT_FALSE(read("<vespra/>", doc));
  log::instance().set_window(nullptr);
  log::instance().level = 0;
  EXPECT_EQ(w.all, "exception : xml::load - bad format\r\n");
}

TEST(xml_reader, leniency) {
  // Each line departs from the usual shape in its own way, and their order matters. The nested
  // value has to come last, because the tag inside it makes the reader ignore what follows up to
  // the root's end, including the second kind.
  const std::string body = xml_builder::document("snapshot")
                               .line("<date/>")
                               .line("<info>i</info>")
                               .line("<values version=\"3\" extra='x'>")
                               .value("int_true", "integer", "TRUE")
                               .value("odd_type", "float", "1.5")
                               .value("twice", "integer", "1")
                               .value("twice", "integer", "2")
                               .value("colour_text", "string", "RGB(1,2,3)")
                               .value("preset_int", "integer", "")
                               .value("preset_bool", "boolean", "")
                               .value("preset_col", "color", "")
                               .value("preset_nul", "nul", "")
                               .value("preset_other", "what", "")
                               .line("<other/>")
                               .line("<value type=\"integer\" name=\"swapped\">7</value>")
                               .line("<value  name = 'spaced'  type = \"integer\" >8</value>")
                               .line("<value name=\"nested\" type=\"integer\">1<b>2</b>3</value>")
                               .close("values")
                               .element("kind", "lost")
                               .end_document()
                               .str();
  xml doc;
  // The body has just an empty date element, so this old text must be gone after the load.
  doc.date = "stale";
  ASSERT_TRUE(read(body, doc));
  EXPECT_EQ(doc.kind.view(), "snapshot");
  EXPECT_TRUE(doc.date.empty());
  EXPECT_EQ(doc.version.view(), "3");
  EXPECT_EQ(doc.info.view(), "i");
  // The text can override the type: TRUE under "integer" gives a boolean. An unknown type such as
  // "float" falls back to a string, and of two values with one name the later wins.
  EXPECT_EQ(doc.values["int_true"], script_value::from_boolean(true));
  EXPECT_EQ(doc.values["odd_type"], str("1.5"));
  EXPECT_EQ(doc.values["twice"], script_value::from_integer(2));
  EXPECT_EQ(doc.values["colour_text"], str("RGB(1,2,3)"));
  // A value without text takes the zero of its type: 0, false, the default colour or the empty
  // value. With an unknown type it becomes an empty string.
  EXPECT_EQ(doc.values["preset_int"], script_value::from_integer(0));
  EXPECT_EQ(doc.values["preset_bool"], script_value::from_boolean(false));
  EXPECT_EQ(doc.values["preset_col"], script_value::from_colour(packed_colour()));
  EXPECT_EQ(doc.values["preset_nul"], script_value::empty());
  EXPECT_EQ(doc.values["preset_other"], str(""));
  EXPECT_EQ(doc.values["swapped"], script_value::from_integer(7));
  EXPECT_EQ(doc.values["spaced"], script_value::from_integer(8));
  // An opening tag inside a value ignores the rest of the document.
  EXPECT_EQ(doc.values.count("nested"), 0u);
  EXPECT_EQ(doc.kind.view(), "snapshot");
}

TEST(xml_reader, unknown_elements_and_the_end_of_the_root) {
  xml doc;
  ASSERT_TRUE(
      read(xml_builder::document("a").line("<other/>").element("date", "d").end_document().line("junk <").str(), doc));
  EXPECT_EQ(doc.kind.view(), "a");
  EXPECT_EQ(doc.date.view(), "d");

  // doc still holds the date "d" from the load above, so the empty date below shows both that the
  // element behind the comment is ignored and that load clears old texts.
  ASSERT_TRUE(
      read(xml_builder::document("b").line("<!-- comment -->").element("date", "lost").end_document().str(), doc));
  EXPECT_EQ(doc.kind.view(), "b");
  EXPECT_TRUE(doc.date.empty());  // a comment opens an element that is never left

  // The second kind contains an opening tag and is dropped, so the kind written by the builder
  // stays.
  ASSERT_TRUE(read(xml_builder::document("c").line("<kind>x<y>z</kind>").end_document().str(), doc));
  EXPECT_EQ(doc.kind.view(), "c");

  // The byte after a lead byte is text, even "<": the kind runs on to the next
  // closing tag, which was the root's, so the root needs one more.
  ASSERT_TRUE(read(xml_builder::document("\x82").end_document().end_document().str(), doc));
  EXPECT_EQ(doc.kind.view(), "\x82</kind>\r\n");
}

TEST(xml_reader, a_document_that_ends_before_its_root_closes_is_refused) {
  xml doc;
  doc.kind = "profile";
  doc.date = "2024-01-02";
  doc.info = "\"unpack\\\\\",-1";
  doc.version = "1.0";
  doc.values["@S"] = str("\x95\x5C\x96\xBC");
  doc.values["cd_drive"] = str("");
  doc.values["meswin_info2"] = str("f(39,431,722,136,RGB(-48,-48,-48),*)");
  doc.values["none"] = script_value::empty();
  doc.values["sys_width"] = script_value::from_integer(640);
  const std::string whole = written(doc);
  // rfind gives the start of the last closing root tag, and adding its length gives the first
  // position at which a cut document is complete.
  const std::size_t root_end = whole.rfind("</vespra>") + std::string_view("</vespra>").size();
  // Cut anywhere before the root's end: in a tag, in a value's text, between
  // lines. Read as good, such a file would give its first values and defaults
  // for the rest.
  for (std::size_t n = 0; n < root_end; ++n) {
    xml back;
    EXPECT_FALSE(read(whole.substr(0, n), back)) << "cut to " << n << ": " << whole.substr(0, n);
  }
  xml back;
  // Cut exactly behind the root the document loads, so the CR LF after it is optional.
  ASSERT_TRUE(read(whole.substr(0, root_end), back));
  EXPECT_EQ(back.values, doc.values);

  // The text stops in front of the closing values tag, so both values and the root are still open
  // when a row adds its ending.
  const std::string values_end = whole.substr(0, whole.find("</values>"));
  // A closing root tag counts inside an unknown element, whose content is merely skipped. Inside a
  // value's text it ends that value instead, as any closing tag would, and the root stays open.
  const reader_case endings[] = {
      {"junk behind the root", whole + "junk <", true},
      {"junk in place of the root's end", values_end + "\x81\x40junk\r\n", false},
      {"junk ending in a tag in place of the root's end", values_end + "junk</value>\r\n", false},
      {"the root closed inside a value's text",
       xml_builder::document("k").open("values").line("<value name=\"a\" type=\"string\">abc</vespra>").str(), false},
      {"an unknown element that holds the root's end",
       xml_builder::document("k").line("<!-- a note -->").value("a", "integer", "1").end_document().str(), true},
      {"an unknown element cut short", xml_builder::document("k").line("<other>").value("a", "integer", "1").str(),
       false},
  };
  for (const auto& c : endings) {
    xml d;
    EXPECT_EQ(read(c.text, d), c.loads) << c.what;
  }
}

struct unescape_case {
  std::string in;
  std::string out;
};

// A numeric reference keeps the low byte of its number: 0x141 gives 0x41, "A". 4294967297 gives
// \xFF, the low byte of the saturated INT32_MAX, where wrapping would have given 1. Without its
// ";" a reference still yields its character but consumes just "&#", so "&#65x" becomes "A65x". An
// "&" behind a lead byte is that character's second half and starts no reference.
TEST(xml_unescape, references) {
  const unescape_case cases[] = {
      {"&#x41;&#65;", "AA"},
      {"&#x141;", "A"},
      {"&#65x", "A65x"},
      {"&#x41", "Ax41"},
      {"&#;", "&;"},
      {"&#xZ;", "&xZ;"},
      {"&#", "&"},
      {"&quot;&amp;&apos;&lt;&gt;", "\"&'<>"},
      {"&foo;", "&foo;"},
      {"&", "&"},
      {"a&amp", "a&amp"},
      {"\x95&amp;", "\x95&amp;"},
      {"&#4294967297;", "\xFF"},
      {"&#0;x", "\0x"s},
      {"\x82", "\x82"},
  };
  for (const auto& c : cases) EXPECT_EQ(xml_unescape(c.in).view(), c.out) << c.in;
}

// Control bytes below 0x20 become two-digit upper-case hex references, while the space, \x7F and
// \xA0 pass unchanged. Complete two-byte characters are copied whole, even when the second byte is
// a backslash.
TEST(xml_escape, markup_controls_and_double_byte_characters) {
  EXPECT_EQ(xml_escape("\"&'<>").view(), "&quot;&amp;&apos;&lt;&gt;");
  EXPECT_EQ(xml_escape("\x01\x1F\x20\x7F\xA0").view(), "&#x01;&#x1F; \x7F\xA0");
  EXPECT_EQ(xml_escape("\x95\x5C\x83\x41").view(), "\x95\x5C\x83\x41");
  // A lead byte without a valid second byte is escaped, so that it cannot bind to the markup
  // written after it.
  EXPECT_EQ(xml_escape("\x82").view(), "&#x82;");
  EXPECT_EQ(xml_escape("\x82<").view(), "&#x82;&lt;");
}

struct tag_case {
  std::string tag;
  std::string attribute;
  std::string value;
};

// A tag name ends at white space, "/" or ">", and the slash of a closing tag is dropped. The "?"
// is kept, so the declaration cannot be mistaken for an element called xml.
TEST(xml_tags, names_and_attributes) {
  EXPECT_EQ(tag_name("<value name=\"a\"/>").view(), "value");
  EXPECT_EQ(tag_name("</kind>").view(), "kind");
  EXPECT_EQ(tag_name("<br/>").view(), "br");
  EXPECT_EQ(tag_name("<a\tb>").view(), "a");
  EXPECT_EQ(tag_name("<?xml version=\"1.0\"?>").view(), "?xml");
  // Names must match in full, so "nam" does not answer for "name". Values are unescaped, and a ">"
  // or the other kind of quote inside the quotes belongs to the value. A missing, unquoted or
  // unterminated attribute gives an empty text, so a caller cannot tell these from an attribute
  // that is present but empty.
  const tag_case cases[] = {
      {"<value name=\"a&amp;b\" type='x'/>", "type", "x"},
      {"<value name=\"a&amp;b\" type='x'/>", "name", "a&b"},
      {"<value name=\"a\"/>", "type", ""},
      {"<v nam=\"1\" name=\"2\">", "name", "2"},
      {"<v name = \"sp\">", "name", "sp"},
      {"<v name=noquote>", "name", ""},
      {"<v name=\"unterminated>", "name", ""},
      {"<v/>", "name", ""},
      {"<v flag name=\"after\">", "name", "after"},
      {"<v a=\"x>y\" name=\"z\">", "name", "z"},
      {"<v name=\"'\" other='\"'>", "other", "\""},
  };
  for (const auto& c : cases) EXPECT_EQ(attribute_value(c.tag, c.attribute).view(), c.value) << c.tag;
}

}  // namespace
}  // namespace vespra
