// Parts of a test that run as another user, where root's reach would hide what
// an ordinary user meets (root writes through a folder's permissions). That
// user is nobody. What it needs the test puts in a folder of its own under
// /tmp: the build tree, and the test-tmp folder TMPDIR names in it, may lie in
// a folder only its owner may enter (a checkout under /root).
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace test_support {

// A fresh folder /tmp/qm-nobody-XXXXXX that every user may enter and read and
// only its owner write (0755; a test changes that where it needs), removed
// with all it holds. ready() says whether nobody can reach it, why() why not.
class folder_for_nobody {
 public:
  folder_for_nobody();
  ~folder_for_nobody();
  folder_for_nobody(const folder_for_nobody&) = delete;
  folder_for_nobody& operator=(const folder_for_nobody&) = delete;

  bool ready() const { return why_.empty(); }
  const std::string& why() const { return why_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::string why_;
};

// What a run of `as_nobody` came to: `out` is what its body returned. `skipped`
// says why the child could not become nobody (the test says it skipped);
// `failed` how the child ended when it did not end well (the test fails).
struct nobody_run {
  std::string out;
  std::string skipped;
  std::string failed;
};

// Runs `body` in a child process that is nobody (its user and group, no other
// groups) when this is root, and this user otherwise: an ordinary user is
// refused what nobody is. The body's assertions stay in the child; it returns
// what the parent checks.
nobody_run as_nobody(const std::function<std::string()>& body);

// The same child for other changes only a process of its own may take (as
// nobody takes its user): `prepare` makes them in the child and returns ""
// or why it could not (`skipped`); then `body` runs there.
nobody_run in_child(const std::function<std::string()>& prepare, const std::function<std::string()>& body);

}  // namespace test_support
