// Build step: puts the carried programs behind the converter's executable
// image and writes the footer that lists their ranges. Run again on the same
// file, it first drops what an earlier run appended.
//   qm_append_programs CONVERTER [ID=PROGRAM | ID=]...
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "converter/app/launcher.h"

namespace {

bool copy_bytes(int from, int to, std::uint64_t count, std::uint64_t& copied) {
  std::vector<char> buf(1 << 20);
  copied = 0;
  while (copied < count) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), count - copied));
    ssize_t r = ::read(from, buf.data(), want);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    for (ssize_t done = 0; done < r;) {
      ssize_t w = ::write(to, buf.data() + done, static_cast<std::size_t>(r - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      done += w;
    }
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
  if (argc < 2) return fail("usage: qm_append_programs CONVERTER [ID=PROGRAM | ID=]...");
  const std::filesystem::path exe = argv[1];
  struct stat st {};
  if (::stat(exe.c_str(), &st) != 0) return fail("cannot read " + exe.string());
  std::uint64_t image_size = static_cast<std::uint64_t>(st.st_size);
  if (auto old = qm::read_carried_layout(exe)) image_size = old->image_size;

  std::string tmp = exe.string() + ".carryXXXXXX";
  int out = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (out < 0) return fail("cannot create a file beside " + exe.string());
  auto abandon = [&](const std::string& why) {
    ::close(out);
    ::unlink(tmp.c_str());
    return fail(why);
  };

  int in = ::open(exe.c_str(), O_RDONLY | O_CLOEXEC);
  std::uint64_t copied = 0;
  bool ok = in >= 0 && copy_bytes(in, out, image_size, copied);
  if (in >= 0) ::close(in);
  if (!ok) return abandon("cannot copy the image of " + exe.string());

  std::vector<qm::carried_range> ranges;
  std::uint64_t at = image_size;
  for (int i = 2; i < argc; ++i) {
    std::string_view arg = argv[i];
    auto eq = arg.find('=');
    int id = 0;
    if (eq == std::string_view::npos ||
        std::from_chars(arg.data(), arg.data() + eq, id).ptr != arg.data() + eq)
      return abandon("not ID=PROGRAM: " + std::string(arg));
    qm::carried_range r{id, at, 0};
    std::string program(arg.substr(eq + 1));
    if (!program.empty()) {
      int p = ::open(program.c_str(), O_RDONLY | O_CLOEXEC);
      struct stat ps {};
      if (p < 0 || ::fstat(p, &ps) != 0) return abandon("cannot read " + program);
      ok = copy_bytes(p, out, static_cast<std::uint64_t>(ps.st_size), copied);
      ::close(p);
      if (!ok) return abandon("cannot append " + program);
      r.size = copied;
    }
    at += r.size;
    ranges.push_back(r);
  }
  auto footer = qm::encode_carried_footer(image_size, ranges);
  if (::write(out, footer.data(), footer.size()) != static_cast<ssize_t>(footer.size()))
    return abandon("cannot write the footer");
  if (::fchmod(out, st.st_mode & 07777) != 0 || ::close(out) != 0) {
    ::unlink(tmp.c_str());
    return fail("cannot finish " + tmp);
  }
  if (std::rename(tmp.c_str(), exe.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return fail("cannot replace " + exe.string());
  }
  return 0;
}
