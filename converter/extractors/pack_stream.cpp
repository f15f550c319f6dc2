// The pack layer: the stream over an archive's bytes, the sink and its refills
// through the member's filter, the stored and LZSS decoders, and the member
// writer that fills members ahead and names them in member order.
#include "converter/extractors/pack_stream.h"

#include "converter/toolkit/log_line.h"
#include "converter/toolkit/lzss.h"
#include "converter/toolkit/paths.h"
#include "converter/toolkit/system_texts.h"
#include "platform/fd_io.h"
#include "platform/files.h"
#include "platform/text.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace qm {

// ---- Stream -------------------------------------------------------------------------

std::size_t read_pack_bytes_at(const pack_stream& stream, std::uint64_t at, std::uint8_t* to, std::size_t n) {
  // A file is read, never touched through its mapping: copying from the page cache costs
  // far less than fresh mapping pages, and a file cut short since it was opened comes up
  // short here instead of faulting. Bytes in memory are copied.
  if (stream.source_fd >= 0) return platform::pread_full(stream.source_fd, to, n, at);
  if (at >= stream.data.size()) return 0;
  n = static_cast<std::size_t>(std::min<std::uint64_t>(n, stream.data.size() - at));
  if (n != 0) std::memcpy(to, stream.data.data() + at, n);
  return n;
}

namespace {

// Member data [stream.position, + n) into `to`: the count there was.
std::size_t fetch_pack_bytes(const pack_stream& stream, std::uint8_t* to, std::size_t n) {
  return read_pack_bytes_at(stream, stream.position, to, n);
}

}  // namespace

pack_status open_pack_stream(std::span<const std::uint8_t> bytes, pack_stream& stream, pack_probe probe) {
  stream.data = bytes;
  stream.file_size = bytes.size();
  stream.source_fd = -1;
  stream.position = 0;
  stream.layout = {};
  stream.key = 0;
  stream.data_base = 0;
  return probe(bytes, stream);
}

pack_status open_pack_stream(const std::filesystem::path& archive, pack_stream& stream, pack_probe probe) {
  std::error_code ec;
  stream.source = platform::open_regular_for_reading(archive, ec);
  if (!stream.source) return pack_io_error;
  struct stat st {};
  if (::fstat(stream.source.get(), &st) != 0) return pack_io_error;
  // The mapping serves the probe alone, at once: the index is then read out of it.
  stream.file = file_bytes::of_descriptor(stream.source.get(), static_cast<std::uint64_t>(st.st_size));
  const pack_status s = open_pack_stream(stream.file->bytes(), stream, probe);
  if (s != pack_ok) return s;
  const pack_layout& l = stream.layout;
  const std::uint64_t index_end = std::min<std::uint64_t>(l.first + l.count * l.step, stream.file->size());
  stream.head.assign(stream.file->bytes().begin(),
                     stream.file->bytes().begin() + static_cast<std::ptrdiff_t>(index_end));
  stream.file_size = stream.file->size();
  stream.file.reset();
  stream.data = stream.head;
  stream.source_fd = stream.source.get();
  return s;
}

bool seek_pack_stream(pack_stream& stream, std::uint64_t position) {
  if (position > stream.size()) return false;
  stream.position = position;
  return true;
}

std::size_t read_pack_stream(pack_stream& stream, std::span<std::uint8_t> buffer) {
  const std::size_t want =
      static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), stream.size() - stream.position));
  const std::size_t n = want == 0 ? 0 : read_pack_bytes_at(stream, stream.position, buffer.data(), want);
  stream.position += n;
  return n;
}

void close_pack_stream(pack_stream& stream) {
  stream.data = {};
  stream.head.clear();
  stream.file_size = 0;
  stream.file.reset();
  stream.source.reset();
  stream.source_fd = -1;
  stream.position = 0;
}

pack_stream view_of(const pack_stream& stream) {
  pack_stream view;
  view.source_fd = stream.source_fd;
  view.data = stream.data;
  view.file_size = stream.file_size;
  view.position = stream.position;
  view.layout = stream.layout;
  view.key = stream.key;
  view.data_base = stream.data_base;
  return view;
}

// ---- Sink ---------------------------------------------------------------------------

pack_status open_pack_sink(const std::filesystem::path& target, pack_sink& sink) {
  free_pack_sink(sink);
  make_member_folders(target);
  sink.file.emplace(target, platform::pending_file_options{.unnamed = true});
  if (!sink.file->ok()) {
    sink.error = sink.file->error();
    sink.file.reset();
    return pack_io_error;
  }
  return pack_ok;
}

