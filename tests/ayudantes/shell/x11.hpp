#pragma once
// A private X server per test, reading the helper program's window back from it, and playing
// the window manager's part (close request, focus moved elsewhere) or running a real one.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace lumbaro::pruebas {

namespace x11 {
// Starts the program in a process group of its own, its output thrown away; `fd`, when given,
// becomes its descriptor 3. -1 when it could not be started.
inline pid_t lanzarEnGrupo(std::vector<std::string> argumentos, int fd = -1) {
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_addopen(&acciones, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&acciones, 2, "/dev/null", O_WRONLY, 0);
    if (fd >= 0) posix_spawn_file_actions_adddup2(&acciones, fd, 3);
    posix_spawnattr_t atributos;
    posix_spawnattr_init(&atributos);
    posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&atributos, 0);
    std::vector<char*> argv;
    for (auto& a : argumentos) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &acciones, &atributos, argv.data(), environ) != 0) pid = -1;
    posix_spawnattr_destroy(&atributos);
    posix_spawn_file_actions_destroy(&acciones);
    return pid;
}

inline void terminarGrupo(pid_t pid) {
    if (pid <= 0) return;
    ::kill(-pid, SIGTERM);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}
}  // namespace x11

// An X server of the test's own, made the display of the test and of everything it starts. On a
// display shared with other tests, a window shown by one of them takes the focus from another's,
// which hides itself when it loses the focus.
struct ServidorX {
    pid_t pid = -1;
    std::string pantalla;  // ":N", empty when the server did not start

    explicit ServidorX(const std::string& tamano) {
        int tubo[2];
        if (::pipe2(tubo, O_CLOEXEC) != 0) return;
        pid = x11::lanzarEnGrupo(
            {"Xvfb", "-displayfd", "3", "-screen", "0", tamano + "x24", "-nolisten", "tcp"},
            tubo[1]);
        ::close(tubo[1]);
        // The server writes its number once it takes clients, or closes the pipe as it fails.
        std::string numero;
        char c;
        while (pid > 0 && ::read(tubo[0], &c, 1) == 1 && c != '\n') numero += c;
        ::close(tubo[0]);
        if (numero.empty()) return;
        pantalla = ":" + numero;
        ::setenv("DISPLAY", pantalla.c_str(), 1);
    }
    ~ServidorX() { x11::terminarGrupo(pid); }
};

struct GeometriaX {
    int x = 0, y = 0, ancho = 0, alto = 0;
    bool visible = false;
};

struct PantallaX {
    ServidorX servidor;
    Display* d = servidor.pantalla.empty() ? nullptr : XOpenDisplay(servidor.pantalla.c_str());

    explicit PantallaX(const std::string& tamano = "1920x1080") : servidor(tamano) {}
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
    // windows: before it is first mapped.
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

    // A key pressed and let go on the keyboard; it goes to the window that has the focus.
    void pulsarTecla(KeySym tecla) {
        const KeyCode codigo = XKeysymToKeycode(d, tecla);
        XTestFakeKeyEvent(d, codigo, True, CurrentTime);
        XTestFakeKeyEvent(d, codigo, False, CurrentTime);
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

    // Whether a window manager has said it runs (the root window names its check window).
    bool hayGestor() {
        Atom tipo;
        int formato;
        unsigned long n = 0, resto;
        unsigned char* datos = nullptr;
        const Atom comprobacion = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
        const bool hay =
            XGetWindowProperty(d, DefaultRootWindow(d), comprobacion, 0, 1, False, XA_WINDOW, &tipo,
                               &formato, &n, &resto, &datos) == Success &&
            n == 1;
        if (datos) XFree(datos);
        return hay;
    }
};

// GNOME's window manager on the test's display, with a session bus of its own. It keeps windows
// on screen, as Plasma's does: a window moved where only a smaller size fits is pushed back.
struct GestorVentanas {
    pid_t pid = -1;
    GestorVentanas()
        : pid(x11::lanzarEnGrupo(
              {"dbus-run-session", "--", "mutter", "--x11", "--replace", "--sm-disable"})) {}
    ~GestorVentanas() { x11::terminarGrupo(pid); }
};

}  // namespace lumbaro::pruebas
