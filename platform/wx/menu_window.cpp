#include "platform/wx/menu_window.h"

#include "platform/wx/message_boxes.h"
#include "platform/wx/splash_window.h"
#include "platform/wx/toolkit.h"
#include "platform/wx/wx_program.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <exception>

namespace platform::wx {

namespace {

GtkWidget* find_gtk_menu_bar(GtkWidget* w) {
  if (!w) return nullptr;
  if (GTK_IS_MENU_BAR(w)) return w;
  if (!GTK_IS_CONTAINER(w)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(w));
  GtkWidget* found = nullptr;
  for (GList* c = children; c && !found; c = c->next) found = find_gtk_menu_bar(GTK_WIDGET(c->data));
  g_list_free(children);
  return found;
}

// "終了(&Q)" → "終了(_Q)": the toolkit's mnemonic mark; a literal "_" doubles.
std::string gtk_mnemonic(std::string_view label) {
  std::string out;
  for (std::size_t i = 0; i < label.size(); ++i) {
    char c = label[i];
    if (c == '&' && i + 1 < label.size() && label[i + 1] == '&') {
      out += '&';
      ++i;
    } else if (c == '&') {
      out += '_';
    } else if (c == '_') {
      out += "__";
    } else {
      out += c;
    }
  }
  return out;
}

// The bar must fit the narrow window: tighter padding than the theme's.
void compact(GtkWidget* bar) {
  gtk_style_context_add_class(gtk_widget_get_style_context(bar), "qm-compact");
  static bool installed = false;
  if (installed) return;
  installed = true;
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "menubar.qm-compact > menuitem { padding: 4px 5px; }", -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

}  // namespace

wxWindow* menu_window::parent() const { return frame_ && frame_->IsShown() ? frame_ : nullptr; }

wxString menu_window::title() const { return frame_ ? frame_->GetTitle() : wxString(); }

int menu_window::run(const window_spec& spec, const std::function<void(int)>& on_command) {
  on_command_ = on_command;
  icon_png_ = spec.icon_png;
  width_ = spec.width;
  height_ = spec.height;
  top_right_ = spec.top_right;

  frame_ = toolkit_owned<wxFrame>(nullptr, wxID_ANY, wx_text(spec.title), wxDefaultPosition, wxDefaultSize,
                                  wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
  wxTheApp->SetTopWindow(frame_);
  build_menu(spec.menu);
  frame_->Bind(wxEVT_MENU, [this](wxCommandEvent& e) { take_command(e.GetId()); });
  // The frame a window manager puts round the window, and so its outer size,
  // is known only some time after the window is shown, and may change: each
  // change of size, place or frame checks the corner again.
  frame_->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    e.Skip();
    hug_corner_soon();
  });
  frame_->Bind(wxEVT_MOVE, [this](wxMoveEvent& e) {
    e.Skip();
    hug_corner_soon();
  });
  frame_->Bind(wxEVT_SHOW, [this](wxShowEvent& e) {
    e.Skip();
    hug_corner_soon();
  });
  g_signal_connect(frame_->GetHandle(), "configure-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     static_cast<menu_window*>(self)->hug_corner_soon();
                     return FALSE;
                   }),
                   this);
  g_signal_connect(frame_->GetHandle(), "property-notify-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventProperty* e, gpointer self) -> gboolean {
                     if (e->atom == gdk_atom_intern_static_string("_NET_FRAME_EXTENTS"))
                       static_cast<menu_window*>(self)->hug_corner_soon();
                     return FALSE;
                   }),
                   this);
  frame_->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
    if (busy_ && e.CanVeto()) {
      e.Veto();
      return;
    }
    frame_->Destroy();
    frame_ = nullptr;
  });
  place_now(false);

  if (spec.splash && !spec.splash_png.empty()) {
    show_splash(spec, [this] {
      if (frame_) {
        place_now(false);
        frame_->Show();
        frame_->Raise();
      }
    });
  } else {
    frame_->Show();
  }
  wxTheApp->OnRun();
  frame_ = nullptr;
  return 0;
}

