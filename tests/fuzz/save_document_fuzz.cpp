// Any bytes as a save document taken in by the game state: as a snapshot, a
// profile and read flags. Nothing may read out of bounds or run away on
// hostile counts; what the state wrote must read back to the same document;
// a few ticks then run the restored call stack down.
#include "runner/core/system.h"
#include "runner/core/xml.h"
#include "tests/support/runner/system_fakes.h"
#include "tests/support/runner/xml_builder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

using namespace vespra;

void check(bool ok) {
  if (!ok) std::abort();
}

xml reread(const xml& doc) {
  std::optional<xml> back = test_support::reread(doc);
  check(back.has_value());
  return *back;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  file_data in;
  in.assign_text(std::string_view(reinterpret_cast<const char*>(data), size));
  xml doc;
  if (!doc.load(in)) return 0;

  test_support::fake_scripts scripts;
  test_support::recording_audio audio;
  test_support::k_step_transitions transitions;
  vespra::system s{test_support::fake_seams(scripts, audio, transitions)};

  // The kind decides: each loader refuses the others' documents.
  doc.kind = "profile";
  check(s.load_profile(doc));
  doc.kind = "snapshot";
  check(s.load_snapshot(doc));
  doc.kind = "readflag";
  check(s.load_read_flags(doc));

  xml profile, snapshot, flags;
  check(s.save_profile(profile) && s.save_snapshot(snapshot) && s.save_read_flags(flags));

  vespra::system again{test_support::fake_seams(scripts, audio, transitions)};
  check(again.load_profile(reread(profile)) && again.load_snapshot(reread(snapshot)) &&
        again.load_read_flags(reread(flags)));
  xml profile2, snapshot2, flags2;
  check(again.save_profile(profile2) && again.save_snapshot(snapshot2) && again.save_read_flags(flags2));
  check(profile2.values == profile.values && snapshot2.values == snapshot.values && flags2.values == flags.values);

  for (int i = 0; i < 8; ++i) s.tick(1 + i * 100);
  return 0;
}
