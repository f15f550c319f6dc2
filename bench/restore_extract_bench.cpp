// Two extractions against `cp -r` of the files they should give, in the same
// run and from the same page cache: a YKC001 archive of 2,000 members (400 MB
// by default) and a FilePack of 500 "pga" images whose PNG heads are restored
// (100 MB). Prints the best of five runs of each and our time as a ratio of cp's.
//
// usage: restore_extract_bench [folder to work in: a fresh one is made beneath it] [YKC members] [member bytes]
// [FilePack members]
#include "converter/extractors/filepack_archives.h"
#include "converter/extractors/magic_archives.h"
#include "platform/headless_ui.h"
#include "tests/support/shared/bench_timing.h"
#include "tests/support/shared/scratch_folder.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void put_le32(std::vector<char>& v, std::size_t at, std::uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<char>(x >> (8 * i));
}

void fill(std::vector<char>& buf, std::uint32_t seed) {
  std::uint32_t x = seed * 2654435761u + 1;
  for (std::size_t i = 0; i + 4 <= buf.size(); i += 4) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    std::copy_n(reinterpret_cast<const char*>(&x), 4, buf.data() + i);
  }
}

void write_file(const fs::path& p, const char* data, std::size_t n) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(data, static_cast<std::streamsize>(n));
}

std::string ykc_name(std::size_t i) {
  static const char* folders[] = {"BGM", "cg\\ev", "cg\\bg", "voice", "se"};
  char name[64];
  std::snprintf(name, sizeof name, "%s\\m%05zu.bin", folders[i % 5], i);
  return name;
}

std::string slashes(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

// YKC001: members from 24, the names after them, the index to the end.
void make_ykc(const fs::path& archive, const fs::path& expected, std::size_t count, std::size_t member_bytes) {
  std::ofstream out(archive, std::ios::binary);
  std::vector<char> head(24, 0);
  std::copy_n("YKC001", 6, head.begin());
  std::vector<char> body(member_bytes);
  std::string names;
  std::vector<char> index(count * 20, 0);
  std::size_t at = head.size();
  const std::size_t names_at = head.size() + count * member_bytes;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string n = ykc_name(i);
    put_le32(index, i * 20, static_cast<std::uint32_t>(names_at + names.size()));
    put_le32(index, i * 20 + 4, static_cast<std::uint32_t>(n.size() + 1));
    put_le32(index, i * 20 + 8, static_cast<std::uint32_t>(at));
    put_le32(index, i * 20 + 12, static_cast<std::uint32_t>(member_bytes));
    names += n;
    names += '\0';
    at += member_bytes;
  }
  put_le32(head, 16, static_cast<std::uint32_t>(names_at + names.size()));
  out.write(head.data(), static_cast<std::streamsize>(head.size()));
  for (std::size_t i = 0; i < count; ++i) {
    fill(body, static_cast<std::uint32_t>(i));
    out.write(body.data(), static_cast<std::streamsize>(body.size()));
    write_file(expected / slashes(ykc_name(i)), body.data(), body.size());
  }
  out.write(names.data(), static_cast<std::streamsize>(names.size()));
  out.write(index.data(), static_cast<std::streamsize>(index.size()));
}

