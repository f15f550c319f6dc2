/*
 * Runs libbz2 between a caller's buffers and a byte channel, with the ring holding plain bytes and
 * io holding compressed ones. Reading goes channel, io, decoder, ring, caller, and fill() runs
 * when the ring cannot satisfy a request; writing goes the other way through drain(). The first
 * three compressed bytes are exchanged for the stream's own signature as they cross the channel. A
 * failure sticks in the coder and shows in later results. A written stream is complete only after
 * bz_close, because destroying it does not drain what is still held.
 */
#include "common/bz_file.h"

#include <bzlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace common {

namespace {

class file_stream_channel : public byte_channel {
 public:
  explicit file_stream_channel(std::FILE* f) : file_(f) {}
  ~file_stream_channel() override {
    if (file_) std::fclose(file_);
  }
  std::FILE* release() { return std::exchange(file_, nullptr); }
  std::ptrdiff_t read(std::span<std::uint8_t> dest) override {
    std::size_t got = std::fread(dest.data(), 1, dest.size(), file_);
    // Bytes that arrived before an error are returned first; the error flag stays set, so the next
    // empty read reports it.
    if (got == 0 && std::ferror(file_)) return -1;
    return static_cast<std::ptrdiff_t>(got);
  }
  bool write(std::span<const std::uint8_t> src) override {
    return std::fwrite(src.data(), 1, src.size(), file_) == src.size();
  }
  bool close() override {
    bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
    // fclose stands before `&& ok` so that it runs even after a failed flush, and clearing file_
    // keeps the destructor from closing twice.
    ok = std::fclose(std::exchange(file_, nullptr)) == 0 && ok;
    return ok;
  }

 private:
  std::FILE* file_;
};

constexpr std::size_t io_size = 65536;
constexpr std::string_view bz_magic = "BZh";

}  // namespace

std::unique_ptr<byte_channel> file_channel(std::FILE* file) { return std::make_unique<file_stream_channel>(file); }

// Refers back to its owning bz_file. It is the last member there, so it is destroyed first, while
// the mode its destructor reads still exists.
struct bz_coder {
  bz_file& f;
  std::array<std::uint8_t, 3> signature{};
  bz_stream strm{};
  bool live = false;
  bool failed = false;
  std::vector<std::uint8_t> io;  // compressed bytes on their way
  std::size_t io_used = 0;       // write side: bytes waiting in io
  std::uint64_t io_total = 0;    // compressed bytes passed so far
  bool source_ended = false;     // read side: the channel reported its end

  explicit bz_coder(bz_file& owner) : f(owner) {}
  ~bz_coder() {
    // Set only after libbz2's init succeeded; before that there is no library state to end.
    if (!live) return;
    if (f.mode == 'w')
      BZ2_bzCompressEnd(&strm);
    else
      BZ2_bzDecompressEnd(&strm);
  }

  // Our signature in place of bzip2's on the way out, and back on the way in.
  void swap_signature_out(std::uint8_t* p, std::size_t n) {
    // io_total + i is the position in the whole stream, so a signature split over buffers still
    // works: after a 2-byte piece, the next piece changes only its first byte.
    for (std::size_t i = 0; i < n && io_total + i < 3; ++i) p[i] = signature[io_total + i];
  }
  bool swap_signature_in(std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n && io_total + i < 3; ++i) {
      if (p[i] != signature[io_total + i]) return false;
      p[i] = static_cast<std::uint8_t>(bz_magic[io_total + i]);
    }
    return true;
  }

  void fail() {
    failed = true;
    // Ending the ring makes bz_read stop asking for more once the bytes already decoded are taken.
    ring_mark_end(*f.ring);
  }

  // Read side: decode into the ring until it is full or the stream has ended.
  void fill() {
    byte_ring& ring = *f.ring;
    while (ring.count < ring.size && !ring.end) {
      if (strm.avail_in == 0 && !source_ended) {
        std::ptrdiff_t got = f.channel->read({io.data(), io.size()});
        if (got < 0) return fail();
        if (got == 0) {
          source_ended = true;
        } else {
          // The swap must come before io_total grows, since it uses that total as the position of
          // the first byte.
          if (!swap_signature_in(io.data(), static_cast<std::size_t>(got))) return fail();
          io_total += static_cast<std::uint64_t>(got);
          strm.next_in = reinterpret_cast<char*>(io.data());
          strm.avail_in = static_cast<unsigned>(got);
        }
      }
      // This may be only the part up to the wrap; the outer loop then fills the rest from the
      // start of the storage.
      auto room = ring.writable();
      strm.next_out = reinterpret_cast<char*>(room.data());
      strm.avail_out = static_cast<unsigned>(room.size());
      int rc = BZ2_bzDecompress(&strm);
      std::size_t produced = room.size() - strm.avail_out;
      ring.commit(produced);
      // Decoding stops at the first end of stream; input left after it is not decoded.
      if (rc == BZ_STREAM_END) {
        ring_mark_end(ring);
        return;
      }
      if (rc != BZ_OK) return fail();
      if (produced == 0 && strm.avail_in == 0 && source_ended) return fail();  // cut short
    }
  }

  void flush_io() {
    if (io_used == 0 || failed) return;
    swap_signature_out(io.data(), io_used);
    if (!f.channel->write({io.data(), io_used})) failed = true;
    io_total += io_used;
    io_used = 0;
  }

  // Write side: code what the ring holds; with `finish`, end the stream too.
  void drain(bool finish) {
    byte_ring& ring = *f.ring;
    while (ring.count > 0 && !failed) {
      auto piece = ring.readable();
      strm.next_in = const_cast<char*>(reinterpret_cast<const char*>(piece.data()));
      strm.avail_in = static_cast<unsigned>(piece.size());
      while (strm.avail_in > 0 && !failed) {
        strm.next_out = reinterpret_cast<char*>(io.data() + io_used);
        strm.avail_out = static_cast<unsigned>(io.size() - io_used);
        if (BZ2_bzCompress(&strm, BZ_RUN) != BZ_RUN_OK) failed = true;
        io_used = io.size() - strm.avail_out;
        // Compressed bytes leave only when io is full; a partial buffer waits for later calls or
        // for the finish.
        if (io_used == io.size()) flush_io();
      }
      ring.consume(piece.size());
    }
    // BZ_FINISH_OK means the library still holds output, so the call repeats with an emptied io
    // until BZ_STREAM_END, and each round is flushed.
    while (finish && !failed) {
      strm.next_in = nullptr;
      strm.avail_in = 0;
      strm.next_out = reinterpret_cast<char*>(io.data() + io_used);
      strm.avail_out = static_cast<unsigned>(io.size() - io_used);
      int rc = BZ2_bzCompress(&strm, BZ_FINISH);
      io_used = io.size() - strm.avail_out;
      if (rc != BZ_STREAM_END && rc != BZ_FINISH_OK) failed = true;
      flush_io();
      if (rc == BZ_STREAM_END) break;
    }
  }
};

