#include "platform/wx/toolkit.h"

#include <wx/display.h>
#include <wx/mstream.h>

namespace platform::wx {

wxBitmap bitmap_from_png(std::span<const unsigned char> png) {
  if (png.empty()) return wxNullBitmap;
  wxMemoryInputStream in(png.data(), png.size());
  wxImage img(in, wxBITMAP_TYPE_PNG);
  return img.IsOk() ? wxBitmap(img) : wxNullBitmap;
}

wxSize screen_size() {
  wxRect r = wxDisplay(0u).GetGeometry();
  return r.GetSize();
}

}  // namespace platform::wx
