// Holds the thread of a running program that reads a given file, at the
// entry of one of its reads, for as long as another file stands: as a stalled
// disk would hold it. The program's other threads run on, so a test keeps a
// command of the real program under its busy box, its window answering, for
// as long as the test needs, and then lets it run to its end.
//
// usage: hold_thread PID FILE READY HELD HOLD SECONDS
//   Creates READY once it watches the threads PID starts itself: those, but
//   the main one (which runs the window), that bear its name, as a thread it
//   starts inherits it. The first of them to read FILE is stopped at the entry
//   of that read (it holds no lock there), the others are let go, and HELD is
//   created. While HOLD stands, the thread stays stopped; once HOLD is gone it
//   reads on, and the exit status is 0.
//   Exit 3 when no thread read FILE within SECONDS, or HOLD still stood
//   SECONDS after the thread was held (it reads on then too); 1 when the
//   process could not be watched or the held thread could not be let go;
//   2 on a usage error.
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

bool make(const char* path) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::fprintf(stderr, "hold_thread: cannot create %s: %s\n", path, std::strerror(errno));
    return false;
  }
  ::close(fd);
  return true;
}

bool is_read(unsigned long long nr) {
  return nr == SYS_read || nr == SYS_pread64 || nr == SYS_readv || nr == SYS_preadv;
}

long signal_to_pass(int status) {
  // A signal on its way to the thread (not a stop of the tracing's own) goes on with it.
  const bool own = (status >> 16) != 0 || WSTOPSIG(status) == (SIGTRAP | 0x80);
  return own ? 0 : WSTOPSIG(status);
}

std::string name_of(const fs::path& task) {
  std::FILE* f = std::fopen((task / "comm").c_str(), "r");
  char name[64] = "";
  if (f) {
    if (!std::fgets(name, sizeof name, f)) name[0] = '\0';
    std::fclose(f);
  }
  return name;
}

void* as_data(long v) { return reinterpret_cast<void*>(v); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: hold_thread PID FILE READY HELD HOLD SECONDS\n");
    return 2;
  }
  const long pid = std::strtol(argv[1], nullptr, 10);
  std::error_code ec;
  const fs::path file = fs::canonical(argv[2], ec);
  const char* ready = argv[3];
  const char* held = argv[4];
  const char* hold = argv[5];
  const long seconds = std::strtol(argv[6], nullptr, 10);
  if (pid <= 0 || seconds <= 0 || ec) {
    std::fprintf(stderr, "hold_thread: not a process, a file and a number of seconds: %s %s %s\n", argv[1], argv[2],
                 argv[6]);
    return 2;
  }
  const fs::path proc = fs::path("/proc") / std::to_string(pid);
  if (!fs::exists(proc / "task", ec)) {
    std::fprintf(stderr, "hold_thread: no process %ld\n", pid);
    return 1;
  }
  // The toolkit's threads name themselves (a file dialog's reads the file too, to learn its type).
  const std::string own_name = name_of(proc);
  if (!make(ready)) return 1;

  // The threads watched, each stepped from one system call to the next.
  std::set<long> watched;
  long target = 0;
  const auto limit = clock_type::now() + std::chrono::seconds(seconds);
  while (target == 0) {
    for (const auto& e : fs::directory_iterator(proc / "task", ec)) {
      const long tid = std::strtol(e.path().filename().c_str(), nullptr, 10);
      if (tid == pid || watched.count(tid) || name_of(e.path()) != own_name) continue;
      if (::ptrace(PTRACE_SEIZE, tid, nullptr, as_data(PTRACE_O_TRACESYSGOOD)) == 0 &&
          ::ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) == 0)
        watched.insert(tid);
    }
    for (int status = 0;;) {
      const long tid = ::waitpid(-1, &status, __WALL | WNOHANG);
      if (tid <= 0) break;
      if (WIFEXITED(status) || WIFSIGNALED(status)) {
        watched.erase(tid);
        continue;
      }
      if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
        __ptrace_syscall_info info{};
        if (::ptrace(PTRACE_GET_SYSCALL_INFO, tid, as_data(sizeof info), &info) > 0 &&
            info.op == PTRACE_SYSCALL_INFO_ENTRY && is_read(info.entry.nr)) {
          const fs::path fd = proc / "fd" / std::to_string(info.entry.args[0]);
          // Named again now: a toolkit's thread takes its own name only once it runs.
          if (fs::read_symlink(fd, ec) == file && name_of(proc / "task" / std::to_string(tid)) == own_name) {
            std::fprintf(stderr, "hold_thread: thread %ld held at a read of %llu bytes of %s\n", tid,
                         static_cast<unsigned long long>(info.entry.args[2]), file.c_str());
            target = tid;
            break;
          }
        }
      }
      ::ptrace(PTRACE_SYSCALL, tid, nullptr, as_data(signal_to_pass(status)));
    }
    if (target != 0) break;
    if (clock_type::now() > limit) {
      std::fprintf(stderr, "hold_thread: no thread of process %ld read %s within %ld s\n", pid, file.c_str(), seconds);
      return 3;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }

  // The others go on as if never watched.
  for (const long tid : watched) {
    if (tid == target) continue;
    int status = 0;
    if (::ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) == 0 && ::waitpid(tid, &status, __WALL) == tid &&
        WIFSTOPPED(status))
      ::ptrace(PTRACE_DETACH, tid, nullptr, as_data(signal_to_pass(status)));
  }

  if (!make(held)) {
    ::ptrace(PTRACE_DETACH, target, nullptr, nullptr);
    return 1;
  }
  const auto hold_limit = clock_type::now() + std::chrono::seconds(seconds);
  while (fs::exists(hold, ec)) {
    if (clock_type::now() > hold_limit) {
      ::ptrace(PTRACE_DETACH, target, nullptr, nullptr);
      std::fprintf(stderr, "hold_thread: %s still stood %ld s after thread %ld was held\n", hold, seconds, target);
      return 3;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (::ptrace(PTRACE_DETACH, target, nullptr, nullptr) != 0) {
    std::fprintf(stderr, "hold_thread: cannot let thread %ld go: %s\n", target, std::strerror(errno));
    return 1;
  }
  return 0;
}
