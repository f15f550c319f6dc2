// RepiPack and LostPassage archives over one pack layer: the stream, the sink
// and the member filters and decoders first, then each format's reader and
// worker.
#include "converter/extractors/pack_archives.h"

#include <sys/types.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "common/byte_order.h"
#include "converter/extractors/pack_archives_format.h"
#include "converter/toolkit/log_line.h"
#include "converter/toolkit/lzss.h"
#include "converter/toolkit/paths.h"
#include "converter/toolkit/system_texts.h"
#include "platform/fd_io.h"
#include "platform/files.h"
#include "platform/text.h"

namespace qm {

namespace pf = pack_format;
using common::read_le32;
using common::store_le32;

namespace {

// Plain archives need no refill buffer: their bytes go from the mapping to the output.
bool filter_is_identity(std::uint32_t data_mode, std::uint32_t cipher) {
  // The two modes number their filters apart: with mode_words ciphers 1 and 2 change bytes,
  // otherwise 1 to 3 do. Cipher 3 is therefore an identity in word mode and a nibble swap in byte
  // mode. The test must agree with the branches of filter_pack_bytes, because copy_stored_member
  // skips that call when this returns true.
  return data_mode == pf::mode_words ? cipher != 1 && cipher != 2 : cipher < 1 || cipher > 3;
}

}  // namespace

// ---- Stream -------------------------------------------------------------------------

pack_status open_pack_stream(std::span<const std::uint8_t> bytes, pack_stream& stream) {
  // Resets the reading state before it looks at the bytes, so a reused stream does not carry over
  // a key or position. `file` and `source` are left alone because the overload that takes a path
  // fills them first.
  stream.data = bytes;
  stream.source_fd = -1;
  stream.position = 0;
  stream.layout = {};
  stream.key = 0;
  stream.data_base = 0;
  if (bytes.size() < pf::probe_bytes) return pack_io_error;
  // The probe fills the layout on success alone; after a refusal the stream keeps the empty layout
  // set above.
  return probe_pack_layout(bytes.first(pf::probe_bytes), bytes.size(), &stream.layout) ? pack_ok : pack_unrecognised;
}

namespace {

// Opens the archive twice, once for the bytes in memory and once as a descriptor for member data.
// Success depends on the first alone: without a descriptor, fetch_pack_bytes copies from memory
// instead, so the error code is not looked at.
bool open_pack_file(const std::filesystem::path& archive, pack_stream& stream) {
  stream.file = file_bytes::open(archive);
  std::error_code ec;
  stream.source = platform::open_regular_for_reading(archive, ec);
  return stream.file.has_value();
}

// Member data are read through the file's descriptor once `data` are its mapping.
void use_source_for_data(pack_stream& stream) {
  // The descriptor is used only when `data` begin at the first byte of the file, since
  // stream.position then means the same offset in both. In any other case -1 selects the copy from
  // memory.
  stream.source_fd =
      stream.source && stream.file && stream.data.data() == stream.file->bytes().data() ? stream.source.get() : -1;
}

// Member data [stream.position, + n) into `to`. Copying from the page cache costs far less
// than touching a fresh mapping page by page, so a file is read; bytes in memory are copied.
void fetch_pack_bytes(const pack_stream& stream, std::uint8_t* to, std::size_t n) {
  // A failed or short read falls through to the copy, which writes all n bytes again, so a partial
  // read does no harm. There is no bounds check here: the callers cut n to what is left after the
  // position.
  if (stream.source_fd >= 0 && platform::pread_full(stream.source_fd, to, n, stream.position) == n) return;
  std::memcpy(to, stream.data.data() + stream.position, n);
}

}  // namespace

// The descriptor is chosen last because the call on the bytes sets source_fd to -1 and assigns the
// `data` that the choice compares.
pack_status open_pack_stream(const std::filesystem::path& archive, pack_stream& stream) {
  if (!open_pack_file(archive, stream)) return pack_io_error;
  const pack_status s = open_pack_stream(stream.file->bytes(), stream);
  use_source_for_data(stream);
  return s;
}

// The end itself is a valid position, where reads give 0 bytes. Anything past it is refused and
// the old position stays, which keeps position <= size(); the unsigned subtractions size() -
// position elsewhere rely on that.
bool seek_pack_stream(pack_stream& stream, std::uint64_t position) {
  if (position > stream.size()) return false;
  stream.position = position;
  return true;
}

// Gives fewer bytes than asked for near the end and 0 at the end. These are the stored bytes, with
// no filter applied. The copy is skipped for n == 0 because memcpy may not be given null pointers
// even for no bytes.
std::size_t read_pack_stream(pack_stream& stream, std::span<std::uint8_t> buffer) {
  const std::size_t n =
      static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), stream.size() - stream.position));
  if (n != 0) std::memcpy(buffer.data(), stream.data.data() + stream.position, n);
  stream.position += n;
  return n;
}

// `data` may point into the bytes owned by `file`, so it is emptied before the file goes. Views
// made by view_of share those bytes and the descriptor and must be finished by then.
void close_pack_stream(pack_stream& stream) {
  stream.data = {};
  stream.file.reset();
  stream.source.reset();
  stream.source_fd = -1;
  stream.position = 0;
}

// Copies what decoding needs without ownership: `file`, `source` and `behind` stay with the
// original, which must outlive the view. Position and key are the view's own, so several members
// can be decoded at once while the original goes on reading the index.
pack_stream view_of(const pack_stream& stream) {
  pack_stream view;
  view.source_fd = stream.source_fd;
  view.data = stream.data;
  view.position = stream.position;
  view.layout = stream.layout;
  view.key = stream.key;
  view.data_base = stream.data_base;
  return view;
}

// ---- Sink ---------------------------------------------------------------------------

