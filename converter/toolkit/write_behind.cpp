#include "converter/toolkit/write_behind.h"

#include <system_error>
#include <utility>

namespace qm {

write_behind::write_behind(std::size_t depth) : depth_(depth == 0 ? 1 : depth) {
  try {
    thread_ = std::thread([this] { work(); });
  } catch (const std::system_error&) {
    // No thread: post() runs each job itself.
  }
}

write_behind::~write_behind() {
  {
    std::unique_lock lock(mutex_);
    stop_ = true;
  }
  ready_.notify_all();
  if (thread_.joinable()) thread_.join();
}

std::vector<std::uint8_t> write_behind::buffer() {
  std::lock_guard lock(mutex_);
  if (free_.empty()) return {};
  std::vector<std::uint8_t> b = std::move(free_.back());
  free_.pop_back();
  b.clear();
  return b;
}

void write_behind::recycle(std::vector<std::uint8_t>&& block) {
  std::lock_guard lock(mutex_);
  // One more than the jobs that can wait, and the one being filled.
  if (free_.size() < depth_ + 2) free_.push_back(std::move(block));
}

void write_behind::post(std::function<void()> job) {
  if (!thread_.joinable()) {
    job();
    return;
  }
  {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return jobs_.size() < depth_; });
    jobs_.push_back(std::move(job));
  }
  ready_.notify_one();
}

void write_behind::drain() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return jobs_.empty() && !running_; });
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

void write_behind::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ready_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
    if (jobs_.empty()) return;  // stopping, and nothing left to run
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    running_ = true;
    lock.unlock();
    room_.notify_one();
    std::exception_ptr error;
    try {
      job();
    } catch (...) {
      error = std::current_exception();
    }
    job = nullptr;  // what it held goes before the caller is told it ran
    lock.lock();
    if (error && !error_) error_ = error;
    running_ = false;
    if (jobs_.empty()) idle_.notify_all();
  }
}

}  // namespace qm
