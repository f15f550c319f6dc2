#include "compressor/bnd_container.h"

#include "common/byte_order.h"
#include "common/bz_file.h"
#include "common/shared_texts.h"
#include "platform/fd_io.h"
#include "platform/files.h"

#include <sodium.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

namespace wardpress {

using platform::read_full;
using platform::write_all;

namespace {

constexpr std::array<std::uint8_t, 4> magic = {'W', 'P', 'B', 'N'};
constexpr std::uint8_t version = 1;
constexpr std::size_t salt_size = crypto_generichash_blake2b_SALTBYTES;  // 16
constexpr std::size_t key_size = crypto_secretstream_xchacha20poly1305_KEYBYTES;
constexpr std::size_t stream_header_size = crypto_secretstream_xchacha20poly1305_HEADERBYTES;
constexpr std::size_t tag_size = crypto_secretstream_xchacha20poly1305_ABYTES;
constexpr std::size_t chunk_size = 65536;
// The stream inside carries this in place of bzip2's "BZh".
constexpr std::string_view bnd_signature = "bnd";
constexpr std::size_t preamble_size = magic.size() + 1 + salt_size + stream_header_size;
// Binds the key to this use of the certificate.
constexpr char personal[crypto_generichash_blake2b_PERSONALBYTES + 1] = "wardpress.bnd.v1";

bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

struct key_bytes {
  std::array<std::uint8_t, key_size> k{};
  ~key_bytes() { sodium_memzero(k.data(), k.size()); }
};

bool derive_key(const certificate& cert, const std::uint8_t* salt, key_bytes& key) {
  return crypto_generichash_blake2b_salt_personal(key.k.data(), key.k.size(), cert.data(), cert.size(), nullptr, 0,
                                                  salt, reinterpret_cast<const unsigned char*>(personal)) == 0;
}

// The compressed stream on its way out: sealed in chunks, the last tagged final.
class sealing_channel : public common::byte_channel {
 public:
  sealing_channel(int fd, crypto_secretstream_xchacha20poly1305_state& st) : fd_(fd), st_(st) {
    plain_.reserve(chunk_size);
    sealed_.resize(chunk_size + tag_size);
  }
  bool write(std::span<const std::uint8_t> src) override {
    while (!src.empty()) {
      // A full chunk waits until more comes, since only the last one is final.
      if (plain_.size() == chunk_size && !seal(0)) return false;
      std::size_t n = std::min(src.size(), chunk_size - plain_.size());
      plain_.insert(plain_.end(), src.begin(), src.begin() + static_cast<std::ptrdiff_t>(n));
      src = src.subspan(n);
    }
    return true;
  }
  bool close() override { return seal(crypto_secretstream_xchacha20poly1305_TAG_FINAL); }

 private:
  bool seal(unsigned char tag) {
    unsigned long long len = 0;
    crypto_secretstream_xchacha20poly1305_push(&st_, sealed_.data(), &len, plain_.data(), plain_.size(), nullptr, 0,
                                               tag);
    plain_.clear();
    return write_all(fd_, sealed_.data(), static_cast<std::size_t>(len));
  }

  int fd_;
  crypto_secretstream_xchacha20poly1305_state& st_;
  std::vector<std::uint8_t> plain_, sealed_;
};

}  // namespace

struct bnd_reader::state {
  int fd = -1;
  std::uint64_t body_at = 0;  // the container's byte where the sealed chunks begin
  crypto_secretstream_xchacha20poly1305_state st{};
  ~state() { sodium_memzero(&st, sizeof st); }
};

namespace {

// How many bytes `fd` holds from byte `at` on, where it now stands; when the
// size is not known it reads to the end to count them.
std::uint64_t bytes_after(int fd, std::uint64_t at) {
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
    return static_cast<std::uint64_t>(st.st_size) > at ? static_cast<std::uint64_t>(st.st_size) - at : 0;
  std::uint64_t count = 0;
  std::array<std::uint8_t, 4096> sink{};
  for (std::ptrdiff_t got; (got = read_full(fd, sink.data(), sink.size())) > 0;)
    count += static_cast<std::uint64_t>(got);
  return count;
}

// The compressed stream on its way in: each chunk opened and checked before
// any of its bytes are handed on.
class opening_channel : public common::byte_channel {
 public:
  explicit opening_channel(bnd_reader::state& s) : s_(s), at_(s.body_at) {
    sealed_.resize(chunk_size + tag_size);
    plain_.resize(chunk_size);
  }
  std::ptrdiff_t read(std::span<std::uint8_t> dest) override {
    if (failed_) return -1;
    if (pos_ == len_) {
      if (final_) return 0;
      if (!next_chunk()) {
        failed_ = true;
        return -1;
      }
      if (len_ == 0) return 0;
    }
    std::size_t n = std::min(dest.size(), len_ - pos_);
    std::memcpy(dest.data(), plain_.data() + pos_, n);
    pos_ += n;
    return static_cast<std::ptrdiff_t>(n);
  }
  // Whether everything up to the final chunk, and nothing after it, was read and checked.
  bool complete() {
    while (!failed_ && (!final_ || pos_ < len_)) {
      if (pos_ < len_)
        return refuse("圧縮されたデータの終わりの後に余分なデータがあります（バイト " + std::to_string(at_) +
                      " までのデータの中）");
      if (!next_chunk()) failed_ = true;
    }
    return !failed_;
  }
  bool failed() const { return failed_; }
  // What went wrong, in words, with the byte of the container where it shows.
  const std::string& problem() const { return problem_; }
  // The container's byte up to which the chunks were read.
  std::uint64_t read_up_to() const { return at_; }