pack_status open_pack_sink(const std::filesystem::path& target, pack_sink& sink) {
  // Whatever the sink still held is discarded first, so an earlier target that was not committed
  // is given up here. The counters and the error start from zero.
  free_pack_sink(sink);
  make_member_folders(target);
  sink.file.emplace(target);
  if (!sink.file->ok()) {
    // The error has to be copied out before the reset destroys the object that holds it.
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

// A failure sticks: after the first one later calls return pack_io_error without trying, so no
// bytes can follow a gap. `written` grows by whole blocks that went through, and it is what the
// notes on cut members report.
pack_status write_pack_sink(pack_sink& sink, std::span<const std::uint8_t> bytes) {
  if (sink.write_failed) return pack_io_error;
  if (bytes.empty()) return pack_ok;
  if (sink.memory) {
    sink.memory->insert(sink.memory->end(), bytes.begin(), bytes.end());
  } else if (!sink.file || !platform::write_all(sink.file->fd(), bytes.data(), bytes.size())) {
    sink.write_failed = true;
    // errno is read straight after the failed write, before another call can change it. A sink
    // with neither memory nor file reports EBADF.
    sink.error = sink.file ? errno : EBADF;
    return pack_io_error;
  }
  sink.written += bytes.size();
  return pack_ok;
}

// Sets how many stored bytes the next member may take from the stream and drops input and output
// left from the last one. `written` is not touched, as it counts for the whole sink.
void reset_lz_state(pack_sink& sink, std::uint64_t stored_size) {
  sink.fill = 0;
  sink.read_index = 0;
  sink.to_read = stored_size;
  sink.window.clear();
}

// Hands out one deciphered byte at a time and refills the input block when it is used up. Each
// refill is limited three ways: by the member's remaining stored bytes, by the block size and by
// the end of the archive. False means no more input, which the LZ decoder sees as an exhausted
// source.
bool read_pack_input_byte(pack_stream& stream, pack_sink& sink, std::uint8_t& byte) {
  if (sink.read_index == sink.fill) {
    // A refill that reads nothing ends the member: never stale bytes.
    if (sink.to_read == 0 || sink.write_failed) return false;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(sink.to_read, pack_refill_bytes));
    const std::size_t got = static_cast<std::size_t>(std::min<std::uint64_t>(n, stream.size() - stream.position));
    if (got == 0) return false;
    if (sink.input.size() < got) sink.input.resize(got);
    const std::span<std::uint8_t> block(sink.input.data(), got);
    fetch_pack_bytes(stream, block.data(), got);
    // The key returned for one block starts the next, so the blocks must be filtered in order and
    // once each. The word ciphers leave a tail of 1 to 3 bytes as stored, so each refill except a
    // member's last has to be a multiple of four bytes long.
    stream.key = filter_pack_bytes(sink.data_mode, stream.layout.cipher, block, block, stream.key);
    stream.position += got;
    sink.to_read -= got;
    sink.fill = got;
    sink.read_index = 0;
  }
  byte = sink.input[sink.read_index++];
  return true;
}

// The flush result is dropped here because the sink remembers a failure in write_failed.
// read_pack_input_byte checks that flag at its next refill and ends the member, which stops the
// decoding.
void put_sink_byte(pack_sink& sink, std::uint8_t byte) {
  sink.window.push_back(byte);
  if (sink.window.size() >= pack_output_block) flush_pack_sink(sink);
}

// The window is emptied even when the write fails, so the same bytes are not tried twice. Clearing
// keeps its capacity for the next block.
pack_status flush_pack_sink(pack_sink& sink) {
  const pack_status s = write_pack_sink(sink, sink.window);
  sink.window.clear();
  return s;
}

// Last step for a sink: write what is still in the window, then commit the file. On failure the
// sink is left without a target but with `error` set for the caller's note.
pack_status commit_pack_sink(pack_sink& sink) {
  if (flush_pack_sink(sink) != pack_ok) {
    // free_pack_sink sets the error back to 0, so it is carried around the call.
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

// Gives up an uncommitted file and returns the sink to its starting state. The input and window
// buffers keep their capacity, and data_mode stays as it was. A caller that needs `error` or
// `written` must copy them first.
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

// ---- Members ------------------------------------------------------------------------

pack_status decode_lz77_member(pack_stream& stream, pack_sink& sink, std::uint64_t stored, std::uint64_t unpacked) {
  reset_lz_state(sink, stored);
  // put_sink_byte flushes as soon as the window holds pack_output_block bytes, so with this much
  // reserved the push_back calls do not reallocate.
  if (sink.window.capacity() < pack_output_block) sink.window.reserve(pack_output_block);
  const lzss_result r = lzss_decode(
      lzss_rebased, unpacked, [&](std::uint8_t& b) { return read_pack_input_byte(stream, sink, b); },
      [&](std::uint8_t b) { put_sink_byte(sink, b); });
  // The flush comes before the check for missing data, so that a cut member still delivers what
  // could be decoded and `written` counts it. Missing data is reported ahead of a failed write;
  // callers find the latter in write_failed.
  const pack_status flushed = flush_pack_sink(sink);
  if (r.source_exhausted || r.produced < unpacked) return pack_io_error;
  return flushed;
}

// Copies `size` bytes block by block, filtering in place between read and write. If the archive
// ends early, the bytes up to its end are written and the next round returns pack_io_error: with
// 400 of 1000 bytes there, 400 go out and the result is the error.
pack_status copy_stored_member(pack_stream& stream, pack_sink& sink, std::uint64_t size) {
  reset_lz_state(sink, size);
  const bool plain = filter_is_identity(sink.data_mode, stream.layout.cipher);
  std::uint64_t done = 0;
  const std::size_t refill = sink.file ? pack_copy_block : pack_refill_bytes;
  while (done < size) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, refill));
    const std::size_t got = static_cast<std::size_t>(std::min<std::uint64_t>(n, stream.size() - stream.position));
    if (got == 0) return pack_io_error;
    // Grows to the full block size at once rather than to `got`, so later and longer blocks find
    // the room ready. The filter works in this buffer because the archive's own bytes must stay
    // unchanged.
    if (sink.input.size() < got) sink.input.resize(std::max(got, refill));
    const std::span<std::uint8_t> block(sink.input.data(), got);
    fetch_pack_bytes(stream, block.data(), got);
    // As in read_pack_input_byte, the key runs on from block to block; restarting it would garble
    // every block after the first under a word cipher.
    if (!plain) stream.key = filter_pack_bytes(sink.data_mode, stream.layout.cipher, block, block, stream.key);
    const pack_status s = write_pack_sink(sink, block);
    if (s != pack_ok) return s;
    stream.position += got;
    done += got;
  }
  return pack_ok;
}

namespace {

std::string cut_member_text(std::uint64_t unpacked, std::uint64_t written) {
  return "データが途中で終わっているため、" + std::to_string(unpacked) + " バイトのうち " + std::to_string(written) +
         " バイトだけ書き出しました";
}

}  // namespace

