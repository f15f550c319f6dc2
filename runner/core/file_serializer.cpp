/*
 * Finds, reads and writes files by their CP932 names, below a base folder and a save folder that
 * must be set before use. Game files come from an ordered list of sources, each a pack (an index
 * plus a data file kept open) or a plain folder. find() turns a name and an area into an open
 * file, an offset and a size, and load_file_data() reads that range and decodes it if it came from
 * a pack. Inner steps throw on failure; the public calls that load, save or add a source catch
 * that, log it and return false.
 */
#include "runner/core/file_serializer.h"

#include "platform/files.h"
#include "platform/output_root.h"
#include "platform/pending_file.h"
#include "platform/text.h"
#include "runner/core/log.h"
#include "runner/core/pack_format.h"
#include "runner/core/text_walk.h"
#include "runner/core/tumult_exception.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace vespra {
namespace {

// A saved file is complete on disk before it replaces the old one, and
// nameless while written where the folder allows; its mode is 0666 less the
// umask, as every file the programs write.
constexpr platform::pending_file_options saved_file_options{.sync = true, .unnamed = true};

[[noreturn]] void fail(error_code code) { throw tumult_exception(code); }

// Compares byte by byte after folding, so names of different byte length never match.
bool ascii_equal_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold_lower(static_cast<unsigned char>(a[i])) != fold_lower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The error_code overload turns a failed status call into "no" instead of an exception.
bool is_plain_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// Splits a game name at "\" and "/" outside trail bytes.
std::vector<std::string_view> split_components(std::string_view name) {
  std::vector<std::string_view> parts;
  std::size_t begin = 0, i = 0;
  while (i < name.size()) {
    if (name[i] == '\\' || name[i] == '/') {
      parts.push_back(name.substr(begin, i - begin));
      begin = ++i;
      continue;
    }
    // A pair is stepped over whole because the second byte of a CP932 character can be 0x5C: the
    // one in "表" (0x95 0x5C) is not a separator.
    i += starts_pair(name, i) ? 2 : 1;
  }
  // The rest is added even when empty, so a name ending in a separator yields a last empty part,
  // which the path lookup skips.
  parts.push_back(name.substr(begin));
  return parts;
}

// Decimal digits up to the terminator, refused beyond 10 digits or INT32_MAX.
std::int32_t read_index_number(std::string_view bytes, std::size_t& pos, char terminator) {
  std::int64_t value = 0;
  int digits = 0;
  while (true) {
    if (pos >= bytes.size()) fail(error_bad_format);
    char c = bytes[pos++];
    if (c == terminator) break;
    if (c < '0' || c > '9' || ++digits > pack_number_max_digits) fail(error_bad_format);
    value = value * 10 + (c - '0');
    // Checked after each digit, so the 64-bit value cannot overflow. For "123*" it runs 1, 12,
    // 123, and pos ends just past the "*".
    if (value > INT32_MAX) fail(error_bad_format);
  }
  return static_cast<std::int32_t>(value);
}

struct parsed_entry {
  std::string_view name;  // inside the index bytes
  pack_index_entry entry;
};

struct parsed_index {
  shared_string data_file_name;
  std::vector<parsed_entry> entries;  // in index order
};

// After the two header bytes, "d.bin#a.txt$0*5+#b.txt$5*7+" gives the data file d.bin, a.txt at
// offset 0 with 5 bytes and b.txt at offset 5 with 7. The entry names stay views into bytes, so
// the caller must keep the decoded index alive while it uses them.
parsed_index parse_pack_index(std::string_view bytes) {
  if (bytes.size() < 2 || static_cast<std::uint8_t>(bytes[0]) != pack_header[0] ||
      static_cast<std::uint8_t>(bytes[1]) != pack_header[1])
    fail(error_bad_format);
  parsed_index r;
  std::size_t pos = 2;
  // "#" and "$" lie below 0x40, where CP932 trail bytes begin, so a plain byte search cannot stop
  // inside a character.
  std::size_t hash = bytes.find('#', pos);
  if (hash == std::string_view::npos) fail(error_bad_format);
  r.data_file_name = shared_string(bytes.substr(pos, hash - pos));
  pos = hash + 1;
  while (true) {
    std::size_t dollar = bytes.find('$', pos);
    if (dollar == std::string_view::npos) fail(error_bad_format);
    std::string_view name = bytes.substr(pos, dollar - pos);
    pos = dollar + 1;
    pack_index_entry e;
    e.offset = read_index_number(bytes, pos, '*');
    e.size = read_index_number(bytes, pos, '+');
    r.entries.push_back({name, e});
    // Anything but a "#" after the "+" ends the list, and the bytes behind it are ignored.
    if (pos >= bytes.size() || bytes[pos] != '#') break;
    ++pos;
  }
  return r;
}

// True for a leading separator and for a drive form such as "C:".
bool is_absolute_game_name(std::string_view name) {
  return !name.empty() && (name[0] == '\\' || name[0] == '/' || (name.size() >= 2 && name[1] == ':'));
}

// Makes the key under which pack entries are stored and looked up; both sides must use it or names
// would not meet. "./BG/A.png" becomes "bg/a.png".
std::string pack_key_of(std::string_view name) {
  if (name.size() > 1 && name[0] == '.' && name[1] == '/') name.remove_prefix(2);
  std::string key(name);
  for (std::size_t i = 0; i < key.size(); ++i) {
    // The trail byte is left alone because it can look like a letter: "ア" is 0x83 0x41, and
    // folding the 0x41 would make it another character.
    if (starts_pair(key, i))
      ++i;
    else
      key[i] = static_cast<char>(fold_lower(static_cast<unsigned char>(key[i])));
  }
  return key;
}

}  // namespace