 private:
  bool next_chunk() {
    const std::uint64_t chunk_at = at_;
    std::ptrdiff_t got = read_full(s_.fd, sealed_.data(), sealed_.size());
    if (got < 0) return refuse("バイト " + std::to_string(chunk_at) + " から先を読めません");
    at_ += static_cast<std::uint64_t>(got);
    if (got == 0) return refuse("バイト " + std::to_string(chunk_at) + " で終わっていて、最後のデータがありません");
    if (got < static_cast<std::ptrdiff_t>(tag_size))
      return refuse("バイト " + std::to_string(chunk_at) + " からのデータが途中で切れています");
    unsigned long long len = 0;
    unsigned char tag = 0;
    if (crypto_secretstream_xchacha20poly1305_pull(&s_.st, plain_.data(), &len, &tag, sealed_.data(),
                                                   static_cast<unsigned long long>(got), nullptr, 0) != 0) {
      // The file's last bytes: a good final chunk may end before them.
      if (got < static_cast<std::ptrdiff_t>(sealed_.size()) || bytes_after(s_.fd, at_) == 0) {
        if (const std::size_t end = final_chunk_within(static_cast<std::size_t>(got)); end != 0)
          return trailing_bytes(chunk_at + end, static_cast<std::uint64_t>(got) - end);
      }
      return refuse("バイト " + std::to_string(chunk_at) +
                    " からのデータが壊れています（切れたか、書き換えられたか、順番が入れ替わっています）");
    }
    pos_ = 0;
    len_ = static_cast<std::size_t>(len);
    if (tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL) {
      if (const std::uint64_t more = bytes_after(s_.fd, at_); more != 0) return trailing_bytes(at_, more);
      final_ = true;
      return true;
    }
    // Only the final chunk may be short; a short one without the tag was cut.
    if (tag == crypto_secretstream_xchacha20poly1305_TAG_MESSAGE && got == static_cast<std::ptrdiff_t>(sealed_.size()))
      return true;
    return refuse("バイト " + std::to_string(chunk_at) + " からのデータが途中で切れています");
  }
  bool refuse(std::string why) {
    problem_ = std::move(why);
    return false;
  }
  // The length of the final chunk that the first `got` bytes of sealed_ begin
  // with, when a shorter piece of them is one; 0 when none is. Short pieces
  // are tried first and long ones (a few bytes after the end) alternately, so
  // that both a small last chunk and a short tail are found soon.
  std::size_t final_chunk_within(std::size_t got) {
    if (got <= tag_size) return 0;
    auto opens_final = [&](std::size_t n) {
      crypto_secretstream_xchacha20poly1305_state trial = s_.st;
      unsigned char tag = 0;
      const bool ok = crypto_secretstream_xchacha20poly1305_pull(&trial, plain_.data(), nullptr, &tag, sealed_.data(),
                                                                 n, nullptr, 0) == 0 &&
                      tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL;
      sodium_memzero(&trial, sizeof trial);
      return ok;
    };
    for (std::size_t low = tag_size, high = got - 1; low <= high; ++low, --high) {
      if (opens_final(high)) return high;
      if (low != high && opens_final(low)) return low;
    }
    return 0;
  }
  // A whole container followed by `count` bytes from byte `end`: still refused,
  // since the file is not what was written.
  bool trailing_bytes(std::uint64_t end, std::uint64_t count) {
    return refuse("圧縮したファイルの終わり（バイト " + std::to_string(end) + "）の後に " + std::to_string(count) +
                  " バイトの余分なデータがあります");
  }

