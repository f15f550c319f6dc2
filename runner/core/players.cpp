/*
 * Plays CD track ranges and whole wave files through the audio back end, logging its refusals and
 * returning false for them. A looping CD range is repeated by hand: the back end's end report is
 * posted, matched against the current device and play number, and then starts the same range
 * again. A wave is loaded from the game data into a buffer that the player holds until it is
 * stopped. A stop that the back end refuses leaves either player's state as it was.
 */
#include "runner/core/players.h"

#include "runner/core/file_serializer.h"
#include "runner/core/log.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace vespra {

namespace {

// The drive types the diagnostics name: no such path, or a path that is not a
// CD device.
constexpr unsigned type_no_root = 1;
constexpr unsigned type_unknown = 0;
constexpr int game_area = 2;

}  // namespace

cd_player::cd_player(audio_backend& backend, gui_post post)
    : backend_(backend), post_(std::move(post)), self_(std::make_shared<cd_player*>(this)) {
  // The sink captures a weak pointer and its own copy of the poster, not the player, so a posted
  // report that runs after destruction fails to lock and does nothing.
  std::weak_ptr<cd_player*> self = self_;
  gui_post poster = post_;
  backend_.set_cd_end_sink([self, poster](cd_end end) {
    if (!poster) return;
    poster([self, end] {
      if (auto alive = self.lock()) (*alive)->on_end(end);
    });
  });
}

cd_player::~cd_player() {
  close_device();
  backend_.set_cd_end_sink({});
}

bool cd_player::open_device(const shared_string& drive) {
  log_report("report : cd player::open device - cd device open(%s)\n", drive.c_str());
  // The old device is closed first, so a failure further down leaves no device open.
  if (!close_device()) return false;
  std::vector<std::string> devices = backend_.cd_devices();
  std::string path = drive.str();
  if (path.empty() && !devices.empty()) path = devices.front();
  if (path.empty() || std::find(devices.begin(), devices.end(), path) == devices.end()) {
    std::error_code ec;
    unsigned type = !path.empty() && std::filesystem::exists(path, ec) ? type_unknown : type_no_root;
    log_error("error : cd player::open device - bad type(%u)\n", type);
    return false;
  }
  std::uint32_t device = 0;
  if (int error = backend_.cd_open(path, device)) {
    log_error("error : cd player::open device - open error(%d)\n", error);
    return false;
  }
  device_id_ = device;
  drive_ = path;
  return true;
}

bool cd_player::close_device() {
  if (!device_id_) return true;
  stop();
  if (int error = backend_.cd_close(device_id_)) {
    log_error("error : cd player::close device - close error(%d)\n", error);
    return false;
  }
  device_id_ = 0;
  drive_ = shared_string();
  return true;
}

bool cd_player::play(std::int32_t from, std::int32_t to, bool loop) {
  if (!device_id_) return false;
  // Asking again for the looping range that is already playing leaves it undisturbed; a range that
  // does not loop is started afresh.
  if (from == from_ && to == to_ && loop == loop_ && loop_) return true;
  // The new number is stored only once the back end accepts the play. If play 5 is refused,
  // play_number_ stays 4 and an end report of play 4 still counts.
  std::uint64_t number = play_number_ + 1;
  bool notify = loop && post_;
  if (int error = backend_.cd_play(device_id_, from, to, notify, number)) {
    log_error("error : cd player::play - play error(%d)\n", error);
    return false;
  }
  play_number_ = number;
  from_ = from;
  to_ = to;
  loop_ = loop;
  return true;
}

bool cd_player::stop() {
  if (!device_id_) return false;
  if (from_ < 1) return true;
  if (int error = backend_.cd_stop(device_id_)) {
    log_error("error : cd player::stop - stop error(%d)\n", error);
    return false;
  }
  // Makes end reports of the stopped play that are still waiting fail the number check in
  // on_end().
  ++play_number_;
  loop_ = false;
  from_ = -1;
  to_ = -1;
  return true;
}

// The range is cleared before the replay because play() would otherwise take it for one still
// running and return true without starting it.
bool cd_player::on_notify() {
  std::int32_t from = from_;
  std::int32_t to = to_;
  bool loop = loop_;
  from_ = -1;
  to_ = -1;
  loop_ = false;
  if (loop) return play(from, to, loop);
  return true;
}

void cd_player::on_end(cd_end end) {
  // A stop or a newer play since then has made this report stale.
  if (end.device != device_id_ || end.play != play_number_ || from_ < 1) return;
  on_notify();
}

wave_player::wave_player(audio_backend& backend, file_serializer& files) : backend_(backend), files_(files) {}

wave_player::~wave_player() {
  if (holds_sound()) stop();
}

bool wave_player::play(const shared_string& file, bool loop) {
  if (file.compare(file_) == 0 && loop == loop_ && loop_) return true;
  if (holds_sound() && !stop()) return false;
  file_ = shared_string();
  loop_ = false;
  file_data data;
  if (!files_.load_file_data(data, file, game_area)) {
    log_error("error : wave player::play - load error(%s)\n", file.c_str());
    return false;
  }
  sound_.resize(data.size());
  if (data.read(sound_.data(), data.size()) != data.size()) {
    log_error("error : wave player::play - read error\n");
    sound_ = byte_buffer();
    return false;
  }
  if (!backend_.wave_play(file, {sound_.data(), sound_.size()}, loop)) {
    log_error("error : wave player::play - play error\n");
    sound_ = byte_buffer();
    return false;
  }
  file_ = file;
  loop_ = loop;
  return true;
}

// The buffer is released only after the back end has stopped. On a refusal the sound stays held,
// and play() then fails too unless it is asked for the same looping file.
bool wave_player::stop() {
  if (!backend_.wave_stop()) {
    log_error("error : wave player::stop - stop error\n");
    return false;
  }
  file_ = shared_string();
  loop_ = false;
  sound_ = byte_buffer();
  return true;
}

}  // namespace vespra
