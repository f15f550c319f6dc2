// The ".bnd" container: the "bnd" bzip2 stream of one file, sealed under a
// key derived from a compression certificate, with the file's full path.
//
// Layout (all of it authenticated):
//   "WPBN", version 1, 16-byte salt, 24-byte secretstream header,
//   u16 LE length of the header chunk, the header chunk (u16 LE path length,
//   the path's bytes), then the stream in chunks of 65,536 plain bytes, the
//   last one (possibly shorter) tagged final.
// The key is BLAKE2b over the 257 certificate bytes with the salt, so two
// containers of one file differ and a certificate that differs anywhere,
// even in its last byte, opens nothing.
#pragma once

#include "common/compression_certificate.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace wardpress {

using certificate = common::compression_certificate;

// Longest stored path; a longer one is refused, never cut.
inline constexpr std::size_t max_stored_path = 4095;

enum class bnd_status {
  ok,
  input_failed,          // the file to compress could not be read
  output_failed,         // the container or the restored file could not be written
  path_too_long,         // the path to store is empty or longer than max_stored_path
  not_a_container,       // no container magic, unknown version, or the header is cut short
  certificate_mismatch,  // the header does not open under this certificate
  damaged,               // a later chunk was changed, cut or reordered, or the stream inside is bad
};

// Writes a container of everything `input_fd` reads to `output_fd`.
bnd_status compress_to_bnd(int output_fd, int input_fd, const certificate& cert, std::string_view stored_path);

// An opened container whose header has passed the certificate check.
class bnd_reader {
 public:
  bnd_reader();
  ~bnd_reader();
  // Reads the header from `container_fd` (which must stay open while the
  // reader lives); nothing else is read or written. On a failure `why`, when
  // given, says in words what was wrong and at which byte of the container.
  static bnd_status open(int container_fd, const certificate& cert, std::unique_ptr<bnd_reader>& out,
                         std::string* why = nullptr);
  // The full path of the compressed file, as stored.
  const std::string& stored_path() const { return path_; }
  // Deciphers and expands the rest into `output_fd`; ok only when the whole
  // container checked out to its final chunk. `why` as for open().
  bnd_status expand_to(int output_fd, std::string* why = nullptr);

  struct state;

 private:
  std::unique_ptr<state> s_;
  std::string path_;
};

// open() and expand_to() in one; `stored_path` receives the stored path.
bnd_status expand_from_bnd(int output_fd, int container_fd, const certificate& cert, std::string& stored_path);

// Reads exactly compression_certificate_size bytes from a regular file of that
// size; on a failure `why`, when given, says in words why not.
bool read_certificate(const char* path, certificate& out, std::string* why = nullptr);

}  // namespace wardpress