// FilePack of "pga" members: 11 bytes of their own, then the PNG from byte 16.
void make_filepack(const fs::path& archive, const fs::path& expected, std::size_t count, std::size_t member_bytes) {
  std::vector<char> index(12 + count * 40, 0);
  std::copy_n("FilePack", 8, index.begin());
  put_le32(index, 8, static_cast<std::uint32_t>(count));
  std::size_t at = index.size();
  for (std::size_t i = 0; i < count; ++i) {
    char name[32] = {};
    std::snprintf(name, sizeof name, "cg\\ev%04zu.pga", i);
    for (std::size_t k = 0; k < 32; ++k) index[12 + i * 40 + k] = static_cast<char>(~name[k]);
    put_le32(index, 12 + i * 40 + 32, static_cast<std::uint32_t>(member_bytes));
    put_le32(index, 12 + i * 40 + 36, static_cast<std::uint32_t>(at));
    at += member_bytes;
  }
  std::ofstream out(archive, std::ios::binary);
  out.write(index.data(), static_cast<std::streamsize>(index.size()));
  std::vector<char> png(member_bytes + 5);
  for (std::size_t i = 0; i < count; ++i) {
    fill(png, static_cast<std::uint32_t>(i) + 7);
    std::copy(qm::filepack_archives_format::png_head.begin(), qm::filepack_archives_format::png_head.end(),
              png.begin());
    std::copy_n("OWNHEAD0000", 11, png.begin() + 5);  // the member: 11 own bytes, then the PNG from 16
    out.write(png.data() + 5, static_cast<std::streamsize>(member_bytes));
    std::copy(qm::filepack_archives_format::png_head.begin(), qm::filepack_archives_format::png_head.end(),
              png.begin());
    char name[32];
    std::snprintf(name, sizeof name, "cg/ev%04zu.png", i);
    write_file(expected / name, png.data(), png.size());
  }
}

struct result {
  double cp, ours;
};

template <class Extract>
result race(const fs::path& work, const fs::path& expected, Extract extract) {
  result r{1e9, 1e9};
  for (int run = 0; run < 5; ++run) {
    fs::remove_all(work / "out_cp");
    fs::remove_all(work / "out_ours");
    fs::create_directories(work / "out_ours");
    // Each side starts with no dirty pages of the other waiting to be written back.
    ::sync();
    r.cp = std::min(r.cp, test_support::seconds_of([&] { test_support::copy_folder(expected, work / "out_cp"); }));
    ::sync();
    r.ours = std::min(r.ours, test_support::seconds_of([&] {
                        if (extract(work / "out_ours") != 1) {
                          std::cerr << "extraction failed\n";
                          std::exit(1);
                        }
                      }));
  }
  if (std::system(("diff -r '" + expected.string() + "' '" + (work / "out_ours").string() + "'").c_str()) != 0) {
    std::cerr << "extracted files differ from the expected ones\n";
    std::exit(1);
  }
  fs::remove_all(work / "out_cp");
  fs::remove_all(work / "out_ours");
  return r;
}

void print(const char* what, std::size_t count, std::size_t bytes, const result& r) {
  std::printf("%s: %zu members, %.0f MB\n", what, count, static_cast<double>(bytes) / 1e6);
  std::printf("  cp -r      %.3f s\n  ours       %.3f s\n  ratio      %.2f x cp\n", r.cp, r.ours, r.ours / r.cp);
}

}  // namespace

int main(int argc, char** argv) {
  // A folder of its own beneath the one named: what is already there is never touched.
  const test_support::scratch_folder scratch(argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path(),
                                             "qm_restore_bench.");
  const fs::path& work = scratch.path();
  const std::size_t count = argc > 2 ? std::stoul(argv[2]) : 2000;
  const std::size_t member_bytes = argc > 3 ? std::stoul(argv[3]) : 200'000;
  const std::size_t images = argc > 4 ? std::stoul(argv[4]) : 500;

  platform::headless_ui ui;

  make_ykc(work / "sample.dat", work / "ykc_expected", count, member_bytes);
  const result ykc = race(work, work / "ykc_expected", [&](const fs::path& out) {
    return qm::extract_feng_ykc_archive(ui, {.input = work / "sample.dat", .output = out.string() + "/"}, 1, 0, 0);
  });
  fs::remove_all(work / "ykc_expected");
  fs::remove(work / "sample.dat");

  make_filepack(work / "sample.pak", work / "pak_expected", images, member_bytes);
  const result pak = race(work, work / "pak_expected", [&](const fs::path& out) {
    return qm::extract_palette_filepack(ui, {.id = 155, .input = work / "sample.pak", .output = out.string() + "/"});
  });
  if (!ui.boxes.empty()) {
    std::cerr << "unexpected box: " << ui.boxes.front().text << "\n";
    return 1;
  }
  print("YKC001 extract", count, count * member_bytes, ykc);
  print("FilePack pga restore", images, images * (member_bytes + 5), pak);
  return 0;
}