void open_pack_sink(std::vector<std::uint8_t>& memory, pack_sink& sink) {
  free_pack_sink(sink);
  sink.memory = &memory;
}

pack_status write_pack_sink(pack_sink& sink, std::span<const std::uint8_t> bytes) {
  if (sink.write_failed) return pack_io_error;
  if (bytes.empty()) return pack_ok;
  if (sink.memory) {
    sink.memory->insert(sink.memory->end(), bytes.begin(), bytes.end());
  } else if (!sink.file || !platform::write_all(sink.file->fd(), bytes.data(), bytes.size())) {
    sink.write_failed = true;
    sink.error = sink.file ? errno : EBADF;
    return pack_io_error;
  }
  sink.written += bytes.size();
  return pack_ok;
}

void reset_lz_state(pack_sink& sink, std::uint64_t stored_size) {
  sink.fill = 0;
  sink.read_index = 0;
  sink.to_read = stored_size;
  sink.window.clear();
}

bool read_pack_input_byte(pack_stream& stream, pack_sink& sink, std::uint8_t& byte) {
  if (sink.read_index == sink.fill) {
    // A refill that reads nothing ends the member: never stale bytes.
    if (sink.to_read == 0 || sink.write_failed) return false;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(sink.to_read, pack_refill_bytes));
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(n, stream.size() - stream.position));
    if (want == 0) return false;
    if (sink.input.size() < want) sink.input.resize(want);
    const std::size_t got = fetch_pack_bytes(stream, sink.input.data(), want);
    if (got == 0) return false;
    const std::span<std::uint8_t> block(sink.input.data(), got);
    if (sink.filter) stream.key = sink.filter(sink.data_mode, stream.layout.cipher, block, block, stream.key);
    stream.position += got;
    sink.to_read -= got;
    sink.fill = got;
    sink.read_index = 0;
  }
  byte = sink.input[sink.read_index++];
  return true;
}

void put_sink_byte(pack_sink& sink, std::uint8_t byte) {
  sink.window.push_back(byte);
  if (sink.window.size() >= pack_output_block) flush_pack_sink(sink);
}

pack_status flush_pack_sink(pack_sink& sink) {
  const pack_status s = write_pack_sink(sink, sink.window);
  sink.window.clear();
  return s;
}

pack_status commit_pack_sink(pack_sink& sink) {
  if (flush_pack_sink(sink) != pack_ok) {
    const int error = sink.error;
    free_pack_sink(sink);
    sink.error = error;
    return pack_io_error;
  }
  if (sink.file) {
    const bool committed = sink.file->commit();
    if (!committed) sink.error = sink.file->error();
    sink.file.reset();
    if (!committed) return pack_io_error;
  }
  sink.memory = nullptr;
  return pack_ok;
}

void free_pack_sink(pack_sink& sink) {
  if (sink.file) sink.file->discard();
  sink.file.reset();
  sink.memory = nullptr;
  sink.window.clear();
  sink.fill = sink.read_index = 0;
  sink.to_read = 0;
  sink.written = 0;
  sink.write_failed = false;
  sink.error = 0;
}

// ---- Decoders -----------------------------------------------------------------------

pack_status decode_lz77_member(pack_stream& stream, pack_sink& sink, std::uint64_t stored, std::uint64_t unpacked) {
  reset_lz_state(sink, stored);
  if (sink.window.capacity() < pack_output_block) sink.window.reserve(pack_output_block);
  const lzss_result r = lzss_decode(
      lzss_rebased, unpacked, [&](std::uint8_t& b) { return read_pack_input_byte(stream, sink, b); },
      [&](std::uint8_t b) { put_sink_byte(sink, b); });
  const pack_status flushed = flush_pack_sink(sink);
  if (r.source_exhausted || r.produced < unpacked) return pack_io_error;
  return flushed;
}

pack_status copy_stored_member(pack_stream& stream, pack_sink& sink, std::uint64_t size) {
  reset_lz_state(sink, size);
  std::uint64_t done = 0;
  const std::size_t refill = sink.file ? pack_copy_block : pack_refill_bytes;
  while (done < size) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, refill));
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(n, stream.size() - stream.position));
    if (want == 0) return pack_io_error;
    if (sink.input.size() < want) sink.input.resize(std::max(want, refill));
    const std::size_t got = fetch_pack_bytes(stream, sink.input.data(), want);
    if (got == 0) return pack_io_error;
    const std::span<std::uint8_t> block(sink.input.data(), got);
    if (sink.filter) stream.key = sink.filter(sink.data_mode, stream.layout.cipher, block, block, stream.key);
    const pack_status s = write_pack_sink(sink, block);
    if (s != pack_ok) return s;
    stream.position += got;
    done += got;
  }
  return pack_ok;
}

