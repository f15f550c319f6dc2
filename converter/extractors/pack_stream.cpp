// The pack layer both readers share: a stream over the archive's bytes, a sink
// for one member, refills through the member's data filter, and the copying
// and LZSS decoding of members.
#include <algorithm>
#include <cstring>

#include "converter/extractors/pack_archives.h"
#include "converter/extractors/pack_format.h"
#include "converter/toolkit/lzss.h"
#include "platform/fd_io.h"
#include "platform/text.h"

namespace qm {

namespace {

// Plain archives need no refill buffer: their bytes go from the mapping to the output.
bool filter_is_identity(std::uint32_t data_mode, std::uint32_t cipher) {
  return data_mode == pack_format::mode_words ? cipher != 1 && cipher != 2 : cipher < 1 || cipher > 3;
}

}  // namespace

// ---- Stream -------------------------------------------------------------------------

pack_status open_pack_stream(std::span<const std::uint8_t> bytes, pack_stream& stream) {
  stream.data = bytes;
  stream.position = 0;
  stream.layout = {};
  stream.key = 0;
  stream.data_base = 0;
  if (bytes.size() < pack_format::probe_bytes) return pack_io_error;
  return probe_pack_layout(bytes.first(pack_format::probe_bytes), bytes.size(), &stream.layout) ? pack_ok
                                                                                                : pack_unrecognised;
}

pack_status open_pack_stream(const std::filesystem::path& archive, pack_stream& stream) {
  stream.file = file_bytes::open(archive);
  if (!stream.file) return pack_io_error;
  return open_pack_stream(stream.file->bytes(), stream);
}

bool seek_pack_stream(pack_stream& stream, std::uint64_t position) {
  if (position > stream.size()) return false;
  stream.position = position;
  return true;
}

std::size_t read_pack_stream(pack_stream& stream, std::span<std::uint8_t> buffer) {
  const std::size_t n =
      static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), stream.size() - stream.position));
  if (n != 0) std::memcpy(buffer.data(), stream.data.data() + stream.position, n);
  stream.position += n;
  return n;
}

void close_pack_stream(pack_stream& stream) {
  stream.data = {};
  stream.file.reset();
  stream.position = 0;
}

// ---- Sink ---------------------------------------------------------------------------

pack_status open_pack_sink(const std::filesystem::path& target, pack_sink& sink) {
  free_pack_sink(sink);
  make_member_folders(target);
  sink.file.emplace(target);
  if (!sink.file->ok()) {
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
    const std::size_t got = static_cast<std::size_t>(std::min<std::uint64_t>(n, stream.size() - stream.position));
    if (got == 0) return false;
    if (sink.input.size() < got) sink.input.resize(got);
    // Filtered on the way from the archive into the buffer.
    stream.key = filter_pack_bytes(sink.data_mode, stream.layout.cipher, stream.data.subspan(stream.position, got),
                                   std::span<std::uint8_t>(sink.input.data(), got), stream.key);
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
    free_pack_sink(sink);
    return pack_io_error;
  }
  if (sink.file) {
    const bool committed = sink.file->commit();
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
}

// ---- Members ------------------------------------------------------------------------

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
  const bool plain = filter_is_identity(sink.data_mode, stream.layout.cipher);
  std::uint64_t done = 0;
  while (done < size) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, pack_refill_bytes));
    const std::size_t got = static_cast<std::size_t>(std::min<std::uint64_t>(n, stream.size() - stream.position));
    if (got == 0) return pack_io_error;
    std::span<const std::uint8_t> block = stream.data.subspan(stream.position, got);
    if (!plain) {
      if (sink.input.size() < got) sink.input.resize(got);
      const std::span<std::uint8_t> filtered(sink.input.data(), got);
      stream.key = filter_pack_bytes(sink.data_mode, stream.layout.cipher, block, filtered, stream.key);
      block = filtered;
    }
    if (const pack_status s = write_pack_sink(sink, block); s != pack_ok) return s;
    stream.position += got;
    done += got;
  }
  return pack_ok;
}

pack_status write_pack_member(member_output& out, const pack_stream& stream, const pack_listing_record& record,
                              std::uint64_t data_position, bool raw,
                              const std::function<pack_status(pack_sink&)>& fill) {
  const std::string stored_name = record.stored_name();
  const auto target = out.path_for(stored_name);
  if (!target) return pack_unrecognised;
  const std::string shown = shown_member_name(stored_name);
  // A stored member is fitted to the archive here (a cut one is noted as such); LZ input
  // only has to start inside it, as its output is counted below.
  const std::uint64_t start = data_position;
  std::uint64_t end = start + record.stored_size;
  if (!raw && start < stream.size()) end = std::min(end, stream.size());
  const auto range = out.range_for(shown, start, end);
  if (!range) return pack_io_error;
  const bool cut_noted = raw && range->end - range->start < record.stored_size;

  pack_sink sink;
  if (open_pack_sink(*target, sink) != pack_ok) {
    out.note(shown, "書き出し先のファイルを作れません");
    return pack_io_error;
  }
  const pack_status s = fill(sink);
  if (flush_pack_sink(sink) != pack_ok || sink.write_failed) {
    free_pack_sink(sink);
    out.note(shown, "書き出しに失敗しました");
    return pack_io_error;
  }
  const std::uint64_t written = sink.written;
  if (commit_pack_sink(sink) != pack_ok) {
    out.note(shown, "書き出しに失敗しました");
    return pack_io_error;
  }
  if (s != pack_ok && !cut_noted)
    out.note(shown, "データが途中で終わっているため、" + std::to_string(record.unpacked_size) + " バイトのうち " +
                        std::to_string(written) + " バイトだけ書き出しました");
  return s;
}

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
