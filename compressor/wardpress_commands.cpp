#include "compressor/wardpress_commands.h"

#include "common/shared_texts.h"
#include "common/shown_text.h"
#include "compressor/bnd_container.h"
#include "platform/fd_io.h"
#include "platform/files.h"
#include "platform/output_root.h"
#include "platform/pending_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace wardpress {

namespace fs = std::filesystem;
using namespace std::string_view_literals;

namespace {

constexpr std::string_view open_title = common::text_pick_input;
constexpr std::string_view ok_label = common::text_run;
constexpr std::string_view output_title = "出力先の指定";
constexpr std::string_view err_caption = "err";
constexpr std::string_view own_caption = "Wardpress256";

constexpr std::string_view input_err = "input file err!";
constexpr std::string_view output_path_err = "output path err!";
constexpr std::string_view cert_err = "cert file err!";
constexpr std::string_view output_err = "outnput file err!";  // spelt so
constexpr std::string_view mismatch = "証明書バイナリが不正です";
constexpr std::string_view done = common::text_completed;

command_result fail(platform::ui& ui, std::string_view text, std::string_view caption = err_caption) {
  ui.message_box(text, caption, platform::mb_ok);
  return command_result::ended;
}

// The boxes keep their few words; standard error says why, and where in `file`
// (its controls escaped, as every printed name).
command_result fail_because(platform::ui& ui, std::string_view text, const fs::path& file, std::string_view why,
                            std::string_view caption = err_caption) {
  std::string line = "wardpress: " + common::shown_text(file.string() + ": " + std::string(why)) + "\n";
  platform::write_all(STDERR_FILENO, line.data(), line.size());
  return fail(ui, text, caption);
}

// "Cannot open" with the system's reason in words.
std::string cannot_open(int error) { return common::text_with_reason("開けません", common::text_reason(error)); }

// The file to read, regular and open, with its permission bits: what is made
// from it is readable by no one who could not read it.
struct source {
  platform::unique_fd fd;
  mode_t mode = 0;
  struct stat st {};  // of the open file, which no output may be
};

// Opens a regular file for reading (a pipe never blocks); on a failure `why`
// says why not.
std::optional<source> open_source(const fs::path& p, std::string& why) {
  std::error_code ec;
  source s{platform::open_regular_for_reading(p, ec)};
  struct stat st {};
  if (!s.fd) {
    why = cannot_open(ec.value());
  } else if (::fstat(s.fd.get(), &st) != 0) {
    why = cannot_open(errno);
  } else {
    s.mode = st.st_mode & 0777;
    s.st = st;
    return s;
  }
  return std::nullopt;
}

// Written private (and nameless where the folder allows), then given exactly
// `mode` before it takes its name.
platform::pending_file_options output_options(mode_t mode) {
  return {.mode = mode, .exact_mode = true, .sync = true, .unnamed = true};
}

// The output's box, with the system's reason in words when there is one; standard
// error names the file and says why.
command_result fail_output(platform::ui& ui, const fs::path& file, int error) {
  std::string text(output_err);
  if (error != 0) text += "\n" + common::text_reason(error);
  return fail_because(ui, text, file, common::text_with_reason("書き出せません", common::text_reason(error)));
}

// The picked folder that cannot be made, or, standing, not be written; standard error says why.
command_result fail_folder(platform::ui& ui, const fs::path& folder, int error) {
  return fail_because(ui, output_err, folder,
                      common::text_picked_folder_problem(platform::current_output_root_stood(), error));
}

// The folders made for a file that is not written after all go again, as a run
// refused before it writes makes none.
struct made_only_if_written {
  platform::output_root_scope& root;
  bool written = false;
  ~made_only_if_written() {
    if (!written) root.remove_made_folders();
  }
};

fs::path start_folder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  return "/";
}

struct picks {
  fs::path input, folder, certificate;
};

std::optional<picks> pick_three(platform::ui& ui, std::string_view input_filter) {
  picks p;
  auto in = ui.pick_file(open_title, ok_label, platform::parse_filter_text(input_filter));
  if (!in || in->empty()) {
    fail(ui, input_err);
    return std::nullopt;
  }
  p.input = *in;
  auto out = ui.pick_folder(output_title, start_folder(), platform::pick_role::output);
  if (!out || out->empty()) {
    fail(ui, output_path_err);
    return std::nullopt;
  }
  p.folder = *out;
  auto cert = ui.pick_file(open_title, ok_label, platform::parse_filter_text("圧縮証明書ファイル\0*.*\0\0"sv));
  if (!cert || cert->empty()) {
    fail(ui, cert_err);
    return std::nullopt;
  }
  p.certificate = *cert;
  return p;
}

enum class target_check { go, replace, stop };

