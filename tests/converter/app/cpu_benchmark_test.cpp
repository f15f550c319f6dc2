/*
 * Checks the Mersenne Twister and the CPU benchmark without depending on real time. The generator
 * tests compare seeded and keyed draws with fixed numbers. The benchmark tests feed
 * measure_cpu_scores a scripted clock, so that the number of readings and cycles follows from
 * arithmetic alone. The same clock then drives run_cpu_benchmark for its dialogs, and the
 * command's table row for its result and printed output.
 */
#include "converter/app/cpu_benchmark.h"

#include "converter/app/mersenne_twister.h"
#include "platform/headless_ui.h"

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <functional>
#include <sstream>
#include <string>

namespace {

using platform::headless_ui;

TEST(MersenneTwister, InitByArrayGivesTheReferenceSequence) {
  qm::mt_state mt;
  const std::array<std::int32_t, 4> key{0x123, 0x234, 0x345, 0x456};
  mt.init_by_array(key);
  const std::uint32_t reference[] = {1067595299u, 955945823u,  477289528u, 4107218783u, 4228976476u,
                                     3344332714u, 3355579695u, 227628506u, 810200273u,  2591290167u};
  for (std::uint32_t want : reference) EXPECT_EQ(mt.next(), want);
}

// One generator is never seeded and the other is seeded with 5489; both must give the same first
// draw.
TEST(MersenneTwister, UnseededGeneratorStartsFrom5489) {
  qm::mt_state a, b;
  b.init_genrand(5489u);
  EXPECT_EQ(a.next(), b.next());
  EXPECT_EQ(a.next(), 581869302u);  // the second output of the default seed
}

// A keyed draw starts the sequence over from its key, so the same key gives the same number
// however the calls are interleaved. An index of 1 afterwards means one word has been taken since
// seeding.
TEST(MersenneTwister, KeyedDrawsSeedAgainEveryCall) {
  qm::mt_state mt;
  const std::array<std::int32_t, 5> bench{1075, 657, 867, 1905, 2371};
  const std::array<std::int32_t, 4> key{0x123, 0x234, 0x345, 0x456};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(qm::genrand_int32(mt, bench), 2238908879u);
    EXPECT_EQ(mt.index, 1);
    EXPECT_EQ(qm::genrand_int32(mt, key), 1067595299u);
  }
  const double y = 1067595299.0;
  // The same draw y is scaled three ways: dividing by 2^32 - 1 lets real1 reach 1, dividing by
  // 2^32 keeps real2 below 1, and the added half keeps real3 off 0 as well.
  EXPECT_DOUBLE_EQ(qm::genrand_real1(mt, key), y / 4294967295.0);
  EXPECT_DOUBLE_EQ(qm::genrand_real2(mt, key), y / 4294967296.0);
  EXPECT_DOUBLE_EQ(qm::genrand_real3(mt, key), (y + 0.5) / 4294967296.0);
  // Both draws of res53 seed again, so they are the same number.
  EXPECT_DOUBLE_EQ(qm::genrand_res53(mt, key),
                   ((1067595299u >> 5) * 67108864.0 + (1067595299u >> 6)) / 9007199254740992.0);
}

TEST(MersenneTwister, RealDrawsKeepTheirBounds) {
  qm::mt_state mt;
  // The keys run from {0, 0} to {49, -49}, so negative key words are covered too.
  for (std::int32_t k = 0; k < 50; ++k) {
    const std::array<std::int32_t, 2> key{k, -k};
    const double r3 = qm::genrand_real3(mt, key), r2 = qm::genrand_real2(mt, key), r1 = qm::genrand_real1(mt, key);
    EXPECT_GT(r3, 0.0);
    EXPECT_LT(r3, 1.0);
    EXPECT_GE(r2, 0.0);
    EXPECT_LT(r2, 1.0);
    EXPECT_GE(r1, 0.0);
    EXPECT_LE(r1, 1.0);
  }
}

// A clock whose n-th reading is whatever the test says.
class scripted_clock : public platform::clock {
 public:
  explicit scripted_clock(std::function<std::uint32_t(std::uint64_t)> at) : at_(std::move(at)) {}
  // Passes the number of readings made before this one, so the first reading is n = 0.
  std::uint32_t now_ms() override { return at_(reads_++); }
  void sleep_ms(std::uint32_t) override {}
  std::tm local_time() override { return {}; }
  std::uint64_t reads() const { return reads_; }

 private:
  std::function<std::uint32_t(std::uint64_t)> at_;
  std::uint64_t reads_ = 0;
};

// Integer run: reading n is n / 3 ms, so the reading 60,000 is the first at 20,000 ms:
// 60,001 readings, score 2. Float run: from the reading 60,001 on, each is 1,000 ms
// later, so 21 cycles run (one after the cycle in which time ran out): 21 x 1.7 = 35.
std::uint32_t two_phase(std::uint64_t n, std::uint32_t base) {
  // Both formulas give base + 20,000 at n = 60,001, which is the float run's starting time;
  // reading 60,002 is then 1,000 ms later.
  if (n <= 60001) return base + static_cast<std::uint32_t>(n / 3);
  return base + 20000u + static_cast<std::uint32_t>((n - 60001) * 1000);
}