  bnd_reader::state& s_;
  std::vector<std::uint8_t> sealed_, plain_;
  std::size_t pos_ = 0, len_ = 0;
  std::uint64_t at_;
  bool final_ = false, failed_ = false;
  std::string problem_;
};

// A header cut short, in words: `need` bytes were wanted from byte `from` and `got` came.
std::string header_cut(std::size_t from, std::size_t need, std::ptrdiff_t got) {
  return "ヘッダーが途中で終わっています（バイト " + std::to_string(from) + " から " + std::to_string(need) +
         " バイトのところ、" + std::to_string(got < 0 ? 0 : got) + " バイトしかありません）";
}

}  // namespace

bnd_status compress_to_bnd(int output_fd, int input_fd, const certificate& cert, std::string_view stored_path) {
  if (stored_path.empty() || stored_path.size() > max_stored_path) return bnd_status::path_too_long;
  if (!sodium_ready()) return bnd_status::output_failed;

  std::vector<std::uint8_t> head;
  head.reserve(magic.size() + 1 + salt_size + stream_header_size + 2);
  head.insert(head.end(), magic.begin(), magic.end());
  head.push_back(version);
  std::array<std::uint8_t, salt_size> salt{};
  randombytes_buf(salt.data(), salt.size());
  head.insert(head.end(), salt.begin(), salt.end());

  key_bytes key;
  if (!derive_key(cert, salt.data(), key)) return bnd_status::output_failed;
  crypto_secretstream_xchacha20poly1305_state st;
  std::array<std::uint8_t, stream_header_size> stream_header{};
  crypto_secretstream_xchacha20poly1305_init_push(&st, stream_header.data(), key.k.data());
  head.insert(head.end(), stream_header.begin(), stream_header.end());

  // The header chunk: the path, with everything before it as associated data.
  std::vector<std::uint8_t> plain(2 + stored_path.size());
  common::store_le16(plain.data(), static_cast<std::uint16_t>(stored_path.size()));
  std::copy(stored_path.begin(), stored_path.end(), plain.begin() + 2);
  common::append_le16(head, static_cast<std::uint16_t>(plain.size() + tag_size));
  std::vector<std::uint8_t> sealed(plain.size() + tag_size);
  crypto_secretstream_xchacha20poly1305_push(&st, sealed.data(), nullptr, plain.data(), plain.size(), head.data(),
                                             head.size(), crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
  head.insert(head.end(), sealed.begin(), sealed.end());
  if (!write_all(output_fd, head.data(), head.size())) return bnd_status::output_failed;

  auto bz = common::bz_open(std::make_unique<sealing_channel>(output_fd, st), "w", bnd_signature);
  if (!bz) return bnd_status::output_failed;
  std::vector<std::uint8_t> buf(chunk_size);
  for (;;) {
    std::ptrdiff_t got = read_full(input_fd, buf.data(), buf.size());
    if (got < 0) {
      sodium_memzero(&st, sizeof st);
      return bnd_status::input_failed;
    }
    if (got == 0) break;
    if (common::bz_write(*bz, buf.data(), static_cast<std::size_t>(got)) < 0) {
      sodium_memzero(&st, sizeof st);
      return bnd_status::output_failed;
    }
  }
  int rc = common::bz_close(std::move(bz));
  sodium_memzero(&st, sizeof st);
  return rc == 0 ? bnd_status::ok : bnd_status::output_failed;
}

bnd_reader::bnd_reader() : s_(std::make_unique<state>()) {}
bnd_reader::~bnd_reader() = default;

bnd_status bnd_reader::open(int container_fd, const certificate& cert, std::unique_ptr<bnd_reader>& out,
                            std::string* why) {
  out.reset();
  auto fail = [why](bnd_status status, std::string text) {
    if (why) *why = std::move(text);
    return status;
  };
  if (!sodium_ready()) return fail(bnd_status::not_a_container, "暗号のライブラリを使えません");
  std::array<std::uint8_t, preamble_size + 2> head{};
  std::ptrdiff_t got = read_full(container_fd, head.data(), head.size());
  if (got != static_cast<std::ptrdiff_t>(head.size()))
    return fail(bnd_status::not_a_container, header_cut(0, head.size(), got));
  if (!std::equal(magic.begin(), magic.end(), head.begin()) || head[magic.size()] != version)
    return fail(bnd_status::not_a_container, "圧縮したファイルではありません（バイト 0 からの " +
                                                 std::to_string(magic.size() + 1) +
                                                 " バイトが識別子と版に合いません）");
  const std::uint8_t* salt = head.data() + magic.size() + 1;
  const std::uint8_t* stream_header = salt + salt_size;
  std::size_t sealed_len = common::read_le16(head.data() + preamble_size);
  if (sealed_len < tag_size + 2 + 1 || sealed_len > tag_size + 2 + max_stored_path)
    return fail(bnd_status::not_a_container, "ヘッダーが壊れています（バイト " + std::to_string(preamble_size) +
                                                 " の長さ " + std::to_string(sealed_len) + " はありえない値です）");
  std::vector<std::uint8_t> sealed(sealed_len);
  got = read_full(container_fd, sealed.data(), sealed.size());
  if (got != static_cast<std::ptrdiff_t>(sealed.size()))
    return fail(bnd_status::not_a_container, header_cut(head.size(), sealed.size(), got));

  // The whole header, bytes 0 to `end`, is sealed under the certificate's key:
  // a wrong certificate and a changed header byte look alike.
  const std::size_t end = head.size() + sealed.size() - 1;
  const std::string mismatch =
      "証明書が違うか、ヘッダー（バイト 0 から " + std::to_string(end) + " まで）が壊れています";
  auto r = std::make_unique<bnd_reader>();
  r->s_->fd = container_fd;
  r->s_->body_at = head.size() + sealed.size();
  key_bytes key;
  if (!derive_key(cert, salt, key)) return fail(bnd_status::not_a_container, "暗号のライブラリを使えません");
  if (crypto_secretstream_xchacha20poly1305_init_pull(&r->s_->st, stream_header, key.k.data()) != 0)
    return fail(bnd_status::certificate_mismatch, mismatch);
  std::vector<std::uint8_t> plain(sealed_len - tag_size);
  unsigned char tag = 0;
  if (crypto_secretstream_xchacha20poly1305_pull(&r->s_->st, plain.data(), nullptr, &tag, sealed.data(), sealed.size(),
                                                 head.data(), head.size()) != 0)
    return fail(bnd_status::certificate_mismatch, mismatch);
  // Authenticated from here on: a bad shape is a writer's bug, not a wrong certificate.
  if (tag != crypto_secretstream_xchacha20poly1305_TAG_MESSAGE ||
      std::size_t{common::read_le16(plain.data())} != plain.size() - 2)
    return fail(bnd_status::damaged, "ヘッダーの中身が壊れています（バイト " + std::to_string(head.size()) + " から " +
                                         std::to_string(end) + " まで）");
  r->path_.assign(plain.begin() + 2, plain.end());
  out = std::move(r);
  return bnd_status::ok;
}

bnd_status bnd_reader::expand_to(int output_fd, std::string* why) {
  auto owned = std::make_unique<opening_channel>(*s_);
  opening_channel* source = owned.get();
  auto bz = common::bz_open(std::move(owned), "r", bnd_signature);
  if (!bz) return bnd_status::output_failed;
  std::vector<std::uint8_t> buf(chunk_size);
  std::ptrdiff_t got;
  while ((got = common::bz_read(*bz, buf.data(), buf.size())) > 0) {
    if (!write_all(output_fd, buf.data(), static_cast<std::size_t>(got))) return bnd_status::output_failed;
  }
  const bool complete = got >= 0 && source->complete();
  if (complete && common::bz_close(std::move(bz)) == 0) return bnd_status::ok;
  if (why) {
    if (!source->problem().empty())
      *why = source->problem();
    else  // every chunk checked out: the stream inside them is what does not decode
      *why =
          "圧縮されたデータを展開できません（バイト " + std::to_string(source->read_up_to()) + " までを読んだところ）";
  }
  return bnd_status::damaged;
}

bnd_status expand_from_bnd(int output_fd, int container_fd, const certificate& cert, std::string& stored_path) {
  std::unique_ptr<bnd_reader> r;
  bnd_status s = bnd_reader::open(container_fd, cert, r);
  if (s != bnd_status::ok) return s;
  stored_path = r->stored_path();
  return r->expand_to(output_fd);
}

bool read_certificate(const char* path, certificate& out, std::string* why) {
  auto refuse = [&](std::string text) {
    sodium_memzero(out.data(), out.size());
    if (why) *why = std::move(text);
    return false;
  };
  // A pipe or device named as the certificate is refused before it can block.
  std::error_code ec;
  platform::unique_fd fd = platform::open_regular_for_reading(path, ec);
  if (!fd) return refuse("開けません（" + common::text_reason(ec.value()) + "）");
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return refuse("開けません（" + common::text_reason(errno) + "）");
  if (st.st_size != static_cast<off_t>(out.size()))
    return refuse("圧縮証明書ではありません（大きさが " + std::to_string(st.st_size) + " バイトで、" +
                  std::to_string(out.size()) + " バイトではありません）");
  const std::ptrdiff_t got = read_full(fd.get(), out.data(), out.size());
  if (got < 0) return refuse("読めません（" + common::text_reason(errno) + "）");
  std::uint8_t extra;
  // Shrank or grew while we read: not the certificate it was.
  if (got != static_cast<std::ptrdiff_t>(out.size()) || read_full(fd.get(), &extra, 1) != 0)
    return refuse("読んでいる間に大きさが変わりました");
  return true;
}

}  // namespace wardpress
