// An archive whose index does not fit it ends the run with a box in the window
// (the worker's own where it has one, else the shared damaged-index text), a
// line on standard error, no completion box, and nothing written.
#include "converter/app/command_table.h"
#include "tests/converter/extractors/plain_archive_fixture.h"
#include "tests/support/converter/command_rows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace plain_archive_test {
namespace {

struct damaged_case {
  const char* name;
  int id;
  std::vector<std::pair<std::string, bytes>> files;  // the first is the picked input
  std::vector<int> answers;                          // to the questions before the index is read
  const char* box;
};

// Counts and offsets that claim far more than the few bytes there are.
const bytes claims_too_much(64, 0xFF);

const std::vector<damaged_case>& cases() {
  static const std::vector<damaged_case> v = {
      {"GIFT", 40253, {{"a.pak", bytes(40, 0)}}, {}, "アーカイブの目次が壊れています"},
      {"UNiSON SHIFT BGM･SE", 40035, {{"a.vct", claims_too_much}}, {}, "アーカイブの目次が壊れています"},
      {"UNiSON SHIFT voice", 40058, {{"a.vct", claims_too_much}}, {}, "アーカイブの目次が壊れています"},
      {"August", 40211, {{"a.nsa", claims_too_much}}, {}, "アーカイブの目次が壊れています"},
      {"はにはに", 40232, {{"a.nsa", claims_too_much}}, {}, "アーカイブの目次が壊れています"},
      {"Xuse CG", 211, {{"a.aif", claims_too_much}}, {}, "アーカイブの目次が壊れています"},
      {"patisserie",
       40233,
       {{"a.lst", test_support::bytes_of("a.ogg\r\n")}, {"a.bin", bytes(4, 0)}},
       {},
       "アーカイブの目次が壊れています"},
      // Workers with a box of their own for it.
      {"circus", 40103, {{"a.dat", claims_too_much}}, {platform::id_yes}, "ファイルに問題があります"},
      {"LIBIDO", 40019, {{"a.bid", claims_too_much}}, {}, "ファイルに問題があります"},
      {"すたじお緑茶", 40213, {{"a.uni", claims_too_much}}, {}, "ファイルに問題があります"},
  };
  return v;
}

class damaged_index : public archive_test {};

TEST_F(damaged_index, shows_a_box_and_ends_the_run) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    ui_ = platform::headless_ui{};
    std::filesystem::path input;
    for (const auto& [name, data] : c.files) {
      const auto p = write(name, data);
      if (input.empty()) input = p;
    }
    ui_.answers.assign(c.answers.begin(), c.answers.end());
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(test_support::run_with_picks(ui_, c.id, input, out_), qm::command_result::ended);
    const std::string err = ::testing::internal::GetCapturedStderr();
    std::vector<std::string> texts = box_texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), c.box);
    for (const auto& t : texts) EXPECT_NE(t, "処理を完了しました");
    EXPECT_NE(err.find(dir_.string()), std::string::npos) << err;  // the file whose index it is
    EXPECT_TRUE(outputs().empty());
    for (const auto& [name, _] : c.files) std::filesystem::remove(dir_ / name);
  }
}

}  // namespace
}  // namespace plain_archive_test
