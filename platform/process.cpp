#include "platform/process.h"

#include "platform/environment.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>

extern char** environ;

namespace platform {

std::optional<int> spawn_and_wait(const std::filesystem::path& program, const std::vector<std::string>& args) {
  std::vector<std::string> storage;
  storage.reserve(args.size() + 1);
  storage.push_back(program.string());
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(storage.size() + 1);
  for (auto& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);

  // The child inherits none of our descriptors beyond the standard three.
  posix_spawn_file_actions_t actions;
  if (::posix_spawn_file_actions_init(&actions) != 0) return std::nullopt;
  ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  pid_t pid = -1;
  int r = ::posix_spawn(&pid, storage.front().c_str(), &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (r != 0) return std::nullopt;

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return std::nullopt;
}

int become_window_program(std::string_view window_program, char** argv, std::string_view who) {
  // Beside our own image only: a relative name would be looked for in the working folder.
  const std::filesystem::path own = own_executable();
  const std::filesystem::path program = own.parent_path() / window_program;
  int error = ENOENT;
  if (!own.empty()) {
    // Whatever the streams still hold would go with our image.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    ::execv(program.c_str(), argv);
    error = errno;
  }
  std::string reason;
  if (error == ENOENT || error == ENOTDIR)
    reason = "見つかりません";
  else if (error == EACCES || error == EPERM)
    reason = "実行が許可されていません";
  else
    reason = "エラー番号 " + std::to_string(error);
  std::cerr << who << ": ウィンドウのプログラムを起動できません: " << program.string() << "（" << reason << "）\n";
  return 1;
}

}  // namespace platform
