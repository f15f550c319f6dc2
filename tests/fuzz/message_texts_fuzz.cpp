// Any bytes as a message file and as a read-flag text: the parser stays inside
// the data, a failed parse leaves the earlier table whole, and every flag text
// loads into bits that save and load back to the same text.
#include "runner/core/message_texts.h"

#include "runner/core/read_flags.h"
#include "runner/core/xml.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);

  vespra::message_text_table table;
  vespra::file_data first;
  first.assign_text("1 \"kept\";\n");
  if (!table.parse(first)) std::abort();
  table.set_file_name("first.txt");

  vespra::file_data source;
  source.assign_text(bytes);
  if (table.parse(source)) {
    if (table.highest_number() < 1) std::abort();
  } else if (table.size() != 1 || table.text(1).view() != "\"kept\";" || table.highest_number() != 1 ||
             table.file_name().view() != "first.txt") {
    std::abort();
  }

  vespra::xml doc;
  doc.kind = vespra::read_flag_kind;
  doc.values["m.txt"] = vespra::script_value::from_string(vespra::shared_string(bytes));
  vespra::read_flag_store store;
  if (!store.load(doc)) std::abort();
  const vespra::byte_buffer* bits = store.flags_of(store.index_of("m.txt"));
  if (!bits || bits->size() == 0 || bits->size() > 1250) std::abort();
  vespra::xml saved;
  store.save(saved);
  vespra::read_flag_store again;
  vespra::xml resaved;
  if (!again.load(saved) || !again.save(resaved) || resaved.values != saved.values) std::abort();
  return 0;
}
