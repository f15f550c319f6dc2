// A child process whose address space may grow only so far past what it maps
// when it starts, as a machine short of memory (or a user's ulimit -v) leaves a
// program: its large allocations fail there and nowhere else.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <fstream>
#include <functional>
#include <string>

namespace test_support {

// The address sanitizer maps more than any such limit allows: the tests that set
// one are skipped under it.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool address_sanitizer = true;
#else
inline constexpr bool address_sanitizer = false;
#endif
#else
inline constexpr bool address_sanitizer = false;
#endif

// Runs `body` in a child whose address space may grow `extra` bytes past what it maps
// at the start; the child's exit status is what `body` returns. Empty when that was
// 0, else what went wrong.
inline std::string in_child_under_address_limit(rlim_t extra, const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid < 0) return "no child";
  if (pid == 0) {
    std::ifstream status("/proc/self/status");
    std::string line;
    rlim_t mapped = 0;
    while (std::getline(status, line))
      if (line.starts_with("VmSize:")) mapped = static_cast<rlim_t>(std::stoull(line.substr(7))) * 1024;
    const rlimit limit{mapped + extra, mapped + extra};
    if (mapped == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(3);
    int code = 5;
    try {
      code = body();
    } catch (const std::exception&) {
    }
    ::_exit(code);
  }
  int st = 0;
  if (::waitpid(pid, &st, 0) != pid) return "not waited for";
  if (!WIFEXITED(st) || WEXITSTATUS(st) != 0)
    return "child ended with " + std::string(WIFSIGNALED(st) ? "signal " : "status ") +
           std::to_string(WIFSIGNALED(st) ? WTERMSIG(st) : WEXITSTATUS(st));
  return {};
}

}  // namespace test_support
