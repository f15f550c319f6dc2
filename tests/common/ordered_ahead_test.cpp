// Work done ahead by a few threads: every item once, taken in list order
// within the window whatever the number of threads, an item whose work failed
// ahead left to the caller; threads stopped for the caller's sake; the thread
// count the machine allows; buffers that go round between the threads and the
// caller.
#include "common/ordered_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(ordered_ahead, each_item_once_in_order_within_the_window) {
  struct row {
    std::size_t count;
    unsigned threads;
    std::size_t window;
    std::size_t caller_skips;  // every n-th item is not taken (0: none)
  };
  for (const row& r : {row{0, 3, 4, 0}, row{1, 3, 4, 0}, row{100, 0, 4, 0}, row{100, 1, 1, 0}, row{100, 4, 8, 0},
                       row{100, 4, 8, 3}, row{7, 16, 2, 2}}) {
    SCOPED_TRACE("count " + std::to_string(r.count) + ", threads " + std::to_string(r.threads) + ", window " +
                 std::to_string(r.window) + ", skips " + std::to_string(r.caller_skips));
    std::atomic<std::size_t> position{0};  // the item the caller comes to next
    std::atomic<bool> beyond_window{false};
    std::vector<std::atomic<int>> runs(r.count);
    // Items divisible by 5 are left to the caller.
    common::ordered_ahead<std::size_t> ahead(
        r.count, [](std::size_t i) { return i % 5 != 0; },
        [&](std::size_t i) {
          // The caller takes item i before it says so: its position may lag by one.
          if (i > position.load() + r.window) beyond_window = true;
          ++runs[i];
          return i * 10;
        },
        r.threads, r.window);
    std::size_t taken = 0, done_here = 0;
    for (std::size_t i = 0; i < r.count; ++i) {
      if (r.caller_skips == 0 || i % r.caller_skips != 1) {
        ++taken;
        const std::optional<std::size_t> got = ahead.take(i);
        if (got) {
          EXPECT_EQ(*got, i * 10);
          EXPECT_NE(i % 5, 0u);
        } else {
          ++done_here;
        }
      }
      position = i + 1;
    }
    EXPECT_FALSE(beyond_window.load());
    for (std::size_t i = 0; i < r.count; ++i) EXPECT_LE(runs[i].load(), 1) << i;
    if (r.threads == 0) {
      EXPECT_EQ(done_here, taken);
    }
  }
}

TEST(ordered_ahead, a_failure_reaches_the_caller_at_its_item) {
  common::ordered_ahead<int> ahead(
      10, [](std::size_t) { return true; },
      [](std::size_t i) -> int {
        if (i == 4) throw std::runtime_error("bad item");
        return static_cast<int>(i);
      },
      2, 4);
  for (std::size_t i = 0; i < 4; ++i) {
    const auto got = ahead.take(i);
    if (got) {
      EXPECT_EQ(*got, static_cast<int>(i));
    }
  }
  // Item 4 either failed ahead (and says so here) or is left to the caller.
  try {
    EXPECT_FALSE(ahead.take(4).has_value());
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "bad item");
  }
  for (std::size_t i = 5; i < 10; ++i) {
    const auto got = ahead.take(i);
    if (got) {
      EXPECT_EQ(*got, static_cast<int>(i));
    }
  }
}

TEST(ordered_ahead, work_that_failed_ahead_is_the_callers_to_do_again) {
  // Every odd item throws on the threads, as work that runs short of memory there
  // does: the caller gets none of them, and no failure of theirs reaches it.
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    std::vector<std::atomic<bool>> started(40);
    common::ordered_ahead<int> ahead(
        40, [](std::size_t) { return true; },
        [&](std::size_t i) -> int {
          started[i] = true;
          if (i % 2 == 1) throw std::bad_alloc();
          return static_cast<int>(i);
        },
        threads, 4);
    for (std::size_t i = 0; i < 40; ++i) {
      // Each item is left to the threads first, so that every one is done ahead.
      for (int wait = 0; wait < 2000 && !started[i]; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ASSERT_TRUE(started[i]) << i;
      std::optional<int> got;
      ASSERT_NO_THROW(got = ahead.take(i)) << i;
      if (i % 2 == 1) {
        EXPECT_FALSE(got.has_value()) << i;
      } else {
        ASSERT_TRUE(got.has_value()) << i;
        EXPECT_EQ(*got, static_cast<int>(i));
      }
    }
  }
}

