#include "platform/part_files.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>

namespace platform {

// One marked file. Its folder descriptor is the part_file_slot's own, so the handler
// never meets one that its owner has closed.
struct part_file_slot {
  std::atomic<int> state{0};
  int dir = -1;
  char name[NAME_MAX + 1] = {};
};

namespace {

constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP};

// free: anyone may claim it; filling: its claimant writes it; creating: its
// file is being made by a thread that holds the signals off; armed: removed
// on a signal; taken: the handler removes it, and the process ends.
enum slot_state : int { free_slot, filling, creating, armed, taken };

// Slots come in chunks made as they are needed and never freed, so the handler
// walks them without a lock; the converter writes members on several threads.
constexpr std::size_t slots_per_chunk = 64;
constexpr std::size_t most_chunks = 64;
struct chunk {
  part_file_slot slots[slots_per_chunk];
};
std::atomic<chunk*> g_chunks[most_chunks];
std::atomic<bool> g_ending{false};

// A free part_file_slot, now filling; null when none is left (the file goes unmarked).
part_file_slot* claim() {
  for (std::atomic<chunk*>& c : g_chunks) {
    chunk* p = c.load(std::memory_order_acquire);
    if (!p) {
      chunk* fresh = new (std::nothrow) chunk();
      if (!fresh) return nullptr;
      if (c.compare_exchange_strong(p, fresh, std::memory_order_acq_rel))
        p = fresh;
      else
        delete fresh;  // another thread made this one
    }
    for (part_file_slot& s : p->slots) {
      int expected = free_slot;
      if (s.state.compare_exchange_strong(expected, filling, std::memory_order_acquire)) return &s;
    }
  }
  return nullptr;
}

// Fills a claimed part_file_slot with `dir` (now the part_file_slot's) and `name`; false, the part_file_slot
// free again, when the name does not fit.
bool fill(part_file_slot* s, int dir, std::string_view name) {
  if (name.empty() || name.size() > NAME_MAX) {
    ::close(dir);
    s->state.store(free_slot, std::memory_order_release);
    return false;
  }
  s->dir = dir;
  std::memcpy(s->name, name.data(), name.size());
  s->name[name.size()] = '\0';
  return true;
}

void release(part_file_slot* s) {
  ::close(s->dir);
  s->dir = -1;
  s->state.store(free_slot, std::memory_order_release);
}

// Async-signal-safe: atomics, nanosleep and unlinkat only. Called once
// g_ending is set, so that no file is made after its slot was passed.
void remove_marked() {
  // A file being made is waited for, a little: its thread holds the signals
  // off only for as long as the making takes.
  int waits_left = 2000;
  for (std::atomic<chunk*>& c : g_chunks) {
    chunk* p = c.load(std::memory_order_acquire);
    if (!p) continue;
    for (part_file_slot& s : p->slots) {
      int state = s.state.load();
      while (state == creating && waits_left > 0) {
        const timespec ms{0, 1000000};
        ::nanosleep(&ms, nullptr);
        --waits_left;
        state = s.state.load();
      }
      if (state == armed && s.state.compare_exchange_strong(state, taken, std::memory_order_acquire))
        ::unlinkat(s.dir, s.name, 0);
    }
  }
}

extern "C" void on_ending_signal(int sig) {
  // Another thread is ending the process already, and removes every file.
  if (g_ending.exchange(true)) {
    for (;;) ::pause();
  }
  remove_marked();
  // Ended by the same signal, as without the handler: the status says which.
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  ::sigaction(sig, &plain, nullptr);
  // Held off while the handler runs; delivered, and ends the process, when it returns.
  ::raise(sig);
}

sigset_t ending_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : ending_signals) sigaddset(&set, sig);
  return set;
}

}  // namespace

void remove_part_files_on_signals() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction handler {};
    handler.sa_handler = on_ending_signal;
    handler.sa_mask = ending_set();
    for (int sig : ending_signals) {
      struct sigaction before {};
      if (::sigaction(sig, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
      ::sigaction(sig, &handler, nullptr);
    }
  });
}

part_file_mark::part_file_mark(const std::filesystem::path& path) {
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  const int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  part_file_slot* s = claim();
  if (!s) {
    ::close(dir);
    return;
  }
  if (!fill(s, dir, path.filename().native())) return;
  s->state.store(armed, std::memory_order_release);
  slot_ = s;
}

bool part_file_mark::create(int dir, std::string_view name, const std::function<bool()>& make) {
  clear();
  const sigset_t held = ending_set();
  sigset_t before;
  ::pthread_sigmask(SIG_BLOCK, &held, &before);
  part_file_slot* s = claim();
  if (s) {
    const int own_dir = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
    if (own_dir < 0) {
      s->state.store(free_slot, std::memory_order_release);
      s = nullptr;
    } else if (fill(s, own_dir, name)) {
      s->state.store(creating);
    } else {
      s = nullptr;
    }
  }
  // Either the handler sees this slot creating and waits for it, or this
  // thread sees the process ending and makes nothing more (both sequentially
  // consistent: one of the two orders holds).
  if (g_ending.load()) {
    if (s) release(s);
    for (;;) ::pause();
  }
  const bool made = make();
  const int error = errno;
  if (s && made) {
    s->state.store(armed, std::memory_order_release);
    slot_ = s;
  } else if (s) {
    release(s);
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = error;
  return made;
}

void part_file_mark::clear() {
  if (!slot_) return;
  int expected = armed;
  if (!slot_->state.compare_exchange_strong(expected, filling, std::memory_order_acq_rel)) {
    // The handler has it: the process is ending, and this thread waits for that.
    for (;;) ::pause();
  }
  release(slot_);
  slot_ = nullptr;
}

}  // namespace platform
