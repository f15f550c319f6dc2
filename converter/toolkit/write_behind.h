// Writing on a second thread: the caller makes the next block of output while
// the kernel copies the last one into the page cache. Jobs run one at a time,
// in the order posted, so files are written, closed and renamed exactly as a
// single loop would; what is reported about them stays with the caller.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qm {

class write_behind {
 public:
  // At most `depth` jobs wait at a time; posting another waits for room, so the
  // blocks in flight stay bounded. Without a thread to be had, jobs run at once.
  explicit write_behind(std::size_t depth = 8);
  // Runs what was posted, then stops.
  ~write_behind();
  write_behind(const write_behind&) = delete;
  write_behind& operator=(const write_behind&) = delete;

  // An empty buffer, one the jobs handed back when there is one: fresh pages for
  // every block would cost more than the copy they hold.
  std::vector<std::uint8_t> buffer();
  // Hands a buffer back for later blocks (from a job too).
  void recycle(std::vector<std::uint8_t>&& block);

  // Runs `job` after every job posted before it.
  void post(std::function<void()> job);
  // Waits until every job posted so far has run; rethrows the first exception a
  // job threw since the last drain.
  void drain();

 private:
  void work();

  std::size_t depth_;
  std::mutex mutex_;
  std::condition_variable ready_, room_, idle_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::vector<std::uint8_t>> free_;
  std::exception_ptr error_;
  bool running_ = false;  // a job is under way on the thread
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace qm