pack_status write_pack_member(member_output& out, const pack_stream& stream, const pack_listing_record& record,
                              std::uint64_t data_position, bool raw, pack_fill fill) {
  // Works out target and range first, then either hands the member to the background writers or
  // writes it here. With writers present the result is pack_ok as soon as the member is queued,
  // and its real outcome is known after settle.
  const std::string stored_name = record.stored_name();
  const auto target = out.path_for(stored_name);
  if (!target) return pack_unrecognised;
  const std::string shown = shown_member_name(stored_name);
  // A stored member is fitted to the archive here (a cut one is noted as such); LZ input
  // only has to start inside it, as its output is counted below.
  const std::uint64_t start = data_position;
  // For LZ data the end is cut to the archive: 1000 stored bytes at position 600 of a 1000-byte
  // archive give the range 600 to 1000. For raw data the uncut end is passed on, so that the
  // shortage can be seen.
  std::uint64_t end = start + record.stored_size;
  if (!raw && start < stream.size()) end = std::min(end, stream.size());
  const auto range = out.range_for(shown, start, end);
  if (!range) return pack_io_error;
  // In the same case with raw data, a range of 400 against 1000 stored bytes sets this flag. It
  // keeps the note about the cut from being made a second time after writing.
  const bool cut_noted = raw && range->end - range->start < record.stored_size;

  auto m = std::make_unique<pack_members_behind::member>();
  m->target = *target;
  // The member gets its own view because the caller moves `stream` on to the next index entry
  // while this one may still be waiting for a thread.
  m->stream = view_of(stream);
  m->fill = std::move(fill);
  m->mark = out.failure_mark();
  m->change_mark = out.change_mark();
  m->shown = shown;
  m->cut_noted = cut_noted;
  m->unpacked = record.unpacked_size;
  if (stream.behind) {
    // Known once written: noted when settled, in this member's place.
    stream.behind->before_open(*target);
    stream.behind->post(std::move(m), out);
    return pack_ok;
  }
  pack_sink& sink = m->sink;
  if (open_pack_sink(*target, sink) != pack_ok) {
    out.note_unwritten(shown, sink.error);
    return pack_io_error;
  }
  const pack_status s = m->fill(m->stream, sink);
  // Checked apart from the fill status: when the output failed the file is discarded, while a
  // member that is merely short is kept, committed and noted below.
  if (flush_pack_sink(sink) != pack_ok || sink.write_failed) {
    const int error = sink.error;
    free_pack_sink(sink);
    out.note_unwritten(shown, error);
    return pack_io_error;
  }
  // Read after the flush, so that the bytes from the last window are included.
  const std::uint64_t written = sink.written;
  if (commit_pack_sink(sink) != pack_ok) {
    out.note_unwritten(shown, sink.error);
    return pack_io_error;
  }
  out.wrote(shown, *target);
  if (s != pack_ok && !cut_noted) out.note(shown, cut_member_text(record.unpacked_size, written));
  return s;
}

// One core is left to the posting thread and at most four are used: 3 cores give 2 threads, 16
// give 4. hardware_concurrency may return 0 when it cannot tell; that and a single core give 0,
// and post then fills the members itself.
unsigned pack_members_behind::default_threads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 1 ? std::min(cores - 1, 4u) : 0;
}

// The limit bounds the members posted but not yet named. Four threads give 2 * 4 + 2 = 10, enough
// to keep the threads supplied while an early, slow member holds up the naming.
pack_members_behind::pack_members_behind(unsigned threads) : limit_(2 * std::size_t{threads} + 2) {
  for (unsigned t = 0; t < threads; ++t) {
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;  // fewer threads, or none: post() writes what no thread takes
    }
  }
}

pack_members_behind::~pack_members_behind() {
  // Members still under way are finished before the threads are told to stop. Their outcomes are
  // not reported from here, so settle has to be called before destruction for the notes to appear.
  drain();
  {
    // The flag is set under the mutex so that a worker between testing its condition and going to
    // sleep cannot miss the wake-up.
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  ready_.notify_all();
  for (auto& t : threads_) t.join();
}

// Runs without the mutex: until `filled` is set under the lock, the member belongs to the thread
// that took it. Opening, decoding and the final flush happen here, while the commit is left to
// name_ready so that it follows posting order.
void pack_members_behind::fill(member& m) {
  // Each thread keeps its buffers from member to member: fresh pages for every member
  // would cost more than the bytes they hold.
  thread_local std::vector<std::uint8_t> input, window;
  pack_sink& sink = m.sink;
  try {
    m.opened = open_pack_sink(m.target, sink) == pack_ok;
    if (!m.opened) {
      m.error = sink.error;
      return;
    }
    // The swap comes after open_pack_sink, so the thread's warm buffers go to a sink that has
    // already been reset.
    std::swap(sink.input, input);
    std::swap(sink.window, window);
    sink.window.clear();
    m.status = m.fill(m.stream, sink);
    // The result is not needed because a failure stays in write_failed, which is tested after the
    // try block. Flushing here also leaves the window empty for the later commit.
    flush_pack_sink(sink);
  } catch (...) {
    // Out of memory on this thread: the member is not written, the rest go on.
    sink.write_failed = true;
    sink.error = ENOMEM;
  }
  if (sink.write_failed) m.error = sink.error;
  m.written = sink.written;
  // The buffers go back to the thread before the member is passed on, so waiting members do not
  // hold them. The comparison keeps the larger buffer if an exception came before the swap above.
  if (sink.input.capacity() >= input.capacity()) std::swap(sink.input, input);
  if (sink.window.capacity() >= window.capacity()) std::swap(sink.window, window);
}

// `waiting_` owns the members until settle, `line_` holds them in posting order until they are
// named, and `queue_` holds those not yet taken by a thread. The latter two store plain pointers,
// which stay valid when `waiting_` grows.
void pack_members_behind::post(std::unique_ptr<member> m, member_output& out) {
  member* p = m.get();
  std::unique_lock lock(mutex_);
  unnamed_.insert(p->target);
  waiting_.push_back(std::move(m));
  line_.push_back(p);
  if (threads_.empty()) {
    // The lock is released for the slow part and taken again because name_ready expects to be
    // called with it held.
    lock.unlock();
    fill(*p);
    lock.lock();
    p->filled = true;
    name_ready(lock);
  } else {
    // Holds the caller back while too many members are unnamed. This one is already in `line_` and
    // counts: with a limit of 10, the eleventh waits until an earlier one is named. Those ahead
    // are already queued, so the wait can end without it.
    moved_.wait(lock, [&] { return line_.size() <= limit_; });
    queue_.push_back(p);
    ready_.notify_one();
  }
  // The outcomes held stay few; settling costs a wait for the threads, now and then.
  if (waiting_.size() >= 4096) {
    // settle locks the same mutex through drain, so it must be free by then.
    lock.unlock();
    settle(out);
  }
}

void pack_members_behind::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ready_.wait(lock, [&] { return stop_ || !queue_.empty(); });
    // An empty queue after the wait means stop_ is set. Testing the queue instead of the flag lets
    // members queued before the stop still be written.
    if (queue_.empty()) return;
    member* m = queue_.front();
    queue_.pop_front();
    lock.unlock();
    fill(*m);
    lock.lock();
    m->filled = true;
    name_ready(lock);
  }
}

