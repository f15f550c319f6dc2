#include "platform/runner_host.h"

namespace platform {

// No windowed host yet: the runner says so and ends.
std::unique_ptr<runner_host> make_wx_runner_host(int, char**) { return nullptr; }

}  // namespace platform
