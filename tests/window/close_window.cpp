// Presses the close button of the window named "Sortie" as a window manager does: a
// WM_DELETE_WINDOW message to the window on $DISPLAY. Exits 0 once the message is sent, 1 when no
// such window is there. With --probe it only checks that the display answers.

#include <cstdio>
#include <cstring>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

Window find(Display* display, Window at, const char* name) {
    char* title = nullptr;
    if (XFetchName(display, at, &title) != 0 && title != nullptr) {
        const bool match = std::strcmp(title, name) == 0;
        XFree(title);
        if (match) return at;
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display, at, &root, &parent, &children, &count) != 0) {
        for (unsigned i = 0; i < count && found == 0; ++i) found = find(display, children[i], name);
        if (children != nullptr) XFree(children);
    }
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "close_window: cannot open the display\n");
        return 1;
    }
    if (argc > 1 && std::strcmp(argv[1], "--probe") == 0) {
        XCloseDisplay(display);
        return 0;
    }
    const Window window = find(display, DefaultRootWindow(display), "Sortie");
    if (window == 0) {
        std::fprintf(stderr, "close_window: no window named Sortie\n");
        XCloseDisplay(display);
        return 1;
    }
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &e);
    XFlush(display);
    XCloseDisplay(display);
    return 0;
}