// Commits filled members strictly in posting order, one thread at a time. If A, B and C are posted
// and B is filled first, nothing happens because A heads the line; when A is filled, its thread
// commits A and then B. Two members with the same target therefore end in the order of the
// archive.
void pack_members_behind::name_ready(std::unique_lock<std::mutex>& lock) {
  if (naming_) return;  // the thread naming picks this member up in its turn
  naming_ = true;
  while (!line_.empty() && line_.front()->filled) {
    member* m = line_.front();
    // The commit runs unlocked so that posting and filling go on. The front stays in place
    // meanwhile: post adds at the back, and `naming_` keeps other threads from removing anything.
    lock.unlock();
    pack_sink& sink = m->sink;
    if (!m->opened || sink.write_failed) {
      free_pack_sink(sink);
    } else {
      m->committed = commit_pack_sink(sink) == pack_ok;
      if (!m->committed) m->error = sink.error;
    }
    lock.lock();
    // The target leaves the set after its commit or discard, not before; before_open would
    // otherwise stop waiting while the file is still on its way. Erasing through the iterator
    // removes this one entry.
    unnamed_.erase(unnamed_.find(m->target));
    line_.pop_front();
  }
  naming_ = false;
  // Both post and drain wait on this condition with different tests, so all waiters are woken and
  // each checks its own.
  moved_.notify_all();
}

void pack_members_behind::drain() {
  std::unique_lock lock(mutex_);
  moved_.wait(lock, [&] { return line_.empty() && !naming_; });
}

// Handles a pending file whose path is a folder of the new target. With "out/a" still unnamed and
// "out/a/b.bin" next, the walk up the parents meets "out/a" and waits until all pending files are
// in place, so the clash shows up in archive order. Other targets pass without waiting.
void pack_members_behind::before_open(const std::filesystem::path& target) {
  {
    std::lock_guard lock(mutex_);
    if (unnamed_.empty()) return;
    bool in_the_way = false;
    // The walk ends at an empty path for relative targets, and at a root, which is its own parent.
    for (std::filesystem::path p = target.parent_path(); !p.empty() && p != p.parent_path(); p = p.parent_path())
      in_the_way = in_the_way || unnamed_.contains(p);
    if (!in_the_way) return;
  }
  // Called outside the block above because drain takes the mutex itself.
  drain();
}

void pack_members_behind::settle(member_output& out) {
  // After this no thread touches the posted members, so the loop can read them without the lock.
  // post and settle are for the one thread that reads the archive.
  drain();
  for (const auto& w : waiting_) {
    if (!w->committed) {
      out.note_at(w->mark, w->shown, text_cannot_write(w->error));
      continue;
    }
    // Outcomes are entered with the marks taken when the member was posted, which puts them among
    // the notes made in the meantime at the place they would have had without threads.
    out.wrote_at(w->change_mark, w->shown, w->target);
    if (w->status != pack_ok && !w->cut_noted) out.note_at(w->mark, w->shown, cut_member_text(w->unpacked, w->written));
  }
  waiting_.clear();
}

// Finds where the last path component begins. Two-byte characters are stepped over whole because
// their second byte can equal a backslash: in the bytes 'd', 5C, 95, 5C, '.', the first 5C sets
// the start to 2, and the second belongs to the character that begins with 95. Without a separator
// the result is 0; after a trailing one it is the length of the name.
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

// ---- RepiPack ------------------------------------------------------------------------

namespace {

// Swaps the two halves of the word: 12345678 hex becomes 56781234.
std::uint32_t rotate_left_16(std::uint32_t w) { return w << 16 | w >> 16; }
std::uint8_t swap_nibbles(std::uint8_t b) { return static_cast<std::uint8_t>(b >> 4 | b << 4); }

// Whole little-endian words from `from` deciphered into `to` (which may be the same
// place); a tail of 1 to 3 bytes stays as stored.
template <int cipher>
std::uint32_t decipher_words(std::uint32_t key, const std::uint8_t* from, std::uint8_t* to, std::size_t n) {
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    // The stored word is kept before the output is written, as both may be the same memory and the
    // next key depends on it. With cipher 2, key 5 and word 7 give plain 2, and the key becomes 5
    // + 2 + cipher_2_add. A wrong or skipped word thus spoils what follows.
    const std::uint32_t in = read_le32(from + i);
    store_le32(to + i, in ^ key);
    // The rotation spreads over the XOR, so the part that does not wait for the key is
    // ready early and the chain from key to key stays three steps long. The empty asm
    // keeps the compiler from folding the two rotations back into one after the XOR,
    // which puts a fourth step on the chain (a quarter slower).
    if constexpr (cipher == 1) {
      std::uint32_t early = rotate_left_16(in) ^ pf::cipher_1_add;
      asm("" : "+r"(early));
      key += early ^ rotate_left_16(key);
    } else
      key += (in ^ key) + pf::cipher_2_add;
  }
  if (from != to && i < n) std::memcpy(to + i, from + i, n - i);
  return key;
}

template <class F>
void transform_bytes(const std::uint8_t* from, std::uint8_t* to, std::size_t n, F f) {
  for (std::size_t i = 0; i < n; ++i) to[i] = f(from[i]);
}

// Rotates right by two bits before the XOR: 05 hex gives 01 from the right shift and 40 from the
// left one, so 41 is what meets the key. Reversing the two steps would give other bytes.
std::uint8_t rotate_xor(std::uint8_t b) { return static_cast<std::uint8_t>((b >> 2 | b << 6) ^ pf::rotate_xor_key); }
std::uint8_t xor_3d(std::uint8_t b) { return b ^ pf::xor_key; }

// The dot exact, the three letters in any case.
bool is_suffix(const std::uint8_t* p, const char* lower) {
  // Setting bit 20 hex turns upper case into lower case, as in 'D' (44) to 'd' (64), so `lower`
  // must be given in lower case. Four bytes are read without a check; the caller makes sure they
  // are there.
  return p[0] == '.' && (p[1] | 0x20) == lower[0] && (p[2] | 0x20) == lower[1] && (p[3] | 0x20) == lower[2];
}

bool has_pcm_suffix(std::span<const std::uint8_t> head) {
  for (std::size_t at = pf::plain_pcm_from; at <= pf::plain_pcm_to; ++at)
    if (is_suffix(head.data() + at, "pcm")) return true;
  return false;
}