TEST(CpuBenchmark, ScoresFromTheClock) {
  // With the second base the clock passes 0xFFFFFFFF and is 0 at reading 15,003 (5,001 ms), so
  // elapsed time must be taken as an unsigned 32-bit difference.
  for (std::uint32_t base : {0u, 0xFFFFFFFFu - 5000u}) {  // the second run wraps the 32-bit clock
    scripted_clock clock([base](std::uint64_t n) { return two_phase(n, base); });
    const qm::cpu_scores s = qm::measure_cpu_scores(clock);
    EXPECT_EQ(s.readings, 60001u) << base;
    EXPECT_EQ(s.cycles, 21u) << base;
    EXPECT_EQ(s.integer_score(), 2);
    EXPECT_EQ(s.float_score(), 35);
  }
}

TEST(CpuBenchmark, FewerReadingsThanTheDivisorScoreZero) {
  // Each reading is a second apart, so the 20,000 ms are over after 21 readings, and 21 / 21845 is
  // 0 in whole numbers.
  scripted_clock clock([](std::uint64_t n) { return static_cast<std::uint32_t>(n * 1000); });
  const qm::cpu_scores s = qm::measure_cpu_scores(clock);
  EXPECT_EQ(s.readings, 21u);  // 0, 1000, ... 20000
  EXPECT_EQ(s.integer_score(), 0);
}

TEST(CpuBenchmark, ScoresPrintAsSigned32BitNumbers) {
  qm::cpu_scores s;
  s.readings = 21845ull * 0x80000001ull;  // low 32 bits of the quotient: 0x80000001
  s.cycles = 10;
  // 0x80000001 read as a signed 32-bit number is -2147483647; the float score is 10 x 1.7 = 17.
  EXPECT_EQ(s.integer_score(), -2147483647);
  EXPECT_EQ(qm::format_cpu_scores(s), "--- BenchScore ---\nInteger:-2147483647\nFloat   :17\n");
}

TEST(CpuBenchmark, YesRunsBehindTheBusyDialogAndShowsTheScores) {
  struct busy_ui : headless_ui {
    std::vector<std::string> busy_texts;
    // Must still call work(), since the measuring happens inside it.
    void run_busy(std::string_view text, const std::function<void()>& work) override {
      busy_texts.emplace_back(text);
      work();
    }
  } ui;
  ui.answers = {platform::id_yes};
  scripted_clock clock([](std::uint64_t n) { return two_phase(n, 77); });
  EXPECT_TRUE(qm::run_cpu_benchmark(ui, clock));
  EXPECT_EQ(ui.busy_texts, std::vector<std::string>{"Quillmarch CPU Bench"});
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_EQ(ui.boxes[0].text, "CPUベンチマークを実行します。");
  EXPECT_EQ(ui.boxes[0].caption, "Quillmarch CPU Bench");
  EXPECT_EQ(ui.boxes[0].flags, platform::mb_yesno);
  EXPECT_EQ(ui.boxes[1].text, "--- BenchScore ---\nInteger:2\nFloat   :35\n");
  EXPECT_EQ(ui.boxes[1].caption, "Quillmarch CPU Bench");
  EXPECT_EQ(ui.boxes[1].flags, platform::mb_iconinformation);
}

// A refusal has to come before the first clock reading, so the count of readings stays 0.
TEST(CpuBenchmark, NoShowsNothingMoreAndReadsNoClock) {
  headless_ui ui;
  ui.answers = {platform::id_no};
  scripted_clock clock([](std::uint64_t n) { return static_cast<std::uint32_t>(n); });
  EXPECT_FALSE(qm::run_cpu_benchmark(ui, clock));
  EXPECT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(clock.reads(), 0u);
}

// The command's own row through the dispatch, its clock scripted: the scores
// are its whole work, so showing them is success; any other answer ends it
// after the question, with nothing measured.
TEST(CpuBenchmark, ShowingTheScoresIsTheCommandsSuccess) {
  const std::string asked = "[Quillmarch CPU Bench] CPUベンチマークを実行します。";
  // The printed form shows a line break inside a box text as a backslash and an n, so each box
  // stays on one line; the last \n here is a real one.
  const std::string scores = "[Quillmarch CPU Bench] --- BenchScore ---\\nInteger:2\\nFloat   :35\\n\n";
  struct row {
    const char* what;
    std::deque<int> answers;
    // The standing answer for questions that the list does not cover; 0 means there is none.
    int always;
    qm::command_result result;
    std::string printed;
  };
  const row rows[] = {
      {"yes", {platform::id_yes}, 0, qm::command_result::success, asked + " -> yes\n" + scores},
      {"always yes", {}, platform::id_yes, qm::command_result::success, asked + " -> yes\n" + scores},
      {"no", {platform::id_no}, 0, qm::command_result::ended, asked + " -> no\n"},
      {"always no", {}, platform::id_no, qm::command_result::ended, asked + " -> no\n"},
      {"no answer", {}, 0, qm::command_result::ended, asked + " -> no（回答がないため、ここで止めます）\n"},
      {"ok, which does not fit",
       {platform::id_ok},
       0,
       qm::command_result::ended,
       asked + " -> no（--answer がこのボックスに合わないため、ここで止めます）\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // Declared before the table, so it outlives the row that is built over it.
    scripted_clock clock([](std::uint64_t n) { return two_phase(n, 5); });
    qm::command_table table;
    table.add(qm::cpu_benchmark_row(clock));
    std::ostringstream out;
    headless_ui ui(&out);
    ui.answers = r.answers;
    ui.always = r.always;
    EXPECT_EQ(qm::run_command(table, 209, ui), r.result);
    EXPECT_EQ(out.str(), r.printed);
    // The clock is read in exactly the cases that succeed, so an ended run has measured nothing.
    EXPECT_EQ(clock.reads() != 0, r.result == qm::command_result::success);
    EXPECT_TRUE(ui.pick_titles.empty());
  }
}

}  // namespace