shared_string normalize_pack_key(std::string_view name) { return shared_string(pack_key_of(name)); }

shared_string to_backslash(std::string_view name) {
  std::string r(name);
  for (std::size_t i = 0; i < r.size(); ++i) {
    if (starts_pair(r, i))
      ++i;
    else if (r[i] == '/')
      r[i] = '\\';
  }
  return shared_string(std::move(r));
}

namespace {

// How a name's components are looked up: whether an entry of that name is there
// (a link counts, unfollowed), and the entries of a folder.
struct folder_lookup {
  bool (*there)(const fs::path& entry);
  std::vector<fs::path> (*entries)(const fs::path& folder);
};

// Walks the name one component at a time from folder. A path comes back even when nothing is
// there, since a component without a match keeps its own spelling; that is how a new file gets its
// path. Only a refused name gives nullopt.
std::optional<fs::path> resolve_with(const fs::path& folder, std::string_view cp932_name, const folder_lookup& look) {
  // No game names a file with a control character (no CP932 character holds one):
  // such a name is refused, as a NUL always was.
  if (std::any_of(cp932_name.begin(), cp932_name.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
    return std::nullopt;
  fs::path current = folder;
  for (std::string_view part : split_components(cp932_name)) {
    // Leading, doubled and trailing separators give empty parts, so a name that starts with a
    // separator is still looked up below the folder.
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::nullopt;  // a game name never leaves its folder
    std::string native = platform::cp932_to_utf8(part);
    fs::path next = current / native;
    // The exact spelling wins; only when it is absent is the folder listed for a name that differs
    // in ASCII case. With data/bg.png on disk, "DATA\BG.PNG" first takes data, then lists that
    // folder and takes bg.png.
    if (!look.there(next)) {
      for (const fs::path& entry : look.entries(current)) {
        if (ascii_equal_nocase(entry.filename().native(), native)) {
          next = entry;
          break;
        }
      }
    }
    current = std::move(next);
  }
  return current;
}

const folder_lookup by_name{
    [](const fs::path& entry) {
      std::error_code ec;
      // symlink_status does not follow the link, so a dangling one still counts as the exact
      // match.
      return fs::exists(fs::symlink_status(entry, ec));
    },
    [](const fs::path& folder) {
      std::vector<fs::path> found;
      std::error_code ec;
      // An error ends the listing, and the entries found so far are still used.
      for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) found.push_back(it->path());
      return found;
    },
};

// The same lookup for the save folder, made through the platform's output calls; a folder that
// cannot be listed counts as empty.
const folder_lookup through_the_door{
    [](const fs::path& entry) {
      struct stat st {};
      std::error_code ec;
      return platform::output_entry_status(entry, st, ec);
    },
    [](const fs::path& folder) { return platform::list_output_folder(folder).value_or(std::vector<fs::path>{}); },
};

}  // namespace

std::optional<fs::path> resolve_game_path(const fs::path& folder, std::string_view cp932_name) {
  return resolve_with(folder, cp932_name, by_name);
}

std::optional<fs::path> resolve_save_path(const fs::path& folder, std::string_view cp932_name) {
  return resolve_with(folder, cp932_name, through_the_door);
}

file_serializer& file_serializer::instance() {
  static file_serializer the_serializer;
  return the_serializer;
}

// The log is built first, so it outlives the serializer.
file_serializer::file_serializer() { log::instance(); }

file_serializer::~file_serializer() = default;

void file_serializer::clear() {
  base_dir.clear();
  save_dir.clear();
  source_info_ = {};
  sources_.clear();
}

std::unique_ptr<file_serializer::source> file_serializer::read_pack(const shared_string& path, shared_string& info) {
  auto src = std::make_unique<source>();
  src->path = path;
  file_data index;
  if (!load_file_data(index, path, area_base)) fail(error_io);
  const std::uint32_t index_size = index.size();
  // The index was loaded as a plain file, which load_file_data does not decode, so it is decoded
  // here.
  index.xor_bytes(pack_key_byte);
  parsed_index parsed = parse_pack_index(index.view());

  std::string_view data_name = parsed.data_file_name.view();
  // The data file must be named relative to the base folder.
  if (data_name.empty() || is_absolute_game_name(data_name)) fail(error_bad_format);
  std::optional<fs::path> data_path = resolve_game_path(base_dir, data_name);
  if (!data_path) fail(error_bad_format);
  if (!is_plain_file(*data_path)) fail(error_io);
  src->data_file.reset(std::fopen(data_path->c_str(), "rb"));
  if (!src->data_file) fail(error_io);
  if (fseeko(src->data_file.get(), 0, SEEK_END) != 0) fail(error_io);
  const std::int64_t data_size = ftello(src->data_file.get());
  if (data_size < 0 || fseeko(src->data_file.get(), 0, SEEK_SET) != 0) fail(error_io);
  src->data_file_name = parsed.data_file_name;

  src->entries.reserve(parsed.entries.size());
  for (const parsed_entry& p : parsed.entries) {
    // Two 32-bit values are added in 64 bits, so the sum cannot overflow. With 100 bytes of data,
    // offset 90 and size 10 fit, while size 11 is skipped and the rest of the pack stays usable.
    if (std::int64_t{p.entry.offset} + p.entry.size > data_size) {
      log_warning("warning : file serializer::add pack index - entry past data file(%s)\n",
                  shared_string(p.name).c_str());
      continue;
    }
    // The key is an own copy, needed because the index bytes go away when this function returns.
    src->entries.emplace(pack_key_of(p.name), p.entry);  // the first of two keeps its place
  }
  info = format_string("%s,%d,%s,%lld", quote_text(path).c_str(), static_cast<int>(index_size),
                       quote_text(parsed.data_file_name).c_str(), static_cast<long long>(data_size));
  return src;
}

bool file_serializer::add_pack_index(const shared_string& path) {
  if (path.empty()) return false;
  try {
    std::unique_ptr<source> src;
    shared_string info;
    const std::uint32_t last = path.length() - 1;
    // A trailing backslash marks a plain folder, unless it is the second byte of a character. Such
    // a source has no data file, which is how find() tells the two kinds apart.
    if (path[last] == '\\' && !is_trail_byte(path, last)) {
      src = std::make_unique<source>();
      src->path = path;
      info = format_string("%s,%d", quote_text(path).c_str(), -1);
    } else {
      src = read_pack(path, info);
    }
    // Reached only once the pack was read in full, so a failed one leaves the list as it was.
    sources_.push_back(std::move(src));
    if (!info.empty()) {
      if (!source_info_.empty()) source_info_.append_char(',');
      source_info_.append(info);
    }
    return true;
  } catch (const std::exception& e) {
    log_error("exception : file serializer::add pack index - %s\n", exception_text(e));
    return false;
  }
}

void file_serializer::add_game_sources() {
  bool added = add_pack_index("Lump.cpn");
  for (int n = 2;; ++n) {
    shared_string name = format_string("Lump%d.cpn", n);
    // The numbering ends at the first gap: with Lump2.cpn and Lump4.cpn present, Lump4.cpn is not
    // tried. A pack that exists but cannot be added does not end it.
    if (!exists(name, area_base)) break;
    // The call stands left of the "||" so that it runs even when an earlier pack was added.
    added = add_pack_index(name) || added;
  }
  // The folders are used only when no pack could be added.
  if (!added) {
    add_pack_index("unpack\\");
    add_pack_index("unpack2\\");
  }
}

std::optional<fs::path> file_serializer::find_plain(const fs::path& folder, std::string_view name) const {
  std::optional<fs::path> p = resolve_game_path(folder, name);
  if (p && is_plain_file(*p)) return p;
  return std::nullopt;
}

// Without out this only tells whether the name is there; with out it also opens the file. False
// means not found, while a file that is found but cannot be opened throws. In the game area the
// first source that has the name wins, so the order of adding decides.
bool file_serializer::find(const shared_string& name, int area, found_file* out) const {
  if (area == area_save) return find_saved(name, out);
  std::optional<fs::path> plain;
  if (area == area_game) {
    for (const auto& src : sources_) {
      if (src->data_file) {
        auto it = src->entries.find(pack_key_of(name));
        if (it == src->entries.end()) continue;
        if (out) {
          // Borrowed from the source, so it must not be used after clear() drops the sources.
          out->file = src->data_file.get();
          out->offset = it->second.offset;
          out->size = static_cast<std::uint32_t>(it->second.size);
          out->packed = true;
        }
        return true;
      }
      // The source path ends in a backslash, so "unpack\" and "a.png" simply join to
      // "unpack\a.png", looked up below the base folder.
      plain = find_plain(base_dir, src->path.concat(name).view());
      if (plain) break;
    }
  } else {
    // Any area other than game and save means the base folder itself, without the sources.
    plain = find_plain(base_dir, name);
  }
  if (!plain) return false;
  if (!out) return true;
  out->owned.reset(std::fopen(plain->c_str(), "rb"));
  return take_opened(out);
}

bool file_serializer::find_saved(const shared_string& name, found_file* out) const {
  // Through the save folder as it was opened at the start, never through a link.
  const std::optional<fs::path> path = resolve_save_path(save_dir, name.view());
  if (!path) return false;
  struct stat st {};
  std::error_code ec;
  if (!platform::output_entry_status(*path, st, ec) || !S_ISREG(st.st_mode)) return false;
  if (!out) return true;
  platform::unique_fd fd = platform::open_output_for_reading(*path, ec);
  if (!fd) fail(error_io);
  out->owned.reset(::fdopen(fd.get(), "rb"));
  // After a successful fdopen the stream owns the descriptor, so fd must let go or it would be
  // closed twice. If fdopen failed, fd still closes it and take_opened throws.
  if (out->owned) fd.release();
  return take_opened(out);
}

bool file_serializer::take_opened(found_file* out) {
  if (!out->owned) fail(error_io);
  // The size of the file opened, whatever the name holds by now.
  struct stat st {};
  // Only a regular file of at most INT32_MAX bytes is accepted, so the size fits the 32-bit field.
  if (::fstat(fileno(out->owned.get()), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > INT32_MAX) fail(error_io);
  out->file = out->owned.get();
  out->size = static_cast<std::uint32_t>(st.st_size);
  return true;
}

// find() can throw even when it opens nothing; that counts as not there.
bool file_serializer::exists(const shared_string& name, int area) const {
  if (name.empty()) return false;
  try {
    return find(name, area, nullptr);
  } catch (const std::exception&) {
    return false;
  }
}

bool file_serializer::load_file_data(file_data& target, const shared_string& name, int area, std::uint32_t max_size) {
  if (name.empty()) return false;
  try {
    found_file f;
    if (!find(name, area, &f)) fail(error_io);
    // Checked before reading, so an oversized file costs no memory.
    if (f.size > max_size) {
      log_error(
          "error : file serializer::load file data - %s is %u bytes, more than such a file can be (%u); it is "
          "not read\n",
          name.c_str(), static_cast<unsigned>(f.size), static_cast<unsigned>(max_size));
      return false;
    }
    if (f.size > 0) {
      if (!target.load_segment(f.file, f.offset, f.size)) fail(error_io);
      // Entries are decoded only when they came from a pack; files from folders are taken as they
      // are.
      if (f.packed) target.xor_bytes(pack_key_byte);
    }
    target.name = name;
    return true;
  } catch (const std::exception& e) {
    log_error("exception : file serializer::load file data - %s\n", exception_text(e));
    return false;
  }
}

bool file_serializer::save_file_data(const file_data& source, const shared_string& name, int area, int* error) {
  // Cleared first, so a save refused before any write leaves 0, the value for no known reason.
  if (error) *error = 0;
  if (area == area_game || name.empty()) return false;
  try {
    // The target need not exist yet; if it does under another ASCII case, that file is the one
    // replaced.
    std::optional<fs::path> target =
        area == area_save ? resolve_save_path(save_dir, name.view()) : resolve_game_path(base_dir, name.view());
    const std::string_view bytes = source.view();
    if (!target || !platform::write_file_replacing(*target, bytes.data(), bytes.size(), saved_file_options, error))
      fail(error_io);
    return true;
  } catch (const std::exception& e) {
    log_error("exception : file serializer::save file data - %s\n", exception_text(e));
    return false;
  }
}

}  // namespace vespra