// 33 rounded to 16 is (33 + 15) / 16 * 16 = 48, while 32 stays 32. `to` must not be 0.
std::uint64_t round_up(std::uint64_t v, std::uint64_t to) { return (v + to - 1) / to * to; }

enum class index_layout { plain, swapped, repipack };

// The cipher number found by the probe also tells the index formats apart: 0 and 3 each belong to
// one format, and 1 and 2 share the last. A new cipher number would need its own case here.
index_layout layout_of(const pack_layout& l) {
  if (l.cipher == 0) return index_layout::plain;
  if (l.cipher == 3) return index_layout::swapped;
  return index_layout::repipack;
}

// Entry i of the table, for names and notes.
std::string entry_label(const pack_layout& l, std::uint64_t entry_position) {
  // Counts from 1 for the reader: an entry two steps after the first is shown as 3. The test of
  // the step avoids a division by zero on an empty layout.
  const std::uint64_t i = l.step && entry_position >= l.first ? (entry_position - l.first) / l.step : 0;
  return "（項目 " + std::to_string(i + 1) + "）";
}

}  // namespace

// ---- Ciphers and transforms ---------------------------------------------------------

std::uint32_t decipher_repipack_words_1(std::uint32_t key, std::span<std::uint8_t> block) {
  return decipher_words<1>(key, block.data(), block.data(), block.size());
}

std::uint32_t decipher_repipack_words_2(std::uint32_t key, std::span<std::uint8_t> block) {
  return decipher_words<2>(key, block.data(), block.data(), block.size());
}

std::uint32_t decipher_repipack_block(std::uint32_t cipher, std::span<std::uint8_t> block, std::uint32_t key) {
  if (cipher == 1) return decipher_repipack_words_1(key, block);
  if (cipher == 2) return decipher_repipack_words_2(key, block);
  return key;
}

// Index entries and members each begin again from this value, so any of them can be deciphered
// without those before it.
std::uint32_t repipack_start_key(std::uint32_t cipher) {
  if (cipher == 1) return pf::cipher_1_start;
  if (cipher == 2) return pf::cipher_2_start;
  return 0;
}

void decipher_repipack_entry(std::uint32_t cipher, std::span<std::uint8_t> entry) {
  decipher_repipack_block(cipher, entry, repipack_start_key(cipher));
}

bool ends_with_dat(std::span<const std::uint8_t> four) { return four.size() >= 4 && is_suffix(four.data(), "dat"); }

// The key for the last word depends on all the words before it, so the whole block is deciphered
// although only its last four bytes are tested. The copy is changed in the process.
bool probe_repipack_cipher_1(std::span<std::uint8_t> copy) {
  decipher_repipack_words_1(pf::cipher_1_probe, copy);
  return copy.size() >= 4 && ends_with_dat(copy.last(4));
}

bool probe_repipack_cipher_2(std::span<std::uint8_t> copy) {
  decipher_repipack_words_2(pf::cipher_2_probe, copy);
  return copy.size() >= 4 && ends_with_dat(copy.last(4));
}

// Tries each cipher and takes the one under which the key block ends in ".dat". 4 stands for no
// match or a length out of bounds; probe_pack_layout accepts just 1 and 2.
std::uint32_t detect_repipack_cipher(std::span<const std::uint8_t> key_block) {
  if (key_block.size() < pf::key_block_min || key_block.size() > pf::key_block_max) return 4;
  std::vector<std::uint8_t> copy(key_block.begin(), key_block.end());
  if (probe_repipack_cipher_1(copy)) return 1;
  // The first probe overwrote the copy, so the second needs the stored bytes again.
  copy.assign(key_block.begin(), key_block.end());
  if (probe_repipack_cipher_2(copy)) return 2;
  return 4;
}

void unscramble_rotate_xor(std::span<std::uint8_t> block) {
  transform_bytes(block.data(), block.data(), block.size(), rotate_xor);
}

void unscramble_xor(std::span<std::uint8_t> block) {
  transform_bytes(block.data(), block.data(), block.size(), xor_3d);
}

void unscramble_swap_nibbles(std::span<std::uint8_t> block) {
  transform_bytes(block.data(), block.data(), block.size(), swap_nibbles);
}

std::uint32_t unscramble_pack_block(std::uint32_t cipher, std::span<std::uint8_t> block, std::uint32_t key) {
  return filter_pack_bytes(pf::mode_bytes, cipher, block, block, key);
}

// The single place where mode and cipher select the transform. Only the two word ciphers advance
// the key; the others return it as given, so callers can store the result in every case. `from`
// and `to` may be the same memory but must not overlap in part, and the shorter one sets the
// length.
std::uint32_t filter_pack_bytes(std::uint32_t data_mode, std::uint32_t cipher, std::span<const std::uint8_t> from,
                                std::span<std::uint8_t> to, std::uint32_t key) {
  const std::size_t n = std::min(from.size(), to.size());
  if (data_mode == pf::mode_words && cipher == 1) return decipher_words<1>(key, from.data(), to.data(), n);
  if (data_mode == pf::mode_words && cipher == 2) return decipher_words<2>(key, from.data(), to.data(), n);
  if (data_mode != pf::mode_words && cipher == 1)
    transform_bytes(from.data(), to.data(), n, rotate_xor);
  else if (data_mode != pf::mode_words && cipher == 2)
    transform_bytes(from.data(), to.data(), n, xor_3d);
  else if (data_mode != pf::mode_words && cipher == 3)
    transform_bytes(from.data(), to.data(), n, swap_nibbles);
  else if (from.data() != to.data() && n != 0)
    std::memcpy(to.data(), from.data(), n);
  return key;
}

// Each byte has its halves exchanged before the word is put together: 21 00 00 00 becomes 12 00 00
// 00, which is 18. At least four bytes are required.
std::uint32_t read_nibble_swapped_le32(std::span<const std::uint8_t> four) {
  std::uint8_t b[4];
  for (int i = 0; i < 4; ++i) b[i] = swap_nibbles(four[i]);
  return read_le32(b);
}

// ---- Layouts and entries ------------------------------------------------------------

