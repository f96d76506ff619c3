// The full-screen reader against the test's X server, with the test playing the window
// manager. All cases in one test: they share the root window.
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

#include "comun/sandbox.hpp"
#include "plataforma/energia.hpp"

using namespace lumbaro;

namespace {

struct GestorFalso {
    xcb_connection_t* x = nullptr;
    xcb_window_t raiz = 0;

    GestorFalso() {
        int n = 0;
        x = xcb_connect(nullptr, &n);
        if (xcb_connection_has_error(x)) return;
        auto it = xcb_setup_roots_iterator(xcb_get_setup(x));
        for (int i = 0; i < n; ++i) xcb_screen_next(&it);
        raiz = it.data->root;
    }
    ~GestorFalso() {
        if (conectado()) {
            xcb_delete_property(x, raiz, atomo("_NET_ACTIVE_WINDOW"));
            sincronizar();
        }
        xcb_disconnect(x);
    }
    bool conectado() const { return !xcb_connection_has_error(x); }

    xcb_atom_t atomo(std::string_view nombre) {
        auto r = xcb_intern_atom_reply(
            x, xcb_intern_atom(x, 0, static_cast<uint16_t>(nombre.size()), nombre.data()), nullptr);
        xcb_atom_t a = r ? r->atom : 0;
        std::free(r);
        return a;
    }
    xcb_window_t crearVentana() {
        xcb_window_t v = xcb_generate_id(x);
        xcb_create_window(x, XCB_COPY_FROM_PARENT, v, raiz, 0, 0, 100, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        return v;
    }
    void activa(uint32_t ventana, xcb_atom_t tipo = XCB_ATOM_WINDOW) {
        xcb_change_property(x, XCB_PROP_MODE_REPLACE, raiz, atomo("_NET_ACTIVE_WINDOW"), tipo, 32,
                            1, &ventana);
        sincronizar();
    }
    void estado(xcb_window_t ventana, std::initializer_list<std::string_view> nombres) {
        std::vector<xcb_atom_t> atomos;
        for (auto n : nombres) atomos.push_back(atomo(n));
        xcb_change_property(x, XCB_PROP_MODE_REPLACE, ventana, atomo("_NET_WM_STATE"),
                            XCB_ATOM_ATOM, 32, static_cast<uint32_t>(atomos.size()), atomos.data());
        sincronizar();
    }
    // A round trip: everything sent before has been processed by the server.
    void sincronizar() { std::free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr)); }
};

}  // namespace

TEST(PantallaCompleta, VentanaActivaEnElServidorX) {
    GestorFalso g;
    ASSERT_TRUE(g.conectado()) << "hace falta DISPLAY (xvfb-run)";

    xcb_delete_property(g.x, g.raiz, g.atomo("_NET_ACTIVE_WINDOW"));
    g.sincronizar();
    EXPECT_FALSE(plataforma::leerPantallaCompleta()) << "sin ventana activa";

    xcb_window_t video = g.crearVentana();
    g.estado(video, {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_FULLSCREEN"});
    g.activa(video);
    EXPECT_TRUE(plataforma::leerPantallaCompleta()) << "a pantalla completa";

    g.activa(video, XCB_ATOM_CARDINAL);
    EXPECT_TRUE(plataforma::leerPantallaCompleta()) << "escrita como CARDINAL, como xprop";

    xcb_window_t editor = g.crearVentana();
    g.estado(editor, {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"});
    g.activa(editor);
    EXPECT_FALSE(plataforma::leerPantallaCompleta()) << "maximizada no es pantalla completa";

    xcb_window_t sinEstado = g.crearVentana();
    g.activa(sinEstado);
    EXPECT_FALSE(plataforma::leerPantallaCompleta()) << "sin _NET_WM_STATE";

    g.activa(0);
    EXPECT_FALSE(plataforma::leerPantallaCompleta()) << "ventana activa None";

    // The window manager has not caught up with a window that is gone.
    g.activa(video);
    xcb_destroy_window(g.x, video);
    g.sincronizar();
    EXPECT_FALSE(plataforma::leerPantallaCompleta()) << "ventana que ya no existe";

    // Without a display there is no full screen to see.
    std::string display = std::getenv("DISPLAY");
    unsetenv("DISPLAY");
    EXPECT_FALSE(plataforma::leerPantallaCompleta()) << "sin DISPLAY";
    setenv("DISPLAY", display.c_str(), 1);
}
