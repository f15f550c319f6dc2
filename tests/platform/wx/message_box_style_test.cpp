#include "platform/wx/message_boxes.h"

#include <gtest/gtest.h>

namespace {

using namespace platform;

// Each box keeps the buttons and the icon its flags ask for; a box without an
// icon sets no icon bit, since the dialog fails its check on wxICON_NONE.
TEST(message_box_style, buttons_and_icon_of_each_kind) {
  const struct {
    unsigned flags;
    long buttons;
    long icon;
  } cases[] = {
      {mb_ok, wxOK, 0},
      {mb_ok | mb_iconinformation, wxOK, wxICON_INFORMATION},
      {mb_ok | mb_iconwarning, wxOK, wxICON_WARNING},
      {mb_ok | mb_iconerror, wxOK, wxICON_ERROR},
      {mb_ok | mb_iconquestion, wxOK, wxICON_QUESTION},
      {mb_yesno, wxYES_NO, 0},
      {mb_yesno | mb_iconquestion, wxYES_NO, wxICON_QUESTION},
      {mb_okcancel, wxOK | wxCANCEL, 0},
      {mb_okcancel | mb_iconwarning, wxOK | wxCANCEL, wxICON_WARNING},
      {mb_yesnocancel, wxYES_NO | wxCANCEL, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags);
    const long style = wx::message_box_style(c.flags);
    EXPECT_EQ(style & (wxOK | wxYES_NO | wxCANCEL), c.buttons);
    EXPECT_EQ(style & wxICON_MASK, c.icon);
  }
}

}  // namespace