bool probe_pack_layout(std::span<const std::uint8_t> head, std::uint64_t archive_size, pack_layout* layout) {
  if (head.size() < pf::probe_bytes) return false;
  const std::uint8_t* h = head.data();
  // Held in 64 bits so that multiplying by an entry size cannot wrap, whatever 32-bit count the
  // file claims.
  const std::uint64_t count = read_le32(h);
  pack_layout found;
  if (read_le32(h + 52) == round_up(count * pf::plain_step, pf::plain_data_align) && has_pcm_suffix(head)) {
    found = {count, pf::plain_first, pf::plain_step, 2 * pf::plain_step, 0};
  } else if (read_le32(h + 4) == 12 && read_le32(h + 12) == 0 && read_le32(h + 8) != 0 &&
             read_nibble_swapped_le32(head.subspan(20, 4)) == read_le32(h + 8)) {
    found = {count, pf::swapped_first, pf::swapped_step, pf::swapped_step, 3};
  } else {
    if (!std::equal(pf::repipack_magic.begin(), pf::repipack_magic.end(), h)) return false;
    // The length comes from the file and is checked before it is used to cut the key block out of
    // the head and to find the count behind it.
    const std::uint32_t length = read_le32(h + 12);
    if (read_le32(h + 8) > pf::repipack_max_version || length < pf::key_block_min || length > pf::key_block_max)
      return false;
    const std::uint32_t cipher = detect_repipack_cipher(head.subspan(16, length));
    if (cipher != 1 && cipher != 2) return false;
    // The count follows the key block and the table follows the count: a length of 16 would put
    // them at 32 and 36.
    const std::uint64_t n = read_le32(h + 16 + length);
    if (n == 0) return false;
    found = {n, 20u + length, pf::repipack_step, pf::repipack_step, cipher};
  }
  // The whole table must lie in the file; a layout-1 entry reads its successor's offset
  // only when there is one.
  if (found.first + found.count * found.step > archive_size) return false;
  if (layout) *layout = found;
  return true;
}

pack_status read_pack_entry(pack_listing_record& record, pack_stream& stream, std::uint32_t* data_mode,
                            std::uint64_t* data_position, std::uint64_t entry_position) {
  record = {};
  record.entry_position = entry_position;
  record.method = "raw";
  const pack_layout& l = stream.layout;
  // The seek comes first because it guarantees that the subtraction after it cannot wrap; together
  // they ensure that a whole entry can be read at `e`.
  if (!seek_pack_stream(stream, entry_position) || stream.size() - entry_position < l.step) return pack_io_error;
  const std::uint8_t* e = stream.data.data() + entry_position;
  std::uint32_t mode = 0;
  std::uint64_t position = 0;
  pack_status status = pack_ok;

  switch (layout_of(l)) {
    case index_layout::plain: {
      byte_reader r(stream.data);
      r.seek(entry_position);
      const std::string stored = r.fixed_name(pf::plain_name);
      position = r.le32();
      const std::uint64_t next = entry_position + l.step;
      const std::uint64_t table_end = l.first + l.count * l.step;
      // This format stores no sizes: a member ends where the next entry's data begin, and the last
      // one ends with the archive. Positions 2048 and 5000 give 2952 bytes, and equal positions
      // give an empty member.
      std::uint64_t end = stream.size();
      if (next < table_end && stream.size() - next >= l.step)
        end = read_le32(stream.data.data() + next + pf::plain_name);
      const std::size_t cut = find_name_start(stored);
      record.path = stored.substr(0, cut);
      record.name = stored.substr(cut);
      mode = pf::mode_words;
      // The status is kept rather than returned at once, so that the name and position still reach
      // the caller, which words its note from them.
      if (end < position) {
        status = pack_unrecognised;
      } else {
        record.stored_size = record.unpacked_size = end - position;
      }
      stream.position = entry_position + l.step;
      break;
    }
    case index_layout::swapped: {
      record.stored_size = record.unpacked_size = read_nibble_swapped_le32({e + 4, 4});
      position = read_nibble_swapped_le32({e + 8, 4});
      mode = pf::mode_bytes;
      // The name comes from the member's first bytes, as many of the four as there are.
      std::uint8_t magic[4] = {};
      // Limits the look at the member to bytes that exist. A position outside the archive gives 0,
      // and the name then ends in ".bin".
      const std::size_t have = position < stream.size() ? std::min<std::uint64_t>(4, stream.size() - position) : 0;
      for (std::size_t i = 0; i < have; ++i) magic[i] = swap_nibbles(stream.data[position + i]);
      const char* ext = ".bin";
      if (have == 4 && std::equal(magic, magic + 4, "RIFF"))
        ext = ".wav";
      else if (have >= 2 && magic[0] == 'B' && magic[1] == 'M')
        ext = ".bmp";
      char name[32];
      // The number is the entry's position divided by the step, counted from the start of the file
      // and written in hex: position 36 with a step of 12 would give 00000003. Even 16 digits and
      // the extension fit in the buffer.
      std::snprintf(name, sizeof name, "%08llx%s", static_cast<unsigned long long>(entry_position / l.step), ext);
      record.name = name;
      stream.position = std::min<std::uint64_t>(position + have, stream.size());
      break;
    }
    case index_layout::repipack: {
      std::uint8_t plain[pf::repipack_step];
      // Deciphering works in place, so it is done on a copy to leave the archive's bytes as they
      // are.
      std::copy(e, e + pf::repipack_step, plain);
      decipher_repipack_entry(l.cipher, plain);
      byte_reader r(std::span<const std::uint8_t>(plain, sizeof plain));
      record.name = r.fixed_name(pf::repipack_name);
      position = r.le32();
      record.unpacked_size = r.le32();
      record.stored_size = r.le32();
      mode = r.le32();
      // Equal sizes are taken to mean stored data. extract_pack_member and extract_pack_entry
      // decide by the same comparison, so the three must change together.
      if (record.stored_size != record.unpacked_size) record.method = "lz77";
      stream.position = entry_position + l.step;
      break;
    }
  }
  if (data_mode) *data_mode = mode;
  if (data_position) *data_position = position;
  return status;
}

// Stops at the first entry that cannot be read and returns its status; the records read before it
// stay in the list.
pack_status list_pack_entries(pack_stream& stream, std::vector<pack_listing_record>& records) {
  records.clear();
  for (std::uint64_t i = 0; i < stream.layout.count; ++i) {
    pack_listing_record r;
    if (const pack_status s =
            read_pack_entry(r, stream, nullptr, nullptr, stream.layout.first + i * stream.layout.step);
        s != pack_ok)
      return s;
    records.push_back(std::move(r));
  }
  return pack_ok;
}

pack_status extract_pack_member(pack_stream& stream, const pack_listing_record& record, std::uint32_t data_mode,
                                std::uint64_t data_position, pack_sink& sink) {
  if (data_mode != pf::mode_words && data_mode != pf::mode_bytes) return pack_unrecognised;
  // An empty member is an empty file wherever it claims to be.
  if (record.stored_size == 0 && record.unpacked_size == 0) return pack_ok;
  if (!seek_pack_stream(stream, data_position)) return pack_io_error;
  // The index reader and earlier members may have left another key, so every member sets its own
  // before the first byte.
  stream.key = repipack_start_key(stream.layout.cipher);
  // The mode travels in the sink because both decoders take it from there when they filter a
  // block.
  sink.data_mode = data_mode;
  if (record.stored_size == record.unpacked_size) return copy_stored_member(stream, sink, record.stored_size);
  return decode_lz77_member(stream, sink, record.stored_size, record.unpacked_size);
}

