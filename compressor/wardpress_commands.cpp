#include "compressor/wardpress_commands.h"

#include "common/shared_texts.h"
#include "compressor/bnd_container.h"
#include "platform/fd_io.h"
#include "platform/files.h"
#include "platform/output_root.h"
#include "platform/pending_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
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

// The boxes keep their few words; standard error says why, and where in `file`.
command_result fail_because(platform::ui& ui, std::string_view text, const fs::path& file, std::string_view why,
                            std::string_view caption = err_caption) {
  std::string line = "wardpress: " + file.string() + ": " + std::string(why) + "\n";
  platform::write_all(STDERR_FILENO, line.data(), line.size());
  return fail(ui, text, caption);
}

// A regular file opened for reading; empty when it is not one (a pipe never blocks).
platform::unique_fd open_regular(const fs::path& p) {
  std::error_code ec;
  return platform::open_regular_for_reading(p, ec);
}

// The output's box, with the system's reason in words when there is one.
command_result fail_output(platform::ui& ui, int error) {
  std::string text(output_err);
  if (error != 0) text += "\n" + common::text_reason(error);
  return fail(ui, text);
}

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

// The output must not be the input or the certificate, nor a folder; an
// existing file is replaced only when the user says so.
target_check check_target(platform::ui& ui, const fs::path& target, const picks& p) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(target, ec))) return target_check::go;
  if (platform::same_file(target, p.input) || platform::same_file(target, p.certificate) ||
      !platform::file_exists(target)) {
    fail(ui, output_err);
    return target_check::stop;
  }
  int a = ui.message_box(common::text_overwrite_question(target), own_caption,
                         platform::mb_iconquestion | platform::mb_yesno);
  return a == platform::id_yes ? target_check::replace : target_check::stop;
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

}  // namespace

command_result compress_command(platform::ui& ui) {
  auto p = pick_three(ui, "All Data\0*.*\0\0"sv);
  if (!p) return command_result::ended;

  platform::unique_fd in = open_regular(p->input);
  if (!in) return fail(ui, input_err);
  certificate cert{};
  if (!read_certificate(p->certificate.c_str(), cert)) return fail(ui, cert_err);

  std::error_code ec;
  fs::path stored = fs::absolute(p->input, ec).lexically_normal();
  if (ec || stored.native().size() > max_stored_path) return fail(ui, input_err);

  fs::path target = fs::absolute(p->folder, ec) / (p->input.stem().native() + ".bnd");
  target_check t = check_target(ui, target, *p);
  if (t == target_check::stop) return command_result::ended;

  const platform::output_root_scope root(fs::absolute(p->folder, ec), platform::missing_root::leave);
  platform::pending_file out(target, {.sync = true});
  if (!out.ok()) return fail_output(ui, out.error());
  switch (compress_to_bnd(out.fd(), in.get(), cert, stored.native())) {
    case bnd_status::ok:
      break;
    case bnd_status::input_failed:
    case bnd_status::path_too_long:
      return fail(ui, input_err);
    default:
      return fail_output(ui, errno);
  }
  if (!out.commit(t == target_check::replace)) return fail_output(ui, out.error());
  ui.message_box(done, own_caption, platform::mb_iconinformation);
  return command_result::success;
}

command_result expand_command(platform::ui& ui) {
  auto p = pick_three(ui, "Bind In Zip file\0*.bnd\0\0"sv);
  if (!p) return command_result::ended;

  platform::unique_fd in = open_regular(p->input);
  if (!in) return fail(ui, input_err);
  certificate cert{};
  if (!read_certificate(p->certificate.c_str(), cert)) return fail(ui, cert_err);

  // The certificate is checked before anything is written.
  std::unique_ptr<bnd_reader> reader;
  std::string why;
  switch (bnd_reader::open(in.get(), cert, reader, &why)) {
    case bnd_status::ok:
      break;
    case bnd_status::certificate_mismatch:
      return fail_because(ui, mismatch, p->input, why, own_caption);
    default:
      return fail_because(ui, input_err, p->input, why);
  }

  std::error_code ec;
  fs::path target = fs::absolute(p->folder, ec) / (p->input.stem().native() + ".out");
  target_check t = check_target(ui, target, *p);
  if (t == target_check::stop) return command_result::ended;

  // Alive until the file is home again: it is taken from the folder that was picked.
  const platform::output_root_scope root(fs::absolute(p->folder, ec), platform::missing_root::leave);
  {
    platform::pending_file out(target, {.sync = true});
    if (!out.ok()) return fail_output(ui, out.error());
    switch (reader->expand_to(out.fd(), &why)) {
      case bnd_status::ok:
        break;
      case bnd_status::output_failed:
        return fail_output(ui, errno);
      default:
        return fail_because(ui, input_err, p->input, why);
    }
    if (!out.commit(t == target_check::replace)) return fail_output(ui, out.error());
  }

  // Home again, but never over a file that is there now.
  const std::string& stored = reader->stored_path();
  if (restorable(stored) && platform::move_no_replace(target, stored, ec)) {
    std::string text(done);
    text += "\n展開したファイルは[" + stored + "]に戻しました";
    ui.message_box(text, own_caption, platform::mb_iconinformation);
  } else {
    std::string text(done);
    text += "\n[" + stored + "]には置けなかったため、展開したファイルは[" + target.string() + "]にあります";
    ui.message_box(text, own_caption, platform::mb_iconinformation);
  }
  return command_result::success;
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
