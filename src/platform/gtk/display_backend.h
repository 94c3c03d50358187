#pragma once
// Which windowing system GDK talks to. The only file that includes GDK's X11 header: Xlib's
// macros (Status, None, Bool) would clash with the shell's own names elsewhere.
#include <gdk/gdk.h>

namespace vo::gtk {

// True on an X11 display: the shell may move its windows and read back where they are. Not on
// Wayland, where the compositor alone places windows and a position read back means nothing.
bool is_x11_display(GdkDisplay* display);

}  // namespace vo::gtk
