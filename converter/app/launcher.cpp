/*
 * Finds the program that belongs to a launch command among the bytes behind the converter's own
 * image, writes it to a private folder, runs it and removes it again. A launch looks up its entry,
 * reads and checks the footer of the executable, copies the matching range to a file and waits for
 * the started program. The command id ties the entry table to the footer records, and one function
 * writes the footer layout that another reads, so the two must change together. A mark held by the
 * launch covers the written file from its creation until it has been deleted.
 */
#include "converter/app/launcher.h"

#include "common/byte_order.h"
#include "converter/toolkit/system_texts.h"
#include "platform/environment.h"
#include "platform/fd_io.h"
#include "platform/part_files.h"
#include "platform/process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace qm {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view caption = caption_plain;

// Where programs are written: only this user may read, write or enter it.
constexpr std::string_view launch_folder_name = "launch";

using platform::unique_fd;

// All of [at, at + n) or false.
bool pread_exactly(int fd, std::uint8_t* p, std::size_t n, std::uint64_t at) {
  // A short read counts as failure, so callers never work on a partly filled buffer.
  return platform::pread_full(fd, p, n, at) == n;
}

// The private folder, made if missing; refused when it is not ours alone.
std::optional<fs::path> private_folder(const fs::path& system_folder) {
  fs::path dir = system_folder / launch_folder_name;
  // A folder left from an earlier launch is fine, so EEXIST passes and the checks below decide
  // whether it can be used.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  struct stat st {};
  // lstat does not follow a symbolic link, so a link in the folder's place fails the directory
  // test even when it points to a directory. The owner must be the effective user, the one the
  // files are created as.
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return std::nullopt;
  // A folder of our own with other permission bits, such as 0755, is set back to 0700 rather than
  // refused.
  if ((st.st_mode & 0777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) return std::nullopt;
  return dir;
}

// Copies the range into a new file at `target`, marked for as long as `mark`
// holds it (a signal that ends the launch removes it); true only when every
// byte arrived.
bool write_program(const fs::path& own_file, const carried_range& range, const fs::path& target,
                   platform::part_file_mark& mark) {
  unique_fd src(::open(own_file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!src) return false;
  // The delete and the create below both go through this descriptor, so they act on the same
  // directory even if its path changes meanwhile.
  unique_fd dir(::open(target.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return false;
  const std::string name = target.filename().native();
  // A file left by a launch that never finished; the folder is ours alone.
  if (::unlinkat(dir.get(), name.c_str(), 0) != 0 && errno != ENOENT) return false;
  unique_fd dst;
  // The callback leaves the descriptor in dst, so an empty dst afterwards means that the file was
  // not created. O_EXCL accepts only a new file, which is why an old one has to be deleted first.
  mark.create(dir.get(), name, [&] {
    dst = unique_fd(::openat(dir.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
    return static_cast<bool>(dst);
  });
  if (!dst) return false;
  std::vector<std::uint8_t> buf(262144);
  std::uint64_t done = 0;
  bool ok = true;
  while (ok && done < range.size) {
    // Copies in pieces of at most 262144 bytes: a range of 600000 takes 262144, 262144 and then
    // 75712. The minimum is taken in 64 bits, before the cast to size_t.
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), range.size - done));
    ok = pread_exactly(src.get(), buf.data(), n, range.offset + done) && platform::write_all(dst.get(), buf.data(), n);
    done += n;
  }
  // The umask applies to the mode given to openat and could take away the execute bit; fchmod sets
  // 0700 regardless of it.
  ok = ok && ::fchmod(dst.get(), 0700) == 0;
  // close stands first so that it runs even after a failed copy, and its own error makes the
  // result false. The file must be closed before the launch, since Linux refuses to execute a file
  // that is open for writing.
  ok = dst.close() && ok;
  if (!ok) {
    ::unlinkat(dir.get(), name.c_str(), 0);
    // Cleared only after the delete, so a signal between the two still finds the file marked.
    mark.clear();
  }
  return ok;
}

}  // namespace

// The table is built on the first call and lives until the program ends, so references and
// pointers into it stay valid. Two entries share the file name "wvxb.dll"; only the command id
// tells entries apart.
const std::array<launcher_entry, 9>& launcher_entries() {
  static const std::array<launcher_entry, 9> entries = {{
      {40059, "..1", "", platform::mb_ok},
      {40158, "qmprocess.dll",
       "Quillmarch内部から｢ヴェスプラ｣を実行します\nセーブデータにはオリジナルとの互換性はありません。\nオリジナルより"
       "多機能･軽快動作が可能です\nセーブデータは、｢vespra."
       "asd｣というファイルを一つ保存しておくだけで100個分のセーブデータ+全設定を残せます",
       platform::mb_ok},
      {40188, "frnproc.dll",
       "Quillmarch内部から｢雪のとける頃に｣を実行します\nセーブデータはオリジナルとの完全互換性を保持しています。\nオリ"
       "ジナルより高速起動･軽快動作が可能です\nセーブデータは、｢brae."
       "asd｣というファイルを一つ保存しておくだけで全てのセーブデータを残せます。",
       platform::mb_ok},
      {40241, "kdwproc.dll",
       "Quillmarch内部から｢Vagrants｣を実行します\nセーブデータはオリジナルとの完全互換性を保持しています。\nオリジナル"
       "より高速起動･軽快動作が可能です\nセーブデータは、｢kd."
       "asd｣というファイルを一つ保存しておくだけで全てのセーブデータを残せます。",
       platform::mb_ok},
      {199, "qmpbch01.dll",
       "Quillmarch内部ゲーム実行機能用にベンチマークを実行します。\nこのベンチマークではビデオ機能を最重視します。",
       platform::mb_iconinformation},
      {203, "wardpak.dll",
       "対象ファイルに対して圧縮と暗号化を行ないます。 "
       "当ツール専用フォーマットの圧縮証明書を使用し、パスワードに比べて非常に高いセキュリティを提供します。\n暗号強度"
       "は256^256です。 安全性の面から証明書紛失時の救済機構は考慮しておりませんのでご注意ください。",
       platform::mb_ok},
      {0, "wvxb.dll",
       "大量のオブジェクトを描画し、PCの総合性能をチェックします。\n全ベンチマーク中、最高の負荷がかかります。",
       platform::mb_ok},
      {222, "wvxb.dll",
       "Quillmarch内部から｢風の継承者｣を実行します\nセーブデータはオリジナルとの完全互換性を保持しています。\nオリジナ"
       "ルより高速起動･軽快動作が可能です\nセーブデータは、｢corv."
       "asd｣というファイルを一つ保存しておくだけで全てのセーブデータを残せます。",
       platform::mb_ok},
      {40251, "wisp.dll",
       "Quillmarch内部から｢まじかる☆ている｣を実行します\nセーブデータはオリジナルとの完全互換性を保持しています。\nオリ"
       "ジナルとほぼ同等の動作です\nセーブデータは、｢wisp."
       "asd｣というファイルを一つ保存しておくだけで全てのセーブデータを残せます。",
       platform::mb_ok},
  }};
  return entries;
}

// Gives a pointer into the static table, which the caller must not free, or null for an id without
// an entry.
const launcher_entry* find_launcher_entry(int command_id) {
  for (const auto& e : launcher_entries())
    if (e.command_id == command_id) return &e;
  return nullptr;
}

// A record takes 4 + 8 + 8 = 20 bytes and so does the trailer of count, image size and magic, so
// nine ranges give 9 * 20 + 20 = 200 bytes. The ranges are written as given; the checks are made
// on reading.
std::vector<std::uint8_t> encode_carried_footer(std::uint64_t image_size, std::span<const carried_range> ranges) {
  std::vector<std::uint8_t> v;
  for (const auto& r : ranges) {
    common::append_le32(v, static_cast<std::uint32_t>(r.command_id));
    common::append_le64(v, r.offset);
    common::append_le64(v, r.size);
  }
  common::append_le32(v, static_cast<std::uint32_t>(ranges.size()));
  common::append_le64(v, image_size);
  v.insert(v.end(), carried_footer_magic.begin(), carried_footer_magic.end());
  return v;
}

std::optional<carried_layout> read_carried_layout(const fs::path& file) {
  unique_fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const auto file_size = static_cast<std::uint64_t>(st.st_size);
  // Checked first because the trailer's position is found by subtraction, which would wrap around
  // for a shorter file.
  if (file_size < carried_trailer_size) return std::nullopt;
  std::array<std::uint8_t, carried_trailer_size> trailer{};
  if (!pread_exactly(fd.get(), trailer.data(), trailer.size(), file_size - trailer.size())) return std::nullopt;
  // In the trailer the count is at byte 0, the image size at 4 and the magic at 12.
  if (std::memcmp(trailer.data() + 12, carried_footer_magic.data(), carried_footer_magic.size()) != 0)
    return std::nullopt;
  const std::uint32_t count = common::read_le32(trailer.data());
  // Bounds the count before it decides how much memory the records take.
  if (count > max_carried_programs) return std::nullopt;
  const std::uint64_t footer_size = carried_trailer_size + std::uint64_t{count} * carried_record_size;
  if (footer_size > file_size) return std::nullopt;
  // The records start where the carried data ends, so this is both the limit for the ranges and
  // the place to read the records from.
  const std::uint64_t data_end = file_size - footer_size;
  carried_layout layout;
  layout.image_size = common::read_le64(trailer.data() + 4);
  if (layout.image_size > data_end) return std::nullopt;
  std::vector<std::uint8_t> records(count * carried_record_size);
  if (!records.empty() && !pread_exactly(fd.get(), records.data(), records.size(), data_end)) return std::nullopt;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* p = records.data() + i * carried_record_size;
    carried_range r{static_cast<int>(common::read_le32(p)), common::read_le64(p + 4), common::read_le64(p + 12)};
    // The offset is compared with data_end first, so the subtraction cannot wrap, and offset +
    // size, which could overflow, is never formed. With data_end 1000 and offset 900, a size of
    // 100 passes and 101 is refused. One bad record rejects the whole layout.
    if (r.offset < layout.image_size || r.offset > data_end || r.size > data_end - r.offset) return std::nullopt;
    layout.ranges.push_back(r);
  }
  return layout;
}

// The result is 0 on every path, so a caller learns of a failure only through the message box. An
// unknown id returns without one.
int launch_carried_program(platform::ui& ui, int command_id, const fs::path& own_file, const fs::path& system_folder) {
  const launcher_entry* entry = find_launcher_entry(command_id);
  if (!entry) return 0;
  auto process_error = [&ui] {
    ui.message_box("ProcessError", caption, platform::mb_ok);
    return 0;
  };
  std::optional<carried_range> range;
  if (auto layout = read_carried_layout(own_file)) {
    // The loop does not stop at a match, so if two records have the same id, the later one counts.
    for (const auto& r : layout->ranges)
      if (r.command_id == command_id) range = r;
  }
  // Programs that are not carried will not start, as a missing file would not.
  if (!range || range->size == 0) return process_error();
  auto dir = private_folder(system_folder);
  if (!dir) return process_error();
  const fs::path target = *dir / entry->file_name;
  // The written program is ours for the launch alone: gone with it, however it ends.
  platform::part_file_mark mark;
  if (!write_program(own_file, *range, target, mark)) return process_error();
  // Waits for the program to end, because its file is deleted on the next line.
  auto status = platform::spawn_and_wait(target);
  ::unlink(target.c_str());
  // Done before the status is looked at, so a failed run leaves neither the file nor its mark
  // behind.
  mark.clear();
  // A program that could not start, failed or was killed: the user would
  // otherwise see the description box and then nothing.
  if (status != 0) return process_error();
  return 0;
}

int launch_carried_program(platform::ui& ui, int command_id) {
  return launch_carried_program(ui, command_id, platform::own_executable(), platform::system_folder());
}

}  // namespace qm
