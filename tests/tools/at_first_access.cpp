// Runs a command at the first access inside a folder: the moment a program
// that was started on the folder first opens it or a file in it, as another
// process that renames, swaps or removes the folder would meet it.
//
// usage: at_first_access READY SECONDS FOLDER COMMAND [ARG...]
//   Watches FOLDER, then creates the file READY; at the first open, read,
//   write or new entry inside FOLDER (the folder's own listing included) runs
//   COMMAND in its place and ends with its status. Exit 3 when nothing came
//   within SECONDS, 2 on a usage error, 1 when the watch could not be set.
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: at_first_access READY SECONDS FOLDER COMMAND [ARG...]\n");
    return 2;
  }
  const char* ready = argv[1];
  char* end = nullptr;
  const long seconds = std::strtol(argv[2], &end, 10);
  if (!end || *end != '\0' || seconds <= 0) {
    std::fprintf(stderr, "at_first_access: not a number of seconds: %s\n", argv[2]);
    return 2;
  }
  const int watcher = ::inotify_init1(IN_CLOEXEC);
  if (watcher < 0 ||
      ::inotify_add_watch(watcher, argv[3],
                          IN_OPEN | IN_ACCESS | IN_MODIFY | IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_ONLYDIR) < 0) {
    std::fprintf(stderr, "at_first_access: cannot watch %s: %s\n", argv[3], std::strerror(errno));
    return 1;
  }
  const int made = ::open(ready, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (made < 0) {
    std::fprintf(stderr, "at_first_access: cannot create %s: %s\n", ready, std::strerror(errno));
    return 1;
  }
  ::close(made);
  pollfd p{watcher, POLLIN, 0};
  int got = 0;
  do {
    got = ::poll(&p, 1, static_cast<int>(seconds * 1000));
  } while (got < 0 && errno == EINTR);
  if (got <= 0) {
    std::fprintf(stderr, "at_first_access: nothing opened %s within %ld s\n", argv[3], seconds);
    return 3;
  }
  ::execvp(argv[4], argv + 4);
  std::fprintf(stderr, "at_first_access: cannot run %s: %s\n", argv[4], std::strerror(errno));
  return 1;
}
