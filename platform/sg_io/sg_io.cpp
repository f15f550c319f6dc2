/*
 * Lists the sr devices from the device directory and sysfs, and turns a request into an SG_IO call
 * and the reply into a result. system_backend bundles the listing with the plain system calls,
 * while execute reaches the device only through the backend's ioctl, so a different backend can
 * answer in its place. Sysfs details are optional: a device whose type or address cannot be read
 * is still listed.
 */
#include "platform/sg_io/sg_io.h"

#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <system_error>

namespace platform::scsi {

namespace fs = std::filesystem;

namespace {

// "sr12" -> 12; -1 for anything else.
int sr_number(const std::string& name) {
  // At least one character must follow "sr", and the number must use up the rest: "sr" and "sr1a"
  // both give -1.
  if (name.size() < 3 || name.compare(0, 2, "sr") != 0) return -1;
  int n = -1;
  auto [end, ec] = std::from_chars(name.data() + 2, name.data() + name.size(), n);
  if (ec != std::errc() || end != name.data() + name.size()) return -1;
  return n;
}

int read_type(const fs::path& file) {
  std::ifstream in(file);
  int type = -1;
  if (!(in >> type)) return -1;
  return type;
}

// "2:0:1:0" -> host, channel, target, lun.
bool parse_hctl(const std::string& s, device_info& d) {
  // Parsed into a local array first, so `d` is untouched unless the whole string fits: "2:0:1" and
  // "2:0:1:0x" both fail.
  int v[4];
  const char* p = s.data();
  const char* end = s.data() + s.size();
  for (int i = 0; i < 4; ++i) {
    auto [next, ec] = std::from_chars(p, end, v[i]);
    if (ec != std::errc()) return false;
    p = next;
    if (i < 3) {
      if (p == end || *p != ':') return false;
      ++p;
    }
  }
  if (p != end) return false;
  d.host = v[0];
  d.channel = v[1];
  d.target = v[2];
  d.lun = v[3];
  return true;
}

}  // namespace

std::vector<device_info> list_sr_devices(const device_roots& roots) {
  std::vector<device_info> out;
  std::error_code ec;
  // The error_code overloads keep a missing or unreadable directory from throwing; the loop ends
  // and what was found so far is returned.
  for (fs::directory_iterator it(roots.dev, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const int n = sr_number(name);
    if (n < 0) continue;
    device_info d;
    d.path = (roots.dev / name).string();
    d.number = n;
    const fs::path sysdev = roots.sys / "class" / "block" / name / "device";
    d.type = read_type(sysdev / "type");
    std::error_code ec2;
    // Resolves the link to the real device directory, whose name holds the address. The separate
    // ec2 matters: a failure stored in `ec` would end the whole listing.
    const fs::path real = fs::canonical(sysdev, ec2);
    if (!ec2) parse_hctl(real.filename().string(), d);
    out.push_back(std::move(d));
  }
  std::sort(out.begin(), out.end(), [](const device_info& a, const device_info& b) { return a.number < b.number; });
  return out;
}

backend system_backend(const device_roots& roots) {
  backend b;
  // Captures a copy, since `roots` may be the temporary default argument and the backend outlives
  // it.
  b.list = [roots] { return list_sr_devices(roots); };
  // O_CLOEXEC keeps the descriptor from passing to programs started by exec.
  b.open = [](const std::string& path, int flags) { return ::open(path.c_str(), flags | O_CLOEXEC); };
  b.close = [](int fd) { ::close(fd); };
  b.ioctl = [](int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); };
  return b;
}

result execute(const backend& b, int fd, const request& r) {
  result out;
  sg_io_hdr_t h{};
  h.interface_id = 'S';
  switch (r.dir) {
    case direction::none:
      h.dxfer_direction = SG_DXFER_NONE;
      break;
    case direction::from_device:
      h.dxfer_direction = SG_DXFER_FROM_DEV;
      break;
    case direction::to_device:
      h.dxfer_direction = SG_DXFER_TO_DEV;
      break;
  }
  h.cmd_len = static_cast<unsigned char>(r.cdb.size());
  h.cmdp = const_cast<unsigned char*>(r.cdb.data());
  // The driver writes sense bytes straight into `out`, up to this length.
  h.mx_sb_len = static_cast<unsigned char>(out.sense.size());
  h.sbp = out.sense.data();
  // Without a data phase, length and pointer stay zero from the initializer.
  if (r.dir != direction::none) {
    h.dxfer_len = static_cast<unsigned>(r.data.size());
    h.dxferp = r.data.data();
  }
  h.timeout = r.timeout_ms;
  // A failed ioctl leaves no reply to read, so only errno is reported.
  if (b.ioctl(fd, SG_IO, &h) < 0) {
    out.error_number = errno;
    out.status = outcome::error;
    return out;
  }
  out.scsi_status = h.status;
  out.host_status = static_cast<std::uint8_t>(h.host_status);
  out.driver_status = static_cast<std::uint8_t>(h.driver_status);
  out.sense_length = std::min<std::size_t>(h.sb_len_wr, out.sense.size());
  out.residual = h.resid;
  constexpr std::uint8_t did_time_out = 0x03;
  constexpr std::uint8_t driver_timeout = 0x06;
  // Timeouts are tested first because their nonzero codes would also match the error branch below.
  // Only the low four bits of the driver status count here: 0x16 is treated as 0x06.
  if (out.host_status == did_time_out || (out.driver_status & 0x0F) == driver_timeout)
    out.status = outcome::timed_out;
  else if ((h.info & SG_INFO_OK_MASK) != SG_INFO_OK || out.scsi_status != 0 || out.host_status != 0 ||
           (out.driver_status & 0x0F) != 0)
    out.status = outcome::error;
  else
    out.status = outcome::done;
  return out;
}

}  // namespace platform::scsi
