// Items of a list worked on ahead by a few threads and taken by the caller
// strictly in list order, so that its messages, notes and counts come as from
// one loop, whatever the number of threads (none included). At most `window`
// items are done ahead of the caller, which keeps the memory they hold
// bounded. The work knows nothing of what the items are: extractors hand it
// the members of an archive, converters the files of a folder.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace common {

// A count of threads that tests fix for the whole process, to show that none,
// one or several change nothing; below zero the machine decides.
inline std::atomic<int> fixed_ahead_threads{-1};

// Tests make the work done ahead run out of memory, to show that the caller's own
// attempt decides every item: work that takes much memory asks
// allocation_fails_ahead() first and fails as it would without it.
inline std::atomic<bool> fail_allocations_ahead{false};
// Set on the threads that work ahead, for the hook above.
inline thread_local bool working_ahead = false;
inline bool allocation_fails_ahead() { return working_ahead && fail_allocations_ahead.load(std::memory_order_relaxed); }

// Threads to work ahead of a caller on this machine: every core but the
// caller's, at most `most`; none on one core.
inline unsigned ahead_threads(unsigned most) {
  if (const int fixed = fixed_ahead_threads.load(); fixed >= 0) return std::min(static_cast<unsigned>(fixed), most);
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 1 ? std::min(cores - 1, most) : 0;
}

template <class Result>
class ordered_ahead {
 public:
  // `wanted(i)` says whether item i may be done ahead at all (the caller does
  // the others itself); `work(i)` does it. Both run on the worker threads.
  // Without threads (none wanted, or none to be had) every item is the caller's.
  // Work ahead must never decide an item: one whose work threw is the caller's
  // again, and a result that tells of a failure is the caller's to do again.
  ordered_ahead(std::size_t count, std::function<bool(std::size_t)> wanted, std::function<Result(std::size_t)> work,
                unsigned threads, std::size_t window)
      : count_(count), wanted_(std::move(wanted)), work_(std::move(work)), slots_(std::max<std::size_t>(window, 1)) {
    for (unsigned t = 0; t < threads && t < count; ++t) {
      try {
        threads_.emplace_back([this] { run(); });
      } catch (const std::system_error&) {
        break;  // fewer threads, or none: the caller does what is not done here
      }
    }
  }
  ~ordered_ahead() { stop(); }
  ordered_ahead(const ordered_ahead&) = delete;
  ordered_ahead& operator=(const ordered_ahead&) = delete;

  // No item starts ahead any more: the threads end once their items are done, and
  // what they held (their memory) is given back. For a caller whose own attempt
  // ran short of what the threads take. Items done ahead are still taken.
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    moved_.notify_all();
    for (auto& t : threads_) t.join();
    threads_.clear();
  }
  bool working() const { return !threads_.empty(); }

  // The result of item i when it was done ahead, else nullopt: the caller does it,
  // as it does an item whose work ahead threw. Items are taken in order, each
  // once; an item skipped by the caller is waited for and dropped.
  std::optional<Result> take(std::size_t i) {
    std::unique_lock lock(mutex_);
    std::optional<Result> r;
    const std::size_t first = taken_;
    for (; taken_ <= i && taken_ < count_; ++taken_) {
      slot& s = slots_[taken_ % slots_.size()];
      // Not started yet: the caller does it, no thread will.
      if (next_ == taken_) {
        ++next_;
        continue;
      }
      done_.wait(lock, [&] { return s.done; });
      // A failure ahead (memory the threads took, among others) is not the item's
      // outcome: the caller's own attempt tells it.
      if (taken_ == i && !s.failed) r = std::move(s.result);
      s = slot{};
    }
    // One slot freed starts one item: waking every thread for it costs each a wake-up.
    if (taken_ == first + 1)
      moved_.notify_one();
    else
      moved_.notify_all();
    return r;
  }

 private:
  struct slot {
    bool done = false;
    std::optional<Result> result;
    bool failed = false;
  };

  void run() {
    working_ahead = true;
    std::unique_lock lock(mutex_);
    for (;;) {
      moved_.wait(lock, [&] { return stop_ || (next_ < count_ && next_ < taken_ + slots_.size()); });
      if (stop_) return;
      const std::size_t i = next_++;
      lock.unlock();
      std::optional<Result> result;
      bool failed = false;
      try {
        if (wanted_(i)) result = work_(i);
      } catch (...) {
        result.reset();
        failed = true;
      }
      lock.lock();
      slot& s = slots_[i % slots_.size()];
      s.result = std::move(result);
      s.failed = failed;
      s.done = true;
      done_.notify_one();  // only the caller waits for an item to be done
    }
  }

  std::size_t count_;
  std::function<bool(std::size_t)> wanted_;
  std::function<Result(std::size_t)> work_;
  std::mutex mutex_;
  std::condition_variable moved_, done_;
  std::vector<slot> slots_;  // a ring: item i in slot i % size
  std::vector<std::thread> threads_;
  std::size_t next_ = 0;   // the first item not started (never below taken_)
  std::size_t taken_ = 0;  // items before it are taken or dropped
  bool stop_ = false;
};

// Buffers handed round between the threads working ahead and the caller: fresh
// pages for every item would cost more than the work done in them. The items in
// flight bound how many are ever kept.
template <class Buffer>
class recycled_buffers {
 public:
  // One handed back earlier, emptied but with its room; else a new one.
  Buffer take() {
    std::lock_guard lock(mutex_);
    if (free_.empty()) return Buffer{};
    Buffer b = std::move(free_.back());
    free_.pop_back();
    b.clear();
    return b;
  }
  void give_back(Buffer&& b) {
    std::lock_guard lock(mutex_);
    free_.push_back(std::move(b));
  }

 private:
  std::mutex mutex_;
  std::vector<Buffer> free_;
};

}  // namespace common
