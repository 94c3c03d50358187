/*
 * Reports whether a GDK display is X11; builds without X11 support always answer false.
 */
#include "platform/gtk/display_backend.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace vo::gtk {

bool is_x11_display(GdkDisplay* display) {
#ifdef GDK_WINDOWING_X11
    return display && GDK_IS_X11_DISPLAY(display);
#else
    (void)display;
    return false;
#endif
}

}  // namespace vo::gtk
