// Work handed to the writing thread and to the threads that work ahead: it all
// runs, in order where order is promised, within its bounds, and its failures
// reach the caller.
#include "converter/toolkit/write_behind.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "converter/toolkit/ordered_ahead.h"

namespace {

TEST(write_behind, jobs_run_in_the_order_posted_and_drain_waits_for_them) {
  for (std::size_t depth : {1u, 3u, 8u}) {
    SCOPED_TRACE("depth " + std::to_string(depth));
    std::vector<int> ran;  // only the writing thread appends; drain() orders it before the reads
    qm::write_behind w(depth);
    for (int i = 0; i < 500; ++i) w.post([&ran, i] { ran.push_back(i); });
    w.drain();
    ASSERT_EQ(ran.size(), 500u);
    for (int i = 0; i < 500; ++i) ASSERT_EQ(ran[i], i);
  }
}

TEST(write_behind, destruction_runs_what_was_posted) {
  std::atomic<int> ran{0};
  {
    qm::write_behind w(2);
    for (int i = 0; i < 50; ++i) w.post([&] { ++ran; });
  }
  EXPECT_EQ(ran.load(), 50);
}

TEST(write_behind, a_job_that_throws_is_reported_by_the_next_drain_only) {
  qm::write_behind w;
  int after = 0;
  w.post([] { throw std::runtime_error("no room"); });
  w.post([&] { ++after; });  // later jobs still run
  EXPECT_THROW(w.drain(), std::runtime_error);
  EXPECT_EQ(after, 1);
  EXPECT_NO_THROW(w.drain());
}

TEST(write_behind, buffers_handed_back_come_out_again_with_their_room) {
  qm::write_behind w(2);
  EXPECT_EQ(w.buffer().capacity(), 0u);  // none handed back yet
  std::vector<std::uint8_t> block(4096, 1);
  const std::uint8_t* data = block.data();
  w.post([&w, b = std::move(block)]() mutable { w.recycle(std::move(b)); });
  w.drain();
  const std::vector<std::uint8_t> again = w.buffer();
  EXPECT_EQ(again.data(), data);
  EXPECT_GE(again.capacity(), 4096u);
}

// ---- Ordered work ahead ------------------------------------------------------------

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
    qm::ordered_ahead<std::size_t> ahead(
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
  qm::ordered_ahead<int> ahead(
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

}  // namespace
