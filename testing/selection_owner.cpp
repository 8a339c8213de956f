// Another program on the display that holds a text for pasting, as an editor
// or a terminal does once text is copied or marked in it: it owns the X
// CLIPBOARD and PRIMARY selections with the bytes of a file, untouched, and
// hands them to every program that pastes, until it is ended or another
// owner takes the selections. It prints "owned" once it holds both.
//
//   vurn_selection_owner FILE
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vurn_selection_owner FILE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "vurn_selection_owner: no display\n");
        return 1;
    }
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom targets = XInternAtom(display, "TARGETS", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom textAtom = XInternAtom(display, "TEXT", False);
    int held = 0;
    for (Atom selection : {static_cast<Atom>(XA_PRIMARY), clipboard}) {
        XSetSelectionOwner(display, selection, window, CurrentTime);
        held += XGetSelectionOwner(display, selection) == window;
    }
    if (held != 2) {
        std::fprintf(stderr, "vurn_selection_owner: the selections could not be taken\n");
        return 1;
    }
    std::printf("owned\n");
    std::fflush(stdout);

    int owned = 2;
    while (owned > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == SelectionClear) {
            --owned;
            continue;
        }
        if (event.type != SelectionRequest) continue;
        const XSelectionRequestEvent& request = event.xselectionrequest;
        XEvent reply = {};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        // An old requestor names no property: the target's name serves.
        const Atom property = request.property != None ? request.property : request.target;
        reply.xselection.property = property;
        if (request.target == targets) {
            const Atom offered[] = {targets, utf8, XA_STRING, textAtom};
            XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered), 4);
        } else if (request.target == utf8 || request.target == XA_STRING || request.target == textAtom) {
            const Atom type = request.target == textAtom ? utf8 : request.target;
            XChangeProperty(display, request.requestor, property, type, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
        } else {
            reply.xselection.property = None;
        }
        XSendEvent(display, request.requestor, False, NoEventMask, &reply);
        XFlush(display);
    }
    XCloseDisplay(display);
    return 0;
}
