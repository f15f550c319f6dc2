/*
 * Expands SZDD data by checking the header, bounding the stated size by what the body could
 * produce, and only then decoding; the file version reads, expands and writes in that order.
 */
#include "converter/toolkit/lz_expand.h"

#include "converter/toolkit/byte_reader.h"
#include "platform/pending_file.h"

#include <algorithm>
#include <new>

namespace qm {

bool is_szdd(std::span<const std::uint8_t> data) {
  return data.size() >= szdd_magic.size() && std::equal(szdd_magic.begin(), szdd_magic.end(), data.begin());
}

int lz_expand(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
  if (!is_szdd(data)) {
    out.assign(data.begin(), data.end());
    return lz_ok;
  }
  // Cleared before the header checks, so a refused header or size leaves no old bytes behind.
  out = {};
  if (data.size() < szdd_header_size || data[szdd_magic.size()] != szdd_method) return lz_bad_header;
  byte_reader header(data);
  header.seek(szdd_size_offset);
  const std::uint32_t size = header.le32();
  const std::span<const std::uint8_t> body = data.subspan(szdd_header_size);
  // A 17-byte body allows 1 * 144 + 18 = 162 bytes; a larger claim is refused before the output is
  // sized.
  if (size > lzss_max_output(body.size())) return lz_too_large;
  out.assign(size, 0);
  const lzss_result r = lzss_decode(szdd_lzss, body, out);
  if (r.produced != size) {
    out = {};
    return lz_truncated;
  }
  return lz_ok;
}

int lz_expand_file(const std::filesystem::path& input, const std::filesystem::path& output) {
  auto in = file_bytes::read_in(input);
  if (!in) return lz_no_input;
  std::vector<std::uint8_t> expanded;
  const int r = lz_expand(in->bytes(), expanded);
  // Nothing has been written yet, so a failed expansion leaves an existing output file as it was.
  if (r != lz_ok) return r;
  return platform::write_file_replacing(output, expanded.data(), expanded.size(), {.unnamed = true}) ? lz_ok
                                                                                                     : lz_no_output;
}

}  // namespace qm