// The output must not be the input (open as `input`) or the certificate, nor a
// folder; an existing file is replaced only when the user says so. Asked of the
// folder the door opened, the one the file is written into; a missing one holds
// nothing to ask about.
target_check check_target(platform::ui& ui, const fs::path& target, const picks& p, const struct stat& input) {
  std::error_code ec;
  struct stat st {};
  if (!platform::output_entry_status(target, st, ec)) {
    if (ec == std::errc::no_such_file_or_directory) return target_check::go;
    fail_folder(ui, p.folder, ec.value());
    return target_check::stop;
  }
  struct stat cert {};
  auto is = [&st](const struct stat& other) { return st.st_dev == other.st_dev && st.st_ino == other.st_ino; };
  std::string why;
  if (is(input))
    why = "入力ファイルと同じファイルです";
  else if (::stat(p.certificate.c_str(), &cert) == 0 && is(cert))
    why = "圧縮証明書と同じファイルです";
  else if (!S_ISREG(st.st_mode))
    why = common::text_reason(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  if (!why.empty()) {
    fail_because(ui, output_err, target, common::text_with_reason("書き出せません", why));
    return target_check::stop;
  }
  int a = ui.message_box(common::text_overwrite_question(target), own_caption,
                         platform::mb_iconquestion | platform::mb_yesno);
  return a == platform::id_yes ? target_check::replace : target_check::stop;
}

// The full path the container keeps: the input as the kernel reached it, so that
// a ".." after a link leads home to the link's target's parent, as it led to the
// file. Without "..", the text as given, links and all.
fs::path kept_path_of(const fs::path& input, std::error_code& ec) {
  const fs::path whole = fs::absolute(input, ec);
  if (ec) return {};
  if (std::find(whole.begin(), whole.end(), fs::path("..")) == whole.end()) return whole.lexically_normal();
  fs::path folder = fs::canonical(whole.parent_path(), ec);
  if (ec) return {};
  return folder / whole.filename();
}

// The long part of a command, under the busy box: the window goes on painting,
// and no close is taken until it ends. Its boxes show over the busy box.
command_result busy(platform::ui& ui, const std::function<command_result()>& work) {
  command_result r = command_result::ended;
  ui.run_busy(common::text_busy, [&] { r = work(); });
  return r;
}

// A stored path is put back only where it names a plain absolute path.
bool restorable(const std::string& stored) {
  if (stored.find('\0') != std::string::npos) return false;
  fs::path p(stored);
  if (!p.is_absolute() || !p.has_filename()) return false;
  for (const auto& part : p.relative_path())
    if (part == "." || part == "..") return false;
  return true;
}

// Moves the expanded `file` from the picked folder `folder` back to the path the
// container keeps, replacing nothing there; "" when it went, else why not. Its folder
// is reached through no link but root's and this user's: another user's could lead
// into a folder only we may enter.
std::string return_home(const fs::path& folder, const fs::path& file, const std::string& stored) {
  if (!restorable(stored)) return "記録されたパスは、戻す先として使えません";
  const fs::path kept(stored);
  const platform::trusted_folder home = platform::open_folder_trusting_own_links(kept.parent_path());
  if (!home.foreign_link.empty())
    return "リンク[" + home.foreign_link + "]の所有者（ユーザー番号 " + std::to_string(home.link_owner) +
           "）が root でも実行しているユーザーでもありません";
  std::error_code ec;
  int error = home.error;
  if (home.fd) {
    const platform::unique_fd from = platform::open_output_folder(folder, ec);
    if (!from)
      error = ec.value();
    else if (!platform::move_no_replace_at(from.get(), file.filename().native(), home.fd.get(),
                                           kept.filename().native(), ec))
      error = ec.value();
    else
      return {};
  }
  return error == ELOOP ? "リンクが循環しています" : common::text_reason(error);
}

}  // namespace

