// Any bytes as a package for the carvers' readers: the bitmap walk stays inside
// the data and its sizes add up to no more than the data; the block scan
// reports each block at most once, in order, each hit a real signature; the
// key analysis agrees with the scan for the keys it reports.
//
// Build and run (clang):
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I. \
//     tests/fuzz/carvers_fuzz.cpp converter/extractors/signature_carvers.cpp \
//     converter/media/staged_file.cpp converter/toolkit/byte_reader.cpp platform/fd_io.cpp \
//     platform/pending_file.cpp platform/files.cpp -o /tmp/carvers_fuzz
//   /tmp/carvers_fuzz -max_total_time=300 -max_len=8000
#include "converter/extractors/signature_carvers.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);

  std::uint64_t total = 0;
  for (std::uint32_t n : qm::walk_tactics_bitmaps(bytes)) {
    if (n < 14) std::abort();
    total += n;
  }
  if (total > size) std::abort();

  for (std::string_view sig :
       {qm::riff_signature, qm::jpeg_signature, qm::jfif_signature, std::string_view("Xiph.Org")}) {
    const std::size_t block = sig == qm::jfif_signature ? qm::jfif_block_size : qm::carve_block_size;
    const auto hits = qm::find_block_hits(bytes, sig, block);
    for (std::size_t i = 0; i < hits.size(); ++i) {
      if (hits[i] + sig.size() > size || std::memcmp(data + hits[i], sig.data(), sig.size()) != 0) std::abort();
      if (i > 0 && hits[i] / block <= hits[i - 1] / block) std::abort();
    }
    const auto pieces = qm::pieces_from_hits(hits, size, sig == qm::jfif_signature ? -6 : 0);
    for (const auto& p : pieces)
      if (p.start > p.end || p.end > size) std::abort();
  }

  const auto keys = qm::keys_with_hits(bytes, qm::riff_signature);
  if (keys.test(255)) std::abort();
  for (int k = 0; k < 255; ++k) {
    if (!keys.test(k)) continue;
    std::string sig(qm::riff_signature);
    for (char& c : sig) c = static_cast<char>(c ^ k);
    if (qm::find_block_hits(bytes, sig).empty()) std::abort();
  }
  return 0;
}
