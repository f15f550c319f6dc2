#include "platform/window_placement.h"

#include <algorithm>

namespace platform {

screen_point window_origin(const host_rect& work_area, std::int32_t width, std::int32_t height, bool centred) {
  if (!centred) return {0, 0};
  // The work area's own corner counts: a panel on the left or top moves it.
  return {std::max(work_area.x + work_area.width / 2 - width / 2, work_area.x),
          std::max(work_area.y + work_area.height / 2 - height / 2, work_area.y)};
}

}  // namespace platform
