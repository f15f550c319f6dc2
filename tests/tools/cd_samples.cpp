// Writes a disc for the fake CD drive and the WAVE files a rip of it gives,
// for the program tests.
//
// usage: cd_samples FOLDER
//   FOLDER/disc.txt          one drive; track 1 data at 0, audio tracks 2, 3, 4
//                            at 100, 107, 133, lead-out 160
//   FOLDER/expected/TrackNN.wav   the three audio tracks
//   FOLDER/expected/Track03.cut.wav  track 3 up to a read error at sector 120
//   FOLDER/expected/Track03.cut125.wav  track 3 up to a read error at sector 125
#include "tests/support/shared/cd_fixtures.h"
#include "tests/support/shared/whole_file.h"

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: cd_samples FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  test_support::write_text(folder / "disc.txt", test_support::fake_cd_script(test_support::small_disc()));
  test_support::write_file(folder / "expected/Track02.wav", test_support::cd_wave(100, 7));
  test_support::write_file(folder / "expected/Track03.wav", test_support::cd_wave(107, 26));
  test_support::write_file(folder / "expected/Track04.wav", test_support::cd_wave(133, 27));
  test_support::write_file(folder / "expected/Track03.cut.wav", test_support::cd_wave(107, 13));
  test_support::write_file(folder / "expected/Track03.cut125.wav", test_support::cd_wave(107, 18));
  return 0;
}