pack_status extract_pack_entry(pack_stream& stream, std::uint64_t entry_position, member_output& out) {
  pack_listing_record record;
  std::uint32_t mode = 0;
  std::uint64_t position = 0;
  const pack_status s = read_pack_entry(record, stream, &mode, &position, entry_position);
  // An entry that could not be read has no name, so the note shows its number in the table
  // instead.
  const std::string shown = record.stored_name().empty() ? entry_label(stream.layout, entry_position)
                                                         : shown_member_name(record.stored_name());
  if (s == pack_io_error) {
    out.note(shown, "索引の項目を読めません");
    return s;
  }
  if (s != pack_ok) {
    out.note(shown, position >= stream.size() ? "アーカイブの外を指しています"
                                              : "次の項目の位置がこの項目の位置より前にあります");
    return s;
  }
  if (mode != pf::mode_words && mode != pf::mode_bytes) {
    out.note(shown, "対応していないデータ形式です（" + std::to_string(mode) + "）");
    return pack_unrecognised;
  }
  // The lambda captures by value because it may run on another thread after this function has
  // returned.
  return write_pack_member(out, stream, record, position, record.stored_size == record.unpacked_size,
                           [record, mode, position](pack_stream& from, pack_sink& sink) {
                             return extract_pack_member(from, record, mode, position, sink);
                           });
}

int extract_repipack_archive(platform::ui& ui, const std::filesystem::path& input,
                             const std::filesystem::path& output) {
  pack_stream stream;
  const pack_status s = open_pack_stream(input, stream);
  if (s != pack_ok) {
    // A head that names a layout whose table the file cannot hold is a damaged index, not another format.
    const bool cut_table = s == pack_unrecognised && stream.file && stream.file->size() >= pf::probe_bytes &&
                           probe_pack_layout(stream.file->bytes().first(pf::probe_bytes), UINT64_MAX, nullptr);
    log_note(input.string(), cut_table ? "RepiPack の目次がファイルの外まで続いています"
                             : s == pack_unrecognised ? "RepiPack アーカイブではないか、目次がファイルに合いません"
                                                      : "読めないか、アーカイブのヘッダーより短いファイルです");
    if (cut_table) show_worker_box(ui, box_index_damaged);
    return 0;
  }
  member_output out(output, stream.size());
  // Declared after `stream` and `out`, so it is destroyed first: its threads are joined while the
  // archive they read is still open.
  pack_members_behind behind;
  stream.behind = &behind;
  // The status of each entry is not looked at, as a failed one has left its note in `out` and the
  // rest are still worth extracting.
  for (std::uint64_t i = 0; i < stream.layout.count; ++i)
    extract_pack_entry(stream, stream.layout.first + i * stream.layout.step, out);
  // The outcomes of the background writers reach `out` here, so this has to come before the report
  // and the test for problems.
  behind.settle(out);
  stream.behind = nullptr;
  out.report(ui, caption_plain);
  return out.has_problems() ? 0 : 1;
}

// ---- LostPassage ---------------------------------------------------------------------

namespace {

// Leap years from year 1 to `year`.
std::int64_t leap_years_through(std::int64_t year) { return year / 4 - year / 100 + year / 400; }

int extract_lostpassage_archive(platform::ui& ui, const std::filesystem::path& input,
                                const std::filesystem::path& output) {
  pack_stream stream;
  const pack_status s = open_lostpassage_archive(input, stream);
  if (s != pack_ok) {
    // The right head with entries the file cannot hold is a damaged index, not another format.
    const bool cut_table = s == pack_unrecognised && stream.file && stream.file->size() >= pf::lostpassage_header &&
                           read_le32(stream.file->bytes().data() + 4) == pf::lostpassage_header &&
                           read_le32(stream.file->bytes().data()) != 0;
    log_note(input.string(), cut_table ? "LostPassage の項目がファイルの外まで続いています"
                             : s == pack_unrecognised ? "LostPassage アーカイブではないか、項目がファイルに合いません"
                                                      : "読めないか、アーカイブのヘッダーより短いファイルです");
    if (cut_table) show_worker_box(ui, box_index_damaged);
    return 0;
  }
  // Same order as for RepiPack: the writers are declared after the stream they read, settled
  // before the report, and taken out of the stream before they are destroyed.
  member_output out(output, stream.size());
  pack_members_behind behind;
  stream.behind = &behind;
  for (std::uint64_t i = 0; i < stream.layout.count; ++i)
    extract_lostpassage_entry(out, stream, stream.layout.first + i * stream.layout.step);
  behind.settle(out);
  stream.behind = nullptr;
  out.report(ui, caption_plain);
  return out.has_problems() ? 0 : 1;
}

}  // namespace

// Exchanges the halves of each byte and inverts it: 12 hex becomes 21, then DE. Applying it twice
// gives the first value back.
void unscramble_lostpassage_entry(std::span<std::uint8_t> entry) {
  for (auto& b : entry) b = static_cast<std::uint8_t>(~(b >> 4 | b << 4));
}

// Takes an entry that is already unscrambled. The reader moves forward with each call, so the
// order of these lines is the order of the fields.
lostpassage_entry parse_lostpassage_entry(std::span<const std::uint8_t> plain) {
  byte_reader r(plain);
  lostpassage_entry e;
  e.name = r.fixed_name(pf::lostpassage_name);
  e.stored_size = r.le32();
  e.offset = r.le32();
  e.method = r.le32();
  e.unpacked_size = r.le32();
  const auto date = r.bytes(pf::lostpassage_date_length);
  e.date.assign(date.begin(), date.end());
  return e;
}

pack_status open_lostpassage_archive(std::span<const std::uint8_t> bytes, pack_stream& stream) {
  stream.data = bytes;
  stream.source_fd = -1;
  stream.position = 0;
  stream.key = 0;
  stream.layout = {};
  if (bytes.size() < pf::lostpassage_header) return pack_io_error;
  const std::uint64_t count = read_le32(bytes.data());
  if (read_le32(bytes.data() + 4) != pf::lostpassage_header || count == 0 ||
      pf::lostpassage_header + count * pf::lostpassage_step > bytes.size())
    return pack_unrecognised;
  // Cipher 0 makes the filter an identity, so member data are copied or unpacked as stored; only
  // the index entries are scrambled.
  stream.layout = {count, pf::lostpassage_header, pf::lostpassage_step, pf::lostpassage_step, 0};
  // Entry offsets count from this base, not from the start of the file; read_lostpassage_entry
  // adds it.
  stream.data_base = read_le32(bytes.data() + 8);
  stream.position = pf::lostpassage_header;
  return pack_ok;
}

