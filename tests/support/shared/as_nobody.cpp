/*
 * Runs part of a test in a forked child and brings its answer back over a pipe. as_nobody only
 * supplies the change of user as the prepare step; in_child does the forking, reading and waiting.
 * The parent sorts the result by the message's first byte and the exit status. folder_for_nobody
 * gives such a child a place it can reach.
 */
#include "tests/support/shared/as_nobody.h"

#include "platform/fd_io.h"
#include "tests/support/shared/scratch_folder.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

namespace test_support {

namespace fs = std::filesystem;

folder_for_nobody::folder_for_nobody() {
  // Not TMPDIR: the tests point it into the build tree.
  std::string pattern = "/tmp/qm-nobody-XXXXXX";
  // mkdtemp writes the chosen name into pattern, so path_ is set only after it succeeds; after a
  // failure path_ stays empty and the destructor removes nothing.
  if (::mkdtemp(pattern.data()) == nullptr) {
    why_ = "cannot make a folder under /tmp: " + std::string(std::strerror(errno));
    return;
  }
  path_ = pattern;
  if (::chmod(path_.c_str(), 0755) != 0) why_ = "chmod " + path_.string() + ": " + std::strerror(errno);
  // Reaching a folder needs the execute bit on each folder above it, so the walk goes from /tmp up
  // to the root and stops at the first that refuses.
  for (fs::path p = path_.parent_path(); why_.empty(); p = p.parent_path()) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) why_ = "other users cannot enter " + p.string();
    if (p == p.root_path()) break;
  }
}

folder_for_nobody::~folder_for_nobody() {
  if (!path_.empty()) remove_scratch(path_);
}

nobody_run as_nobody(const std::function<std::string()>& body) {
  // Looked up before the fork: the child may not take the locks it needs.
  const passwd* pw = ::getpwnam("nobody");
  const uid_t uid = pw != nullptr ? pw->pw_uid : 65534;
  const gid_t gid = pw != nullptr ? pw->pw_gid : 65534;
  return in_child(
      [&]() -> std::string {
        // The groups go first, while the process is still root: after setuid it could no longer
        // change them.
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
          return "cannot become nobody: " + std::string(std::strerror(errno));
        return "";
      },
      body);
}

nobody_run in_child(const std::function<std::string()>& prepare, const std::function<std::string()>& body) {
  nobody_run run;
  int fds[2];
  if (::pipe(fds) != 0) {
    run.failed = "pipe: " + std::string(std::strerror(errno));
    return run;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    run.failed = "fork: " + std::string(std::strerror(errno));
    ::close(fds[0]);
    ::close(fds[1]);
    return run;
  }
  if (child == 0) {
    // The first byte says what follows: 'o' what the body returned, 's' why it did not run, 'f' why it failed.
    ::close(fds[0]);
    // Ends the child with _exit, so it never runs the parent's exit handlers or returns into the
    // test.
    auto say = [&](char kind, const std::string& text, int status) {
      const std::string all = kind + text;
      platform::write_all(fds[1], all.data(), all.size());
      ::_exit(status);
    };
    try {
      if (const std::string why = prepare(); !why.empty()) say('s', why, 0);
      say('o', body(), 0);
    } catch (const std::exception& e) {
      say('f', std::string("the child threw: ") + e.what(), 1);
    } catch (...) {
      say('f', "the child threw", 1);
    }
  }
  ::close(fds[1]);
  // Reading ends when no write end is open, hence the parent closed its own. It comes before
  // waitpid, as a child with more to say than the pipe holds would otherwise block.
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
    if (n > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
    } else if (errno != EINTR) {
      break;
    }
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // An empty answer still arrives as the byte 'o', so no bytes at all means the child died before
  // it could speak.
  const char kind = text.empty() ? '\0' : text[0];
  if (!text.empty()) text.erase(0, 1);
  if (kind == 's') {
    run.skipped = text;
  } else if (kind == 'o' && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    run.out = text;
  } else {
    run.failed = kind == 'f' ? text
                 : WIFSIGNALED(status)
                     ? "the child ended on signal " + std::to_string(WTERMSIG(status))
                     : "the child ended with status " + std::to_string(WEXITSTATUS(status)) + " without an answer";
  }
  return run;
}

}  // namespace test_support
