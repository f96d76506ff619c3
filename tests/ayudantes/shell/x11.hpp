#pragma once
// Reading the helper program's window back from the X server, and playing the window
// manager's part (close request, focus moved elsewhere).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

#include <cstdint>
#include <string>

namespace lumbaro::pruebas {

struct GeometriaX {
    int x = 0, y = 0, ancho = 0, alto = 0;
    bool visible = false;
};

struct PantallaX {
    Display* d = XOpenDisplay(nullptr);
    ~PantallaX() {
        if (d) XCloseDisplay(d);
    }

    GeometriaX geometria(Window w) {
        GeometriaX g;
        XWindowAttributes a{};
        if (!XGetWindowAttributes(d, w, &a)) return g;
        Window hijo;
        XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &g.x, &g.y, &hijo);
        g.ancho = a.width;
        g.alto = a.height;
        g.visible = a.map_state == IsViewable;
        return g;
    }

    // From now on the server keeps the window's contents apart, drawn whole even under other
    // windows (tests share one display, where windows may overlap): before it is first mapped.
    void guardarContenido(Window w) {
        XCompositeRedirectWindow(d, w, CompositeRedirectAutomatic);
        XSync(d, False);
    }

    // The colour (0xRRGGBB) the window shows at a point, read from its own contents (see
    // guardarContenido); 0 when it cannot be read, as for a window not mapped.
    std::uint32_t color(Window w, int x, int y) {
        auto anterior = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        std::uint32_t c = 0;
        XSync(d, False);
        Pixmap contenido = XCompositeNameWindowPixmap(d, w);
        XSync(d, False);
        if (XImage* imagen = XGetImage(d, contenido, x, y, 1, 1, AllPlanes, ZPixmap)) {
            c = static_cast<std::uint32_t>(XGetPixel(imagen, 0, 0) & 0xffffff);
            XDestroyImage(imagen);
        }
        XFreePixmap(d, contenido);
        XSync(d, False);
        XSetErrorHandler(anterior);
        return c;
    }

    // The screen the tests run on, whatever size the display was started with.
    int anchoPantalla() { return DisplayWidth(d, DefaultScreen(d)); }
    int altoPantalla() { return DisplayHeight(d, DefaultScreen(d)); }

    // What a window manager sends for its close button or Alt+F4.
    void pedirCierre(Window w) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, w, False, NoEventMask, &e);
        XFlush(d);
    }

    Window enfocada() {
        Window w;
        int revertir;
        XGetInputFocus(d, &w, &revertir);
        return w;
    }

    // The focus goes to the root window, as when the user clicks elsewhere.
    void quitarFoco() {
        XSetInputFocus(d, DefaultRootWindow(d), RevertToPointerRoot, CurrentTime);
        XFlush(d);
    }
};

}  // namespace lumbaro::pruebas