command_result compress_command(platform::ui& ui) {
  auto p = pick_three(ui, "All Data\0*.*\0\0"sv);
  if (!p) return command_result::ended;

  std::string why;
  std::optional<source> in = open_source(p->input, why);
  if (!in) return fail_because(ui, input_err, p->input, why);
  certificate cert{};
  if (!read_certificate(p->certificate.c_str(), cert, &why)) return fail_because(ui, cert_err, p->certificate, why);

  std::error_code ec;
  const fs::path stored = kept_path_of(p->input, ec);
  if (ec) return fail_because(ui, input_err, p->input, cannot_open(ec.value()));
  if (stored.native().size() > max_stored_path)
    return fail_because(ui, input_err, p->input,
                        "フルパスが長すぎて記録できません（" + std::to_string(stored.native().size()) +
                            " バイト、記録できるのは " + std::to_string(max_stored_path) + " バイトまで）");

  const fs::path folder = fs::absolute(p->folder, ec);
  const fs::path target = folder / (p->input.stem().native() + ".bnd");
  // Every question and every write from here on goes to the folder the door opened.
  platform::output_root_scope root(folder);
  if (const std::error_code refused = root.write_refusal()) return fail_folder(ui, p->folder, refused.value());
  target_check t = check_target(ui, target, *p, in->st);
  if (t == target_check::stop) return command_result::ended;

  const command_result r = busy(ui, [&] {
    made_only_if_written made{root};
    std::error_code made_error;
    // A missing folder is made, with those above it that are missing, only now that the file is written.
    if (!platform::make_output_folders(folder, made_error)) return fail_folder(ui, p->folder, made_error.value());
    platform::pending_file out(target, output_options(in->mode));
    if (!out.ok()) return fail_output(ui, target, out.error());
    switch (compress_to_bnd(out.fd(), in->fd.get(), cert, stored.native())) {
      case bnd_status::ok:
        break;
      case bnd_status::input_failed:
        return fail_because(ui, input_err, p->input,
                            common::text_with_reason("読めません", common::text_reason(errno)));
      case bnd_status::path_too_long:
        return fail(ui, input_err);
      default:
        return fail_output(ui, target, errno);
    }
    if (!out.commit(t == target_check::replace)) return fail_output(ui, target, out.error());
    made.written = true;
    return command_result::success;
  });
  if (r != command_result::success) return r;
  ui.message_box(done, own_caption, platform::mb_iconinformation);
  return command_result::success;
}

command_result expand_command(platform::ui& ui) {
  auto p = pick_three(ui, "Bind In Zip file\0*.bnd\0\0"sv);
  if (!p) return command_result::ended;

  std::string why;
  std::optional<source> in = open_source(p->input, why);
  if (!in) return fail_because(ui, input_err, p->input, why);
  certificate cert{};
  if (!read_certificate(p->certificate.c_str(), cert, &why)) return fail_because(ui, cert_err, p->certificate, why);

  // The certificate is checked before anything is written.
  std::unique_ptr<bnd_reader> reader;
  switch (bnd_reader::open(in->fd.get(), cert, reader, &why)) {
    case bnd_status::ok:
      break;
    case bnd_status::certificate_mismatch:
      return fail_because(ui, mismatch, p->input, why, own_caption);
    default:
      return fail_because(ui, input_err, p->input, why);
  }

  std::error_code ec;
  const fs::path folder = fs::absolute(p->folder, ec);
  const fs::path target = folder / (p->input.stem().native() + ".out");
  // Alive until the file is home again: every question and every write goes to the folder
  // the door opened, and the file is taken from there.
  platform::output_root_scope root(folder);
  if (const std::error_code refused = root.write_refusal()) return fail_folder(ui, p->folder, refused.value());
  target_check t = check_target(ui, target, *p, in->st);
  if (t == target_check::stop) return command_result::ended;

  std::string text(done);
  const command_result r = busy(ui, [&] {
    {
      made_only_if_written made{root};
      std::error_code made_error;
      // A missing folder is made, with those above it that are missing, only now that the file is written.
      if (!platform::make_output_folders(folder, made_error)) return fail_folder(ui, p->folder, made_error.value());
      platform::pending_file out(target, output_options(in->mode));
      if (!out.ok()) return fail_output(ui, target, out.error());
      switch (reader->expand_to(out.fd(), &why)) {
        case bnd_status::ok:
          break;
        case bnd_status::output_failed:
          return fail_output(ui, target, errno);
        default:
          return fail_because(ui, input_err, p->input, why);
      }
      if (!out.commit(t == target_check::replace)) return fail_output(ui, target, out.error());
      made.written = true;
    }

    // Home again, but never over a file that is there now.
    const std::string& stored = reader->stored_path();
    const std::string not_home = return_home(folder, target, stored);
    if (not_home.empty()) {
      text += "\n展開したファイルは[" + common::shown_text(stored) + "]に戻しました";
    } else {
      // The path read from the container is one line of the box, whatever it holds; so is the reason.
      text += "\n[" + common::shown_text(stored) + "]には置けなかったため、展開したファイルは[" + target.string() +
              "]にあります\n" + common::shown_text(not_home);
    }
    return command_result::success;
  });
  if (r == command_result::success) ui.message_box(text, own_caption, platform::mb_iconinformation);
  return r;
}

command_result run_wardpress_command(int id, platform::ui& ui) {
  switch (id) {
    case compress_command_id:
      return compress_command(ui);
    case expand_command_id:
      return expand_command(ui);
    default:
      return command_result::not_found;
  }
}

platform::window_spec wardpress_window_spec() {
  platform::window_spec spec;
  spec.title = "MENU";
  spec.width = 180;
  spec.height = 0;  // caption and menu bar only, as the 52-pixel window was
  spec.top_right = true;
  spec.menu = {
      {platform::menu_node::item, 0, compress_command_id, false, false, "圧縮（256bit）"},
      {platform::menu_node::item, 0, expand_command_id, false, false, "展開（256bit）"},
  };
  return spec;
}

}  // namespace wardpress
