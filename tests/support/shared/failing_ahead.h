// The threads that work ahead fixed for one scope, their allocations failing
// or not (as when they run short of memory the caller alone would have had);
// the old settings come back after it.
#pragma once

#include "common/ordered_ahead.h"

namespace test_support {

class failing_ahead {
 public:
  failing_ahead(int threads, bool allocations_fail)
      : old_threads_(common::fixed_ahead_threads.load()), old_fail_(common::fail_allocations_ahead.load()) {
    common::fixed_ahead_threads = threads;
    common::fail_allocations_ahead = allocations_fail;
  }
  ~failing_ahead() {
    common::fixed_ahead_threads = old_threads_;
    common::fail_allocations_ahead = old_fail_;
  }
  failing_ahead(const failing_ahead&) = delete;
  failing_ahead& operator=(const failing_ahead&) = delete;

 private:
  int old_threads_;
  bool old_fail_;
};

}  // namespace test_support