bz_file::bz_file() = default;
bz_file::~bz_file() = default;

namespace {

// Leaves `channel` untouched unless the stream was opened.
bz_file_ptr open_on(std::unique_ptr<byte_channel>& channel, std::string_view mode, std::string_view signature) {
  if (signature.size() != 3) return nullptr;
  try {
    auto f = std::make_unique<bz_file>();
    for (char c : mode) {
      if (c >= '0' && c <= '9')
        f->level = c - '0';
      else if (c == 'r' || c == 'w')
        f->mode = c;
    }
    if (f->mode == 'w' && f->level < 1) return nullptr;  // bzip2 has no block size 0
    f->ring = create_byte_ring(bz_ring_size);
    if (!f->ring) return nullptr;
    f->coder = std::make_unique<bz_coder>(*f);
    bz_coder& c = *f->coder;
    std::memcpy(c.signature.data(), signature.data(), 3);
    c.io.resize(io_size);
    int rc = f->mode == 'w' ? BZ2_bzCompressInit(&c.strm, f->level, 0, 0) : BZ2_bzDecompressInit(&c.strm, 0, 0);
    if (rc != BZ_OK) return nullptr;
    c.live = true;
    // Moved only after everything that can fail, so each earlier return leaves the channel with
    // the caller.
    f->channel = std::move(channel);
    return f;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

bz_file_ptr bz_open(std::unique_ptr<byte_channel> channel, std::string_view mode, std::string_view signature) {
  if (!channel) return nullptr;
  return open_on(channel, mode, signature);
}

bz_file_ptr bz_open(std::FILE* file, std::string_view mode, std::string_view signature) {
  if (!file) return nullptr;
  std::unique_ptr<byte_channel> channel;
  try {
    channel = file_channel(file);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  auto f = open_on(channel, mode, signature);
  // Without the release, destroying the channel here would close the caller's FILE.
  if (!f) static_cast<file_stream_channel*>(channel.get())->release();  // the FILE stays the caller's
  return f;
}

std::ptrdiff_t bz_read(bz_file& f, std::uint8_t* dest, std::size_t n) {
  if (f.mode != 'r') return -1;
  std::size_t remaining = n;
  while (remaining > 0) {
    // Capped at count, so the ring never refuses the request. For 100000 bytes of a longer stream,
    // starting empty, the takes are 0, 65536 and 34464, with a fill between them.
    auto take = static_cast<std::int32_t>(std::min<std::size_t>(remaining, static_cast<std::size_t>(f.ring->count)));
    ring_read_block(*f.ring, dest, take);
    dest += take;
    remaining -= static_cast<std::size_t>(take);
    if (remaining == 0 || f.ring->end) break;
    f.coder->fill();
  }
  std::size_t got = n - remaining;
  // A failure is held back while there are bytes to return; the next call, finding none, gives -1.
  if (got == 0 && f.coder->failed) return -1;
  return static_cast<std::ptrdiff_t>(got);
}

std::ptrdiff_t bz_write(bz_file& f, const std::uint8_t* src, std::size_t n) {
  if (f.mode != 'w' || f.coder->failed) return -1;
  std::size_t remaining = n;
  while (remaining > 0) {
    auto piece =
        static_cast<std::int32_t>(std::min<std::size_t>({remaining, io_size, static_cast<std::size_t>(f.ring->size)}));
    ring_write_block(*f.ring, src, piece);  // fits: drain() left the ring empty
    f.coder->drain(false);
    if (f.coder->failed) return -1;
    remaining -= static_cast<std::size_t>(piece);
    src += piece;
  }
  // Success means the coder accepted the bytes; some may still wait in libbz2 or io.
  return static_cast<std::ptrdiff_t>(n);
}

int bz_close(bz_file_ptr f) {
  if (!f) return -1;
  ring_mark_end(*f->ring);
  // The tail must go out before the channel closes; the close itself happens even after a failure,
  // so the channel is still released.
  if (f->mode == 'w' && !f->coder->failed) f->coder->drain(true);
  bool ok = f->channel->close();
  return ok && !f->coder->failed ? 0 : -1;
}

}  // namespace common
