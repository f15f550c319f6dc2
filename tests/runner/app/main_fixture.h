// The application object on the headless host, started on a game of one
// script, for the tests of its parts.
#pragma once

#include "platform/headless_runner_host.h"
#include "platform/headless_ui.h"
#include "platform/ui.h"
#include "runner/app/main_program.h"
#include "runner/core/file_serializer.h"
#include "runner/core/recording_audio_backend.h"
#include "runner/core/system.h"
#include "runner/core/value_texts.h"
#include "tests/support/runner/fake_glyph_source.h"
#include "tests/support/runner/mkpack.h"
#include "tests/support/shared/scratch_folder.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vespra {

// Keeps every repaint asked for, with whether it was wanted at once.
class painting_host : public platform::headless_runner_host {
 public:
  using headless_runner_host::headless_runner_host;
  void invalidate(const platform::host_rect& area, bool now) override {
    painted.emplace_back(area, now);
    headless_runner_host::invalidate(area, now);
  }
  std::vector<std::pair<platform::host_rect, bool>> painted;
};

// A selection entry's "sel_info" text with only its box and colour.
inline shared_string selection_box_text(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                                        packed_colour colour) {
  selection_info entry;
  entry.marker = 1;
  entry.left = left;
  entry.top = top;
  entry.right = right;
  entry.bottom = bottom;
  entry.colour = colour;
  return format_selection_info(entry);
}

// The application object on the headless host, started on a game of one script.
class main_test : public ::testing::Test {
 protected:
  void start(const std::string& script) {
    test_support::write_unpack_folder(scratch_.path(), {{"script.txt", script}});
    // The runner's alerts show in the same boxes as the host's.
    platform::set_current_ui(&boxes_);
    m_.standard_error = &err_;
    files_.clear();
    m_.set_runner_folder(scratch_.path().string() + "/");
    m_.set_command_line({"vespra"});
    ASSERT_TRUE(m_.start_up());
  }
  // Selection entry n's box by its edges, as a script puts it up.
  void put_selection_box(std::int32_t n, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                         packed_colour colour) {
    m_.system->set_text_value(ids::sel_info + n, selection_box_text(left, top, right, bottom, colour));
  }
  void TearDown() override {
    m_.shut_down();
    files_.clear();
    platform::set_current_ui(nullptr);
  }

  test_support::scratch_folder scratch_;
  std::ostringstream out_;
  // What the application wrote on standard error.
  std::ostringstream err_;
  platform::headless_ui boxes_{&out_};
  painting_host host_{out_, boxes_};
  std::vector<std::string> audio_lines_;
  recording_audio_backend audio_{[this](const std::string& line) { audio_lines_.push_back(line); }};
  file_serializer& files_ = file_serializer::instance();
  main m_{host_, audio_, files_, std::make_unique<test_support::fake_glyph_source>()};
};

}  // namespace vespra
