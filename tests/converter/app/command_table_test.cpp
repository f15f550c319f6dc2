// The table itself: rows, argument shapes, and the menu's ids against it.
#include "converter/app/command_table.h"

#include "converter/app/menu_data.h"
#include "platform/headless_ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <sstream>
#include <string>
#include <type_traits>

namespace {

using qm::command_args;
using qm::command_row;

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
  r.worker = [&](platform::ui&, const command_args& a) {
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

// Writes every argument a worker receives, so the order shows.
struct recorder {
  std::string* out;
  template <class... A>
  int operator()(A&&... a) const {
    std::ostringstream s;
    ((s << show(a) << ' '), ...);
    *out = s.str();
    return 1;
  }
  static std::string show(const command_args& a) {
    return std::to_string(a.id) + ' ' + a.input.native() + ' ' + a.output.native() + ' ' + a.output_file.native() +
           " k" + std::to_string(a.key);
  }
  static std::string show(std::string_view v) { return v.data() ? "'" + std::string(v) + "'" : "null"; }
  static std::string show(const platform::ui&) { return "ui"; }
  static std::string show(int v) { return std::to_string(v); }
};

// Every worker gets the ui and the picks; a row's own arguments follow them in the row's order.
TEST(extractor_entry, EachShapePassesItsArgumentsInOrder) {
  std::string got;
  recorder f{&got};
  struct case_t {
    const char* name;
    qm::worker_fn worker;
    const char* expected;
  };
  constexpr const char* picks = "ui 155 /in /out/ /out/in.wav k9 ";
  const case_t cases[] = {
      {"plain", f, ""},
      {"no extras", qm::with_args(f), ""},
      {"keyword", qm::with_args(f, std::string_view("KCGF")), "'KCGF' "},
      {"null keyword", qm::with_args(f, std::string_view()), "null "},
      {"flag", qm::with_args(f, 1), "1 "},
      {"keyword and zero", qm::with_args(f, std::string_view("JMW"), 0), "'JMW' 0 "},
      {"titles", qm::with_args(f, 1, 37, 1), "1 37 1 "},
      {"search", qm::with_args(f, std::string_view("Xiph.Org"), std::string_view(".wav"), 112),
       "'Xiph.Org' '.wav' 112 "},
  };
  platform::headless_ui ui;
  for (const auto& c : cases) {
    command_args a;
    a.id = 155;
    a.input = "/in";
    a.output = "/out/";
    a.output_file = "/out/in.wav";
    a.key = 9;
    got.clear();
    EXPECT_EQ(c.worker(ui, a), 1) << c.name;
    EXPECT_EQ(got, std::string(picks) + c.expected) << c.name;
  }
}

// A worker answering true counts as 1.
TEST(extractor_entry, TrueCountsAsOne) {
  const qm::worker_fn w = qm::with_args([](platform::ui&, const command_args&, int) { return true; }, 0);
  platform::headless_ui ui;
  EXPECT_EQ(w(ui, command_args{}), 1);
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