pack_status open_lostpassage_archive(const std::filesystem::path& archive, pack_stream& stream) {
  if (!open_pack_file(archive, stream)) return pack_io_error;
  const pack_status s = open_lostpassage_archive(stream.file->bytes(), stream);
  use_source_for_data(stream);
  return s;
}

pack_status read_lostpassage_entry(std::uint32_t* method, std::uint64_t* data_position, pack_stream& stream,
                                   pack_listing_record& record, std::uint64_t entry_position) {
  record = {};
  record.entry_position = entry_position;
  if (!seek_pack_stream(stream, entry_position) || stream.size() - entry_position < pf::lostpassage_step)
    return pack_io_error;
  std::array<std::uint8_t, pf::lostpassage_step> plain;
  // Reading into a local array gives the unscrambling something it may change. The seek check
  // above guarantees a full entry, so the returned count is not needed.
  read_pack_stream(stream, plain);
  unscramble_lostpassage_entry(plain);
  const lostpassage_entry e = parse_lostpassage_entry(plain);
  const std::size_t cut = find_name_start(e.name);
  record.path = e.name.substr(0, cut);
  record.name = e.name.substr(cut);
  // An unknown method is still listed with pack_ok; the extracting functions are the ones that
  // refuse it.
  record.method = e.method == pf::method_stored ? "raw" : e.method == pf::method_lz ? "lz77" : "unknown";
  record.stored_size = e.stored_size;
  record.unpacked_size = e.unpacked_size;
  record.date = parse_entry_date(e.date);
  if (method) *method = e.method;
  if (data_position) *data_position = stream.data_base + e.offset;
  return pack_ok;
}

pack_status extract_lostpassage_member(pack_stream& stream, const pack_listing_record& record, std::uint32_t method,
                                       std::uint64_t data_position, pack_sink& sink) {
  if (method != pf::method_stored && method != pf::method_lz) return pack_unrecognised;
  // The unpacked size alone decides here, so nothing is read even if the entry claims stored
  // bytes.
  if (record.unpacked_size == 0) return pack_ok;
  if (!seek_pack_stream(stream, data_position)) return pack_io_error;
  stream.key = 0;
  sink.data_mode = 0;
  if (method == pf::method_stored) return copy_stored_member(stream, sink, record.unpacked_size);
  return decode_lz77_member(stream, sink, record.stored_size, record.unpacked_size);
}

pack_status extract_lostpassage_entry(member_output& out, pack_stream& stream, std::uint64_t entry_position) {
  pack_listing_record record;
  std::uint32_t method = 0;
  std::uint64_t position = 0;
  if (read_lostpassage_entry(&method, &position, stream, record, entry_position) != pack_ok) {
    out.note("（位置 " + std::to_string(entry_position) + " の項目）", "索引の項目を読めません");
    return pack_io_error;
  }
  if (method != pf::method_stored && method != pf::method_lz) {
    out.note(shown_member_name(record.stored_name()), "対応していない圧縮方式です（" + std::to_string(method) + "）");
    return pack_unrecognised;
  }
  // A stored member is as long as its unpacked size says.
  pack_listing_record sized = record;
  // write_pack_member measures the range and any shortage by stored_size, so it has to be the
  // length that extract_lostpassage_member will really copy.
  if (method == pf::method_stored) sized.stored_size = record.unpacked_size;
  return write_pack_member(out, stream, sized, position, method == pf::method_stored,
                           [record, method, position](pack_stream& from, pack_sink& sink) {
                             return extract_lostpassage_member(from, record, method, position, sink);
                           });
}

int extract_lostpassage_sound_archive(platform::ui& ui, const std::filesystem::path& input,
                                      const std::filesystem::path& output) {
  return extract_lostpassage_archive(ui, input, output);
}

int extract_lostpassage_image_archive(platform::ui& ui, const std::filesystem::path& input,
                                      const std::filesystem::path& output) {
  return extract_lostpassage_archive(ui, input, output);
}

// ---- Dates --------------------------------------------------------------------------

std::int64_t parse_decimal(std::string_view characters) {
  // "2004" builds up as 2, 20, 200, 2004, and an empty text gives 0. Characters are not checked,
  // so callers must pick out the digit columns themselves.
  std::int64_t v = 0;
  for (char c : characters) v = v * 10 + static_cast<unsigned char>(c) - 48;
  return v;
}

bool is_leap_year(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

std::int64_t parse_entry_date(std::string_view text) {
  std::array<char, pf::lostpassage_date_length> t;
  // Missing characters count as '0': a text that ends after the day means midnight, and one that
  // ends before the month gives month 0 and so the result 0.
  t.fill('0');
  std::copy_n(text.begin(), std::min(text.size(), t.size()), t.begin());
  const std::string_view d(t.data(), t.size());
  // The fields sit at fixed columns and the characters between them are skipped unread, so any
  // separators do.
  std::int64_t year = parse_decimal(d.substr(0, 4));
  const std::int64_t month = parse_decimal(d.substr(5, 2));
  const std::int64_t day = parse_decimal(d.substr(8, 2));
  const std::int64_t hour = parse_decimal(d.substr(11, 2));
  const std::int64_t minute = parse_decimal(d.substr(14, 2));
  const std::int64_t second = parse_decimal(d.substr(17, 2));
  // The month indexes the table below and must be 1 to 12. The other fields have no such limit: a
  // day or hour beyond its range simply carries over in the sum.
  if (month < 1 || month > 12) return 0;
  if (year < 1970) year = 1970;
  static constexpr std::int64_t days_before_month[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  // Full years times 365 plus the leap days before this year. For 2004 that is 365 * 34 = 12410,
  // plus 485 - 477 = 8, which makes 12418 days up to 1 January.
  std::int64_t days = 365 * (year - 1970) + leap_years_through(year - 1) - leap_years_through(1969);
  days += days_before_month[month - 1];
  // The table is for common years, so the leap day is added from March on. 1 March 2004 is 12418 +
  // 59 + 1 = 12478 days, and 09:00 that day gives 1078099200 after the shift from Japan time.
  if (is_leap_year(year) && month > 2) ++days;
  // The text is Japan time (UTC+9).
  return days * 86400 + ((day - 1) * 24 + hour) * 3600 + minute * 60 + second - 32400;
}

}  // namespace qm
