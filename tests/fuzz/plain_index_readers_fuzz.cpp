// Any bytes as the index of every plain index-table archive: each reader
// either refuses the bytes with a format_error or returns members, never more
// than the bytes could describe, and never reads outside them.
//
// Build and run (clang):
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I. \
//     tests/fuzz/plain_index_readers_fuzz.cpp converter/extractors/plain_index_readers.cpp \
//     converter/toolkit/byte_reader.cpp -o /tmp/plain_index_readers_fuzz
//   /tmp/plain_index_readers_fuzz -max_total_time=600 -max_len=20000
#include "converter/extractors/august_nsa_archives.h"
#include "converter/extractors/circus_archive.h"
#include "converter/extractors/gift_archive.h"
#include "converter/extractors/libido_archive.h"
#include "converter/extractors/patisserie_lst_archive.h"
#include "converter/extractors/ryokucha_archive.h"
#include "converter/extractors/unison_archives.h"
#include "converter/extractors/witch_archive.h"
#include "converter/extractors/xuse_archives.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

// The smallest entry of any of these layouts is 14 bytes (August); Witch and
// Patisserie records are longer still. One member per byte is a generous bound.
void check(const std::vector<qm::indexed_member>& members, std::size_t size) {
  if (members.size() > size) std::abort();
}

template <class F>
void each(F read, std::size_t size) {
  try {
    check(read(), size);
  } catch (const qm::format_error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const qm::byte_reader r(bytes);
  each([&] { return qm::read_gift_index(r); }, size);
  each([&] { return qm::read_unison_shift_index(r, qm::unison_archives_format::unison_shift_bgm_se); }, size);
  each([&] { return qm::read_unison_shift_index(r, qm::unison_archives_format::unison_shift_voice); }, size);
  each([&] { return qm::read_circus_voice_index(r, 36); }, size);
  each([&] { return qm::read_circus_voice_index(r, 48); }, size);
  each([&] { return qm::read_witch_index(r); }, size);
  each([&] { return qm::read_libido_index(r); }, size);
  each([&] { return qm::read_august_index(r, qm::august_nsa_archives_format::august_princess_holiday); }, size);
  each([&] { return qm::read_august_index(r, qm::august_nsa_archives_format::august_hanihani); }, size);
  each([&] { return qm::read_patisserie_records(r, size); }, size);
  each([&] { return qm::read_ryokucha_index(r); }, size);
  each([&] { return qm::read_xuse_cg_index(r); }, size);
  each([&] { return qm::read_xuse_sound_index(r); }, size);
  if (qm::read_patisserie_names(bytes).size() > size) std::abort();
  if (size >= 24 && qm::unison_shift_member_name(bytes.first(24)).size() > 25) std::abort();
  return 0;
}
