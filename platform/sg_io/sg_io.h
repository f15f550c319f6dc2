// The machine's own CD devices: the /dev/sr* nodes found through sysfs,
// opened, and sent command blocks by the SG_IO ioctl. Callers go through
// platform/scsi.h; this is the backend it falls back on and the one way a
// request becomes an SG_IO header (which the scripted drive reads too).
#pragma once

#include "platform/scsi.h"

#include <filesystem>
#include <vector>

namespace platform::scsi {

// Where the device nodes and sysfs are; tests point them at a generated tree.
struct device_roots {
  std::filesystem::path dev{"/dev"};
  std::filesystem::path sys{"/sys"};
};

// Every srN under roots.dev in number order (sr10 after sr2), with its type and
// H:C:T:L from roots.sys/class/block/srN/device.
std::vector<device_info> list_sr_devices(const device_roots& roots);

// The machine's own devices under `roots`.
backend system_backend(const device_roots& roots = {});

// Sends one command by SG_IO on `fd` through `b.ioctl`.
result execute(const backend& b, int fd, const request& r);

}  // namespace platform::scsi