void menu_window::close() {
  if (frame_) frame_->Close(true);
}

void menu_window::place(bool visible, bool centred) {
  if (!frame_) return;
  if (!visible) frame_->Hide();
  place_now(centred);
  if (visible) frame_->Show();
}

// Top right, `width_` wide, as tall as caption and menu bar need; or the
// 500x200 box about the centre that a hidden dialog's owner stands in.
void menu_window::place_now(bool centred) {
  centred_ = centred;
  settled_ = false;
  wxSize screen = screen_size();
  // Asked for with north-east gravity, a place is where the frame's top right
  // corner goes, whatever frame the window manager puts round the window and
  // however late it handles the request: a request made before the frame
  // existed still ends in the corner.
  GtkWindow* native = GTK_WINDOW(frame_->GetHandle());
  gtk_window_set_gravity(native, top_right_ && !centred ? GDK_GRAVITY_NORTH_EAST : GDK_GRAVITY_NORTH_WEST);
  frame_->SetMinSize(wxDefaultSize);
  frame_->SetMaxSize(wxDefaultSize);
  if (centred) {
    frame_->SetSize(screen.x / 2 - 250, screen.y / 2 - 100, 500, 200);
    return;
  }
  // A menu bar is never narrower than its labels: sized so from the start, the
  // window does not grow (and move) once shown.
  int width = width_;
  if (wxMenuBar* bar = frame_->GetMenuBar()) {
    if (GtkWidget* native_bar = find_gtk_menu_bar(bar->GetHandle())) {
      int least = 0;
      gtk_widget_get_preferred_width(native_bar, &least, nullptr);
      width = std::max(width, least);
    }
  }
  frame_->SetSize(width, -1);
  wxSize client = frame_->GetClientSize();
  frame_->SetClientSize(client.x, height_ > 0 ? height_ : 0);
  wxSize size = frame_->GetSize();
  size.x = width;
  frame_->SetSize(size);
  frame_->SetMinSize(size);
  frame_->SetMaxSize(size);
  if (top_right_) {
    move_to_corner();
  } else {
    frame_->Move((screen.x - size.x) / 2, 0);
  }
}

// The window's own width, without a frame: with north-east gravity the window
// manager adds its frame to the left of this place.
void menu_window::move_to_corner() {
  GtkWindow* native = GTK_WINDOW(frame_->GetHandle());
  int width = 0, height = 0;
  gtk_window_get_size(native, &width, &height);
  gtk_window_move(native, screen_size().x - width, 0);
}

void menu_window::hug_corner_soon() {
  if (corner_check_queued_ || !frame_ || !top_right_ || centred_) return;
  corner_check_queued_ = true;
  frame_->CallAfter([this] {
    corner_check_queued_ = false;
    hug_corner();
  });
}

// Puts the outer edge of the frame, as the X server has it now (the toolkit's
// own idea of the frame may lag), at the top right of the screen. Once it has
// been there, only a new outer size moves it again: a move of the same frame
// is the user's (every move of ours, however late the window manager takes
// it, ends in the corner).
void menu_window::hug_corner() {
  if (!frame_ || !top_right_ || centred_ || !frame_->IsShown()) return;
  GtkWidget* widget = frame_->GetHandle();
  GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
  if (!window) return;
  // Not yet on the screen, but with the frame it will have (the toolkit waits
  // for it before showing): placed now, it never shows elsewhere.
  const bool on_screen = gdk_window_is_visible(window);
  GdkRectangle outer{};
  gdk_window_get_frame_extents(window, &outer);
  const wxSize size(outer.width, outer.height);
  if (settled_ && size == settled_size_) return;
  if (outer.x + outer.width == screen_size().x && outer.y == 0) {
    if (!on_screen) return;
    settled_ = true;
    settled_size_ = size;
    return;
  }
  settled_ = false;
  move_to_corner();
}

