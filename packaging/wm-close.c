/* Closes an X11 window the way a window manager's close box does: it sends the window the
 * WM_DELETE_WINDOW message of the WM_PROTOCOLS protocol. The package test uses it under a bare
 * Xvfb, where no window manager turns Alt+F4 into that message.
 *   wm-close WINDOW-ID      (decimal or 0x hexadecimal, as xdotool search prints it)
 * Exit status 0 when the message was sent, 1 on any failure. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fputs("usage: wm-close WINDOW-ID\n", stderr);
        return 1;
    }
    char* end = NULL;
    const unsigned long id = strtoul(argv[1], &end, 0);
    if (end == argv[1] || *end != '\0' || id == 0) {
        fprintf(stderr, "wm-close: not a window id: %s\n", argv[1]);
        return 1;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fputs("wm-close: cannot open the display\n", stderr);
        return 1;
    }
    const Window window = (Window)id;
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);

    Atom* list = NULL;
    int count = 0;
    int supported = 0;
    if (XGetWMProtocols(display, window, &list, &count)) {
        for (int i = 0; i < count; ++i) supported |= list[i] == deleteWindow;
        XFree(list);
    }
    if (!supported) {
        fprintf(stderr, "wm-close: window 0x%lx does not take WM_DELETE_WINDOW\n", id);
        XCloseDisplay(display);
        return 1;
    }

    XEvent event = {0};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)deleteWindow;
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    if (!sent) {
        fputs("wm-close: XSendEvent failed\n", stderr);
        return 1;
    }
    return 0;
}
