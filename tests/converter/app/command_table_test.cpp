// The table itself: rows, argument shapes, and the menu's ids against it.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <sstream>
#include <string>
#include <type_traits>

#include "converter/app/command_table.h"
#include "converter/app/menu_data.h"
#include "platform/headless_ui.h"

namespace {

using qm::command_args;
using qm::command_row;
namespace entry = qm::entry;

TEST(command_table, RejectsASecondRowForOneId) {
  qm::command_table t;
  command_row r;
  r.id = 7;
  t.add(r);
  EXPECT_THROW(t.add(r), std::logic_error);
  EXPECT_THROW(t.add_ids({8, 7}, r), std::logic_error);
}

TEST(command_table, SharedBodiesSeeTheirOwnId) {
  qm::command_table t;
  std::vector<int> seen;
  command_row r;
  r.worker = [&](command_args& a) {
    seen.push_back(a.id);
    return 0;
  };
  t.add_ids({40010, 40018}, r);
  EXPECT_EQ(t.ids(), (std::vector<int>{40010, 40018}));
  platform::headless_ui ui;
  qm::run_command(t, 40018, ui);
  qm::run_command(t, 40010, ui);
  EXPECT_EQ(seen, (std::vector<int>{40018, 40010}));
}

// Writes every argument a worker receives, so each shape's order shows.
struct recorder {
  std::string* out;
  template <class... A>
  int operator()(A&&... a) const {
    std::ostringstream s;
    ((s << show(a) << ' '), ...);
    *out = s.str();
    return 1;
  }
  static std::string show(const std::filesystem::path& p) { return p.native(); }
  static std::string show(std::string_view v) { return v.data() ? "'" + std::string(v) + "'" : "null"; }
  static std::string show(const platform::ui&) { return "ui"; }
  static std::string show(int v) { return std::to_string(v); }
  static std::string show(std::uint8_t v) { return "k" + std::to_string(v); }
};

TEST(extractor_entry, EachShapePassesItsArgumentsInOrder) {
  std::string got;
  recorder f{&got};
  struct case_t {
    const char* name;
    qm::worker_fn worker;
    const char* expected;
  };
  const case_t cases[] = {
      {"in_out", entry::in_out(f), "/in /out/ "},
      {"in_out_file", entry::in_out_file(f), "/in /out/in.wav "},
      {"in_out_owner", entry::in_out_owner(f), "/in /out/ ui "},
      {"owner_in_out", entry::owner_in_out(f), "ui /in /out/ "},
      {"in_out_owner_id", entry::in_out_owner_id(f), "/in /out/ ui 155 "},
      {"owner_in_out_id", entry::owner_in_out_id(f), "ui /in /out/ 155 "},
      {"in_out_keyword", entry::in_out_keyword(f, "KCGF"), "/in /out/ 'KCGF' "},
      {"null keyword", entry::in_out_keyword(f, nullptr), "/in /out/ null "},
      {"in_out_flag", entry::in_out_flag(f, 1), "/in /out/ 1 "},
      {"owner_in_out_keyword_zero", entry::owner_in_out_keyword_zero(f, "JMW"), "ui /in /out/ 'JMW' 0 "},
      {"out_in_titles", entry::out_in_titles(f, 37, 1), "/out/ /in 1 37 1 "},
      {"keyword_out_in", entry::keyword_out_in(f, "uta_ch"), "'uta_ch' /out/ /in "},
      {"in_out_owner_titles_wave", entry::in_out_owner_titles_wave(f, 1, 0), "/in /out/ ui 1 0 0 "},
      {"in_out_magic", entry::in_out_magic(f, "RIFF", ".wav"), "/in /out/ 'RIFF' '.wav' "},
      {"in_out_magic_key", entry::in_out_magic_key(f, "\x89PNG", ".png"), "/in /out/ '\x89PNG' k9 '.png' "},
      {"in_out_search", entry::in_out_search(f, "Xiph.Org", ".wav", 112), "/in /out/ 'Xiph.Org' '.wav' 112 "},
      {"owner_folder", entry::owner_folder(f), "ui /in "},
      {"cd_tracks", entry::cd_tracks(f, 4, 7), "4 4 /out/ 7 "},
      {"owner", entry::owner(f), "ui "},
  };
  platform::headless_ui ui;
  for (const auto& c : cases) {
    command_args a;
    a.id = 155;
    a.ui = &ui;
    a.input = "/in";
    a.output = "/out/";
    a.output_file = "/out/in.wav";
    a.key = 9;
    got.clear();
    EXPECT_EQ(c.worker(a), 1) << c.name;
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

// Every menu item either has a body or is one of the items the menu keeps
// without one. Until every worker has landed, the ids still to come are listed;
// then this turns true and a missing body fails.
constexpr bool all_workers_landed = false;

TEST(command_table, MenuIdsAgainstTheTable) {
  const auto& table = qm::standard_command_table();
  auto no_body = [](int id) {
    return std::find(std::begin(qm::ids_without_body), std::end(qm::ids_without_body), id) !=
           std::end(qm::ids_without_body);
  };
  std::vector<int> menu_ids, to_come;
  for (const auto& node : qm::qm_menu()) {
    if (node.kind != platform::menu_node::item) continue;
    if (std::find(menu_ids.begin(), menu_ids.end(), node.id) != menu_ids.end()) continue;
    menu_ids.push_back(node.id);
    EXPECT_FALSE(table.contains(node.id) && no_body(node.id)) << node.id << " has a body but should have none";
    if (!table.contains(node.id) && !no_body(node.id)) to_come.push_back(node.id);
  }
  for (int id : qm::ids_without_body)
    EXPECT_NE(std::find(menu_ids.begin(), menu_ids.end(), id), menu_ids.end()) << id << " is not in the menu";

  std::sort(to_come.begin(), to_come.end());
  std::ostringstream list;
  for (int id : to_come) list << ' ' << id;
  std::cout << "[ table    ] " << table.size() << " ids with a body; " << to_come.size()
            << " menu ids still to come:" << list.str() << '\n';
  RecordProperty("ids_to_come", static_cast<int>(to_come.size()));
  if (all_workers_landed) {
    EXPECT_TRUE(to_come.empty());
  }
}

}  // namespace