void menu_window::build_menu(const std::vector<menu_node>& nodes) {
  auto* bar = toolkit_owned<wxMenuBar>();
  std::vector<wxMenu*> open;  // open[d]: the popup that takes nodes of depth d + 1
  struct top_item {
    int position, wx_id;
    std::string label;
    bool grayed;
  };
  std::vector<top_item> top_items;
  int top_count = 0;
  for (const auto& n : nodes) {
    if (n.depth < 0 || static_cast<std::size_t>(n.depth) > open.size()) continue;  // not under a popup
    open.resize(static_cast<std::size_t>(n.depth));
    wxMenu* parent_menu = n.depth == 0 ? nullptr : open.back();
    switch (n.kind) {
      case menu_node::popup: {
        auto* m = toolkit_owned<wxMenu>();
        if (parent_menu)
          parent_menu->AppendSubMenu(m, wx_text(n.label));
        else
          bar->Append(m, wx_text(n.label)), ++top_count;
        open.push_back(m);
        break;
      }
      case menu_node::separator:
        if (parent_menu) parent_menu->AppendSeparator();
        break;
      case menu_node::item: {
        int wx_id = first_menu_id + static_cast<int>(system_ids_.size());
        if (wx_id >= 0x7FFF) break;
        system_ids_.push_back(n.id);
        inactive_.push_back(n.inactive);
        if (parent_menu) {
          wxMenuItem* item = parent_menu->Append(wx_id, wx_text(n.label));
          if (n.grayed) item->Enable(false);
        } else {
          top_items.push_back({top_count++, wx_id, n.label, n.grayed});
        }
        break;
      }
    }
  }
  frame_->SetMenuBar(bar);
  // A command straight on the menu bar (the last "終了") has no wx form; it is a native item.
  GtkWidget* native_bar = find_gtk_menu_bar(bar->GetHandle());
  if (native_bar) compact(native_bar);
  for (const auto& t : top_items) {
    if (!native_bar) break;
    GtkWidget* item = gtk_menu_item_new_with_mnemonic(gtk_mnemonic(t.label).c_str());
    gtk_widget_set_sensitive(item, !t.grayed);
    g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                       auto* self = static_cast<menu_window*>(g_object_get_data(G_OBJECT(data), "qm-window"));
                       int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(data), "qm-id"));
                       if (self) wxTheApp->CallAfter([self, id] { self->take_command(id); });
                     }),
                     item);
    // The bar takes a press on an item without a menu as the start of a drag
    // and ignores a release that follows within half a second: the item takes
    // the click itself, and the command runs when the button comes up on it.
    g_signal_connect(item, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer) -> gboolean {
                       return e->button == 1 ? TRUE : FALSE;
                     }),
                     nullptr);
    g_signal_connect(item, "button-release-event",
                     G_CALLBACK(+[](GtkWidget* w, GdkEventButton* e, gpointer) -> gboolean {
                       if (e->button != 1 || !gtk_widget_is_sensitive(w)) return FALSE;
                       GtkAllocation a;
                       gtk_widget_get_allocation(w, &a);
                       if (e->x >= 0 && e->y >= 0 && e->x < a.width && e->y < a.height)
                         gtk_menu_item_activate(GTK_MENU_ITEM(w));
                       return TRUE;
                     }),
                     nullptr);
    g_object_set_data(G_OBJECT(item), "qm-window", this);
    g_object_set_data(G_OBJECT(item), "qm-id", GINT_TO_POINTER(t.wx_id));
    gtk_menu_shell_insert(GTK_MENU_SHELL(native_bar), item, t.position);
    gtk_widget_show(item);
  }
}

// One command at a time: it runs to its end before the menu takes another.
void menu_window::take_command(int wx_id) {
  std::size_t index = static_cast<std::size_t>(wx_id - first_menu_id);
  if (wx_id < first_menu_id || index >= system_ids_.size()) return;
  if (inactive_[index] || busy_ || !frame_) return;
  busy_ = true;
  {
    wxBusyCursor busy_cursor;
    try {
      if (on_command_) on_command_(system_ids_[index]);
    } catch (const std::exception& e) {
      show_message_box(parent(), e.what(), title().utf8_string(), mb_iconerror);
    }
  }
  busy_ = false;
}

}  // namespace platform::wx
