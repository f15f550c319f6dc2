// The runner's two audio outputs: a CD player that loops a track range by
// replaying it when its end comes back, and a wave player holding one whole
// WAVE file. Both live on the GUI thread; the back end's end reports reach
// them only through the posting seam.
#pragma once

#include "runner/core/audio_backend.h"
#include "runner/core/file_data.h"
#include "runner/core/shared_string.h"
#include "runner/core/system_seams.h"

#include <cstdint>
#include <memory>

namespace vespra {

class file_serializer;

class cd_player {
 public:
  cd_player(audio_backend& backend, gui_post post);
  // Closes an open device.
  ~cd_player();
  cd_player(const cd_player&) = delete;
  cd_player& operator=(const cd_player&) = delete;

  // `drive` is a device path; empty: the first device listed.
  bool open_device(const shared_string& drive);
  bool close_device();
  bool play(std::int32_t from, std::int32_t to, bool loop);
  bool stop();
  // The device reported the end of the range playing.
  bool on_notify();

  const shared_string& drive() const { return drive_; }
  std::uint32_t device_id() const { return device_id_; }
  std::int32_t from_track() const { return from_; }
  std::int32_t to_track() const { return to_; }
  bool looping() const { return loop_; }

 private:
  void on_end(cd_end end);

  audio_backend& backend_;
  gui_post post_;
  // Stays valid while posted end reports wait; the player may be gone by then.
  std::shared_ptr<cd_player*> self_;
  shared_string drive_;
  std::int32_t from_ = -1;
  std::int32_t to_ = -1;
  bool loop_ = false;
  std::uint32_t device_id_ = 0;
  // Counts plays and stops, so a late end report of an older play is dropped.
  std::uint64_t play_number_ = 0;
};

class wave_player {
 public:
  wave_player(audio_backend& backend, file_serializer& files);
  // Stops a held sound.
  ~wave_player();
  wave_player(const wave_player&) = delete;
  wave_player& operator=(const wave_player&) = delete;

  bool play(const shared_string& file, bool loop);
  bool stop();

  const shared_string& current_file() const { return file_; }
  bool looping() const { return loop_; }
  bool holds_sound() const { return !sound_.empty(); }

 private:
  audio_backend& backend_;
  file_serializer& files_;
  shared_string file_;
  bool loop_ = false;
  byte_buffer sound_;
};

// Both players as the game state drives them.
class audio_players : public audio_port {
 public:
  audio_players(audio_backend& backend, file_serializer& files, gui_post post)
      : cd(backend, std::move(post)), wave(backend, files) {}
  // The CD goes first, as the application has always ended them.
  ~audio_players() override { cd.close_device(); }
  audio_players(const audio_players&) = delete;
  audio_players& operator=(const audio_players&) = delete;

  bool cd_play(std::int32_t first, std::int32_t last, bool loop) override { return cd.play(first, last, loop); }
  bool cd_stop() override { return cd.stop(); }
  bool wave_play(const shared_string& file, bool loop) override { return wave.play(file, loop); }
  bool wave_stop() override { return wave.stop(); }

  cd_player cd;
  wave_player wave;
};

}  // namespace vespra