// ---- Member writer ------------------------------------------------------------------

namespace {

std::string cut_member_text(std::uint64_t unpacked, std::uint64_t written) {
  return "データが途中で終わっているため、" + std::to_string(unpacked) + " バイトのうち " + std::to_string(written) +
         " バイトだけ書き出しました";
}

// Where a member's bytes end for fitting it to the archive: a stored member's own end
// (cut there when the archive ends first, and noted); LZ input only has to start inside
// the archive, as its output is counted when decoded.
std::uint64_t member_end(const pack_member& m, std::uint64_t archive_size) {
  const std::uint64_t end = m.data_position + m.record.stored_size;
  return !m.raw && m.data_position < archive_size ? std::min(end, archive_size) : end;
}

// A member's file filled up to its naming, on whichever thread: naming it, and noting
// what became of it, are the caller's, in member order.
struct filled_member {
  std::filesystem::path target;
  pack_sink sink;
  pack_status status = pack_ok;  // of filling
  bool opened = false;
  bool named = false;  // named where it was filled, `error` set if that failed
  std::uint64_t written = 0;
  int error = 0;  // why it was not written (an errno)
};

// `name_now`: no other member of the run takes this name, so it may take it at once,
// on this thread, instead of waiting for its turn.
std::unique_ptr<filled_member> fill_member(const std::filesystem::path& target, const pack_stream& archive,
                                           const pack_fill& fill, bool name_now = false) {
  // Each thread keeps its buffers from member to member: fresh pages for every member
  // would cost more than the bytes they hold.
  thread_local std::vector<std::uint8_t> input, window;
  auto m = std::make_unique<filled_member>();
  m->target = target;
  pack_sink& sink = m->sink;
  try {
    if (common::allocation_fails_ahead()) throw std::bad_alloc();
    m->opened = open_pack_sink(target, sink) == pack_ok;
    if (!m->opened) {
      m->error = sink.error;
      return m;
    }
    std::swap(sink.input, input);
    std::swap(sink.window, window);
    sink.window.clear();
    pack_stream view = view_of(archive);
    m->status = fill(view, sink);
    flush_pack_sink(sink);
  } catch (...) {
    // Out of memory: this member is not written, the rest go on.
    sink.write_failed = true;
    sink.error = ENOMEM;
  }
  if (sink.write_failed) m->error = sink.error;
  if (sink.input.capacity() >= input.capacity()) std::swap(sink.input, input);
  if (sink.window.capacity() >= window.capacity()) std::swap(sink.window, window);
  if (name_now && !sink.write_failed) {
    m->named = true;
    m->written = sink.written;
    if (commit_pack_sink(sink) != pack_ok) m->error = sink.error;
  }
  return m;
}

// Gives a filled member its name and notes what became of it.
pack_status name_member(member_output& out, std::string_view shown, filled_member& m, bool cut_noted,
                        std::uint64_t unpacked) {
  pack_sink& sink = m.sink;
  if (m.named) {
    if (m.error != 0) {
      out.note_unwritten(shown, m.error);
      return pack_io_error;
    }
    out.wrote(shown, m.target);
    if (m.status != pack_ok && !cut_noted) out.note(shown, cut_member_text(unpacked, m.written));
    return m.status;
  }
  if (!m.opened || sink.write_failed) {
    free_pack_sink(sink);
    out.note_unwritten(shown, m.error);
    return pack_io_error;
  }
  const std::uint64_t written = sink.written;
  if (commit_pack_sink(sink) != pack_ok) {
    out.note_unwritten(shown, sink.error);
    return pack_io_error;
  }
  out.wrote(shown, m.target);
  if (m.status != pack_ok && !cut_noted) out.note(shown, cut_member_text(unpacked, written));
  return m.status;
}

// Writes one member in its turn: `ahead` when it was filled ahead for the file its name
// gives, else it is filled here.
pack_status write_member(member_output& out, const pack_stream& archive, const pack_member& member,
                         std::unique_ptr<filled_member> ahead) {
  const std::string stored_name = member.record.stored_name();
  const auto target = out.path_for(stored_name);
  if (!target) return pack_unrecognised;
  const std::string shown = shown_member_name(stored_name);
  const auto range = out.range_for(shown, member.data_position, member_end(member, archive.size()));
  if (!range) return pack_io_error;
  const bool cut_noted = member.raw && range->end - range->start < member.record.stored_size;
  // One not filled whole ahead (memory, a write that failed, …) is filled again here, so
  // that what the threads met never decides what becomes of it.
  const bool whole = ahead && ahead->target == *target && ahead->opened && !ahead->sink.write_failed &&
                     !(ahead->named && ahead->error != 0);
  if (!whole) {
    if (ahead && !ahead->named) free_pack_sink(ahead->sink);
    ahead = fill_member(*target, archive, member.fill);
  }
  return name_member(out, shown, *ahead, cut_noted, member.record.unpacked_size);
}

std::string folded_case(const std::filesystem::path& p) {
  std::string s = p.string();
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Entries planned at a time: what the plan holds stays bounded, and between two runs the
// threads only wait for the last members of the one before.
constexpr std::uint64_t plan_run = 4096;

}  // namespace

void write_pack_members(member_output& out, const pack_stream& stream, pack_entry_reader read, unsigned threads) {
  const pack_layout& l = stream.layout;
  for (std::uint64_t first = 0; first < l.count; first += plan_run) {
    const std::size_t n = static_cast<std::size_t>(std::min(plan_run, l.count - first));
    const auto entry_at = [&](std::size_t i) { return l.first + (first + i) * l.step; };
    // The run's members as their entries give them (one that gives none stays unnamed).
    std::vector<pack_member> members(n);
    std::vector<indexed_member> named(n);
    for (std::size_t i = 0; i < n; ++i) {
      pack_stream cursor = view_of(stream);
      if (read(cursor, entry_at(i), members[i], nullptr) != pack_ok) continue;
      const pack_member& m = members[i];
      named[i] = {m.record.stored_name(), m.data_position, member_end(m, stream.size())};
    }
    const std::vector<std::optional<member_ahead>> plan = plan_members_ahead(named, out.folder(), stream.size());
    // A member whose file no other member of the run names (in any case of its letters,
    // for folders that ignore it) takes its name as soon as it is filled: no wait for its
    // turn, and the naming is spread over the threads.
    std::vector<std::string> targets;
    for (std::size_t i = 0; i < n; ++i) {
      if (plan[i]) {
        targets.push_back(folded_case(plan[i]->target));
      } else if (!named[i].name.empty()) {
        std::string why;
        if (auto t = platform::member_output_path(out.folder(), named[i].name, &why))
          targets.push_back(folded_case(*t));
      }
    }
    std::sort(targets.begin(), targets.end());
    const auto alone = [&](std::size_t i) {
      const auto [a, b] = std::equal_range(targets.begin(), targets.end(), folded_case(plan[i]->target));
      return b - a == 1;
    };
    common::ordered_ahead<std::unique_ptr<filled_member>> ahead(
        n, [&](std::size_t i) { return plan[i].has_value(); },
        [&](std::size_t i) { return fill_member(plan[i]->target, stream, members[i].fill, alone(i)); }, threads,
        2 * std::size_t{threads} + 2);
    for (std::size_t i = 0; i < n; ++i) {
      std::optional<std::unique_ptr<filled_member>> filled = ahead.take(i);
      pack_stream cursor = view_of(stream);
      pack_member m;
      if (read(cursor, entry_at(i), m, &out) != pack_ok) continue;
      write_member(out, stream, m, filled ? std::move(*filled) : nullptr);
    }
  }
}

int extract_pack_archive(platform::ui& ui, const std::filesystem::path& input, const std::filesystem::path& output,
                         const pack_family& family) {
  pack_stream stream;
  const pack_status s = open_pack_stream(input, stream, family.probe);
  if (s != pack_ok) {
    const bool cut_table = s == pack_unrecognised && stream.file && family.names_table(stream.file->bytes());
    log_note(input.string(), cut_table                ? family.table_cut
                             : s == pack_unrecognised ? family.unrecognised
                                                      : "読めないか、アーカイブのヘッダーより短いファイルです");
    if (cut_table) show_worker_box(ui, box_index_damaged);
    return 0;
  }
  member_output out(output, stream.size());
  write_pack_members(out, stream, family.read);
  out.report(ui, caption_plain);
  return out.has_problems() ? 0 : 1;
}

// ---- Names --------------------------------------------------------------------------

std::size_t find_name_start(std::string_view name) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (platform::is_cp932_lead_byte(c)) {
      i += 2;  // a lead byte at the very end ends the walk
      continue;
    }
    if (c == '\\' || c == '/' || c == ':') start = i + 1;
    ++i;
  }
  return start;
}

}  // namespace qm