TEST(ordered_ahead, stopped_threads_end_and_every_item_is_still_taken_once) {
  std::atomic<int> started{0};
  std::vector<std::atomic<int>> runs(30);
  common::ordered_ahead<std::size_t> ahead(
      30, [](std::size_t) { return true; },
      [&](std::size_t i) {
        ++started;
        ++runs[i];
        return i;
      },
      3, 6);
  EXPECT_TRUE(ahead.working());
  std::size_t done_here = 0;
  for (std::size_t i = 0; i < 30; ++i) {
    if (i == 5) {
      ahead.stop();
      EXPECT_FALSE(ahead.working());
    }
    const int before = started.load();
    const std::optional<std::size_t> got = ahead.take(i);
    if (got)
      EXPECT_EQ(*got, i);
    else
      ++runs[i], ++done_here;
    if (i >= 5) EXPECT_EQ(started.load(), before) << "item " << i << " started after the stop";
  }
  for (std::size_t i = 0; i < 30; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
  EXPECT_GE(done_here, 30u - 5u - 6u);  // what was not in flight at the stop is the caller's
}

TEST(ordered_ahead, allocations_fail_ahead_only_on_the_threads_when_tests_ask) {
  for (bool asked : {false, true}) {
    common::fail_allocations_ahead = asked;
    EXPECT_FALSE(common::allocation_fails_ahead());  // never on the caller's thread
    common::ordered_ahead<bool> ahead(
        4, [](std::size_t) { return true; }, [](std::size_t) { return common::allocation_fails_ahead(); }, 2, 4);
    for (std::size_t i = 0; i < 4; ++i)
      if (const auto got = ahead.take(i)) EXPECT_EQ(*got, asked) << i;
  }
  common::fail_allocations_ahead = false;
}

TEST(ahead_threads, one_core_stays_the_callers_and_the_most_is_kept) {
  const unsigned cores = std::thread::hardware_concurrency();
  const unsigned spare = cores > 1 ? cores - 1 : 0;
  struct row {
    unsigned most;
    unsigned expected;
  };
  for (const row& r : {row{0, 0}, row{1, spare < 1 ? spare : 1}, row{4, spare < 4 ? spare : 4}, row{1000, spare}})
    EXPECT_EQ(common::ahead_threads(r.most), r.expected) << "at most " << r.most;
}

TEST(ahead_threads, a_count_fixed_by_tests_holds_within_the_most) {
  struct row {
    int fixed;
    unsigned most;
    unsigned expected;
  };
  for (const row& r : {row{0, 4, 0}, row{1, 4, 1}, row{4, 4, 4}, row{8, 4, 4}, row{3, 0, 0}}) {
    common::fixed_ahead_threads = r.fixed;
    EXPECT_EQ(common::ahead_threads(r.most), r.expected) << r.fixed << " fixed, at most " << r.most;
  }
  common::fixed_ahead_threads = -1;
}

TEST(recycled_buffers, a_buffer_handed_back_comes_out_again_empty_with_its_room) {
  common::recycled_buffers<std::vector<std::uint8_t>> buffers;
  EXPECT_EQ(buffers.take().capacity(), 0u);  // none handed back yet
  std::vector<std::uint8_t> block(4096, 1);
  const std::uint8_t* data = block.data();
  std::thread([&] { buffers.give_back(std::move(block)); }).join();
  const std::vector<std::uint8_t> again = buffers.take();
  EXPECT_EQ(again.data(), data);
  EXPECT_TRUE(again.empty());
  EXPECT_GE(again.capacity(), 4096u);
  EXPECT_EQ(buffers.take().capacity(), 0u);  // each comes out once
}

}  // namespace
