// Build step: puts the carried programs behind the converter's executable
// image and writes the footer that lists their ranges. Run again on the same
// file, it first drops what an earlier run appended.
//   qm_append_programs CONVERTER [ID=PROGRAM]...
// Every launch command not handed a program gets an empty range.
#include "converter/app/launcher.h"
#include "platform/fd_io.h"
#include "platform/pending_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool copy_bytes(int from, int to, std::uint64_t count, std::uint64_t& copied) {
  std::vector<char> buf(1 << 20);
  copied = 0;
  while (copied < count) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), count - copied));
    ssize_t r = ::read(from, buf.data(), want);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    if (!platform::write_all(to, buf.data(), static_cast<std::size_t>(r))) return false;
    copied += static_cast<std::uint64_t>(r);
  }
  return true;
}

int fail(const std::string& why) {
  std::cerr << "qm_append_programs: " << why << '\n';
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return fail("usage: qm_append_programs CONVERTER [ID=PROGRAM]...");
  const std::filesystem::path exe = argv[1];
  struct stat st {};
  if (::stat(exe.c_str(), &st) != 0) return fail("cannot read " + exe.string());
  std::uint64_t image_size = static_cast<std::uint64_t>(st.st_size);
  if (auto old = qm::read_carried_layout(exe)) image_size = old->image_size;

  // The build's converter keeps its mode; only a complete file replaces it.
  platform::pending_file out(exe, {.mode = static_cast<mode_t>(st.st_mode & 07777), .exact_mode = true});
  if (!out.ok()) return fail("cannot create a file beside " + exe.string());

  std::uint64_t copied = 0;
  {
    const platform::unique_fd in(::open(exe.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in || !copy_bytes(in.get(), out.fd(), image_size, copied))
      return fail("cannot copy the image of " + exe.string());
  }

  // The programs handed over; every other launch command gets an empty range.
  std::map<int, std::string> handed;
  for (int i = 2; i < argc; ++i) {
    std::string_view arg = argv[i];
    auto eq = arg.find('=');
    int id = 0;
    if (eq == std::string_view::npos || std::from_chars(arg.data(), arg.data() + eq, id).ptr != arg.data() + eq)
      return fail("not ID=PROGRAM: " + std::string(arg));
    if (!qm::find_launcher_entry(id)) return fail("no launch command has the id " + std::to_string(id));
    handed[id] = std::string(arg.substr(eq + 1));
  }

  std::vector<qm::carried_range> ranges;
  std::uint64_t at = image_size;
  for (const qm::launcher_entry& entry : qm::launcher_entries()) {
    qm::carried_range r{entry.command_id, at, 0};
    const auto program = handed.find(entry.command_id);
    if (program != handed.end() && !program->second.empty()) {
      const platform::unique_fd p(::open(program->second.c_str(), O_RDONLY | O_CLOEXEC));
      struct stat ps {};
      if (!p || ::fstat(p.get(), &ps) != 0) return fail("cannot read " + program->second);
      if (!copy_bytes(p.get(), out.fd(), static_cast<std::uint64_t>(ps.st_size), copied))
        return fail("cannot append " + program->second);
      r.size = copied;
    }
    at += r.size;
    ranges.push_back(r);
  }
  auto footer = qm::encode_carried_footer(image_size, ranges);
  if (!platform::write_all(out.fd(), footer.data(), footer.size())) return fail("cannot write the footer");
  if (!out.commit()) return fail("cannot replace " + exe.string());
  return 0;
}
