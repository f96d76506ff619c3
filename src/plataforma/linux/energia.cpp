// Power from sysfs, full screen from the X server, the sleep request through the desktop portal
// and logind.
#include "plataforma/energia.hpp"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "plataforma/linux/shell.hpp"
#include "plataforma/manifiesto.hpp"

namespace lumbaro::plataforma {

namespace {

namespace fs = std::filesystem;

// The first line of a small sysfs attribute, without surrounding white space; none when it
// cannot be read.
std::optional<std::string> leerAtributo(const fs::path& ruta) {
    std::ifstream f(ruta);
    std::string linea;
    if (!f || !std::getline(f, linea)) return std::nullopt;
    auto noEspacio = [](unsigned char c) { return !std::isspace(c); };
    linea.erase(linea.begin(), std::find_if(linea.begin(), linea.end(), noEspacio));
    linea.erase(std::find_if(linea.rbegin(), linea.rend(), noEspacio).base(), linea.end());
    return linea;
}

bool esFuente(const std::string& tipo) {
    return tipo == "Mains" || tipo.starts_with("USB");
}

}  // namespace

Energia leerEnergia(const fs::path& raiz) {
    bool bateria = false;
    bool conectada = false;    // some supply is online
    bool desconocida = false;  // some supply does not say whether it is online
    std::error_code ec;
    for (fs::directory_iterator it(raiz, ec), fin; !ec && it != fin; it.increment(ec)) {
        const fs::path dir = it->path();
        auto tipo = leerAtributo(dir / "type");
        if (!tipo) continue;
        if (*tipo == "Battery") {
            // A mouse's or a headset's battery says nothing about the computer's power.
            if (leerAtributo(dir / "scope") == "Device") continue;
            if (leerAtributo(dir / "present").value_or("1") == "0") continue;
            bateria = true;
        } else if (esFuente(*tipo)) {
            auto online = leerAtributo(dir / "online");
            if (!online || online->empty())
                desconocida = true;
            else if (*online != "0")
                conectada = true;
        }
    }
    Energia e;
    e.bateria = bateria;
    if (conectada)
        e.cargador = true;
    else if (desconocida)
        e.cargador = std::nullopt;
    else
        // Nothing online: a battery runs the machine; without one it can only be on mains.
        e.cargador = !bateria;
    return e;
}

namespace {

// The connection the full-screen reader keeps between its looks (one every few seconds), with
// the display it was made for: a new connection each time would cost more than the look itself.
struct ConexionX {
    std::mutex mutex;
    std::string pantalla;  // DISPLAY it was made for; guarded by `mutex`
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> x{nullptr, &xcb_disconnect};
    int numPantalla = 0;
    // Interned once per connection; asked again while a window manager has not made them yet.
    xcb_atom_t activa = XCB_ATOM_NONE, estado = XCB_ATOM_NONE, completa = XCB_ATOM_NONE;
};

ConexionX& conexionX() {
    static ConexionX c;
    return c;
}

}  // namespace

bool leerPantallaCompleta() {
    // xcb rather than Xlib: its errors come back with each request, so a stale window id needs
    // no process-wide error handler, which would race with the toolkit's on the main thread.
    ConexionX& cx = conexionX();
    std::lock_guard bloqueo(cx.mutex);
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        cx.x.reset();
        return false;
    }
    if (!cx.x || xcb_connection_has_error(cx.x.get()) || cx.pantalla != display) {
        cx.x.reset(xcb_connect(display, &cx.numPantalla));
        cx.pantalla = display;
        cx.activa = cx.estado = cx.completa = XCB_ATOM_NONE;
    }
    if (!cx.x || xcb_connection_has_error(cx.x.get())) {
        cx.x.reset();
        return false;
    }
    xcb_connection_t* conexion = cx.x.get();
    const int numPantalla = cx.numPantalla;
    xcb_screen_iterator_t pantallas = xcb_setup_roots_iterator(xcb_get_setup(conexion));
    for (int i = 0; i < numPantalla && pantallas.rem; ++i) xcb_screen_next(&pantallas);
    if (!pantallas.rem) return false;
    const xcb_window_t raiz = pantallas.data->root;

    auto atomo = [&](std::string_view nombre) -> xcb_atom_t {
        auto c = xcb_intern_atom(conexion, 1, static_cast<uint16_t>(nombre.size()), nombre.data());
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> r(
            xcb_intern_atom_reply(conexion, c, nullptr), &std::free);
        return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    };
    auto faltan = [&] {
        return cx.activa == XCB_ATOM_NONE || cx.estado == XCB_ATOM_NONE ||
               cx.completa == XCB_ATOM_NONE;
    };
    if (faltan()) {
        cx.activa = atomo("_NET_ACTIVE_WINDOW");
        cx.estado = atomo("_NET_WM_STATE");
        cx.completa = atomo("_NET_WM_STATE_FULLSCREEN");
        if (faltan()) return false;
    }
    const xcb_atom_t activa = cx.activa, estado = cx.estado, completa = cx.completa;

    // Any property type: window managers write WINDOW, xprop writes CARDINAL.
    auto propiedad = [&](xcb_window_t ventana, xcb_atom_t nombre, uint32_t largo) {
        auto c =
            xcb_get_property(conexion, 0, ventana, nombre, XCB_GET_PROPERTY_TYPE_ANY, 0, largo);
        xcb_generic_error_t* error = nullptr;
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> r(
            xcb_get_property_reply(conexion, c, &error), &std::free);
        std::free(error);  // BadWindow for a window that is already gone
        if (r && r->format != 32) r.reset();
        return r;
    };
    auto rActiva = propiedad(raiz, activa, 1);
    if (!rActiva || xcb_get_property_value_length(rActiva.get()) < 4) return false;
    const xcb_window_t ventana =
        *static_cast<const uint32_t*>(xcb_get_property_value(rActiva.get()));
    if (ventana == XCB_WINDOW_NONE) return false;

    auto rEstado = propiedad(ventana, estado, 64);
    if (!rEstado) return false;
    const auto* atomos = static_cast<const uint32_t*>(xcb_get_property_value(rEstado.get()));
    const int n = xcb_get_property_value_length(rEstado.get()) / 4;
    return std::find(atomos, atomos + n, completa) != atomos + n;
}

namespace {

constexpr int plazoInhibirMs = 2000;  // logind answers in milliseconds; the default is 25 s
// The portal may be started on demand by the bus, which takes longer than an answer.
constexpr int plazoPortalMs = 5000;
constexpr guint32 inhibirSuspension = 4;  // the portal's flag for "suspend" alone
constexpr const char* razon = "trabajando con la GPU";

// The request held through the desktop portal: the connection it was made on (the portal drops
// it when that connection goes away, so it stays referenced) and the request object to close.
struct PedidoPortal {
    GDBusConnection* bus = nullptr;
    std::string manejo;
    guint respuesta = 0;  // the subscription to the request's Response
};

std::mutex mutexInhibicion;
// Both guarded by mutexInhibicion; held while the system must stay awake.
int fdInhibicion = -1;  // logind's lock
std::optional<PedidoPortal> pedidoPortal;
unsigned numeroPedido = 0;  // for the portal's request token

// Asks logind to hold off idle sleep; the returned descriptor keeps the request alive until
// it is closed. A private connection, so a test can point the system bus elsewhere.
int inhibirReposo() {
    GError* error = nullptr;
    gchar* direccion = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (!direccion) {
        g_clear_error(&error);
        return -1;
    }
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        direccion,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(direccion);
    if (!bus) {
        g_clear_error(&error);
        return -1;
    }
    const std::string quien(manifiesto::producto);
    GUnixFDList* fds = nullptr;
    // "idle", not "sleep": a suspend the user asks for still happens.
    GVariant* r = g_dbus_connection_call_with_unix_fd_list_sync(
        bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
        "Inhibit", g_variant_new("(ssss)", "idle", quien.c_str(), razon, "block"),
        G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, plazoInhibirMs, nullptr, &fds, nullptr,
        &error);
    int fd = -1;
    if (r) {
        gint32 indice = -1;
        g_variant_get(r, "(h)", &indice);
        // A duplicate with close-on-exec set, so the worker never inherits it.
        if (fds) fd = g_unix_fd_list_get(fds, indice, nullptr);
        g_variant_unref(r);
    }
    g_clear_error(&error);
    if (fds) g_object_unref(fds);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return fd;
}

// The request object's answer: 0 when the portal granted it, 1 when the user cancelled it, 2
// otherwise. A refusal can come after the call has answered with the request object, so it is
// watched and logged; the request is then dropped, so the next change of decision asks again.
// Runs on the main thread (the subscribing thread has no context of its own).
void alResponder(GDBusConnection*, const gchar*, const gchar* ruta, const gchar*, const gchar*,
                 GVariant* parametros, gpointer) {
    guint32 codigo = 0;
    g_variant_get(parametros, "(u@a{sv})", &codigo, nullptr);
    if (codigo == 0) return;
    {
        std::lock_guard bloqueo(mutexInhibicion);
        if (pedidoPortal && pedidoPortal->manejo == ruta) {
            g_dbus_connection_signal_unsubscribe(pedidoPortal->bus, pedidoPortal->respuesta);
            g_object_unref(pedidoPortal->bus);
            pedidoPortal.reset();
        }
    }
    interno::avisarShell("el portal no aceptó el pedido de no entrar en espera (respuesta " +
                         std::to_string(codigo) + ")");
}

// Desktops run their own idle logic and suspend without asking logind; their power daemons
// honour the desktop portal's request. It is made on the program's own session connection,
// which lives as long as the program, since the portal ends a request whose caller is gone.
std::optional<PedidoPortal> inhibirPorPortal() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return std::nullopt;
    const std::string ficha = "lumbaro" + std::to_string(++numeroPedido);
    GVariantBuilder opciones;
    g_variant_builder_init(&opciones, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&opciones, "{sv}", "handle_token", g_variant_new_string(ficha.c_str()));
    g_variant_builder_add(&opciones, "{sv}", "reason", g_variant_new_string(razon));
    // Watched before asking, at the object the portal will answer with: its name is made of our
    // unique name (without ':', '.' as '_') and the token.
    std::string quien =
        g_dbus_connection_get_unique_name(bus) ? g_dbus_connection_get_unique_name(bus) + 1 : "";
    std::replace(quien.begin(), quien.end(), '.', '_');
    const std::string previsto = "/org/freedesktop/portal/desktop/request/" + quien + "/" + ficha;
    guint respuesta = g_dbus_connection_signal_subscribe(
        bus, nullptr, "org.freedesktop.portal.Request", "Response", previsto.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, alResponder, nullptr, nullptr);
    // Suspend only: the display keeps its own time-out.
    GVariant* r = g_dbus_connection_call_sync(
        bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
        "org.freedesktop.portal.Inhibit", "Inhibit",
        g_variant_new("(sua{sv})", "", inhibirSuspension, &opciones), G_VARIANT_TYPE("(o)"),
        G_DBUS_CALL_FLAGS_NONE, plazoPortalMs, nullptr, nullptr);
    if (!r) {
        g_dbus_connection_signal_unsubscribe(bus, respuesta);
        g_object_unref(bus);
        return std::nullopt;
    }
    const gchar* manejo = nullptr;
    g_variant_get(r, "(&o)", &manejo);
    PedidoPortal pedido{.bus = bus, .manejo = manejo, .respuesta = respuesta};
    g_variant_unref(r);
    return pedido;
}

void soltarPortal(PedidoPortal& pedido) {
    GVariant* r = g_dbus_connection_call_sync(
        pedido.bus, "org.freedesktop.portal.Desktop", pedido.manejo.c_str(),
        "org.freedesktop.portal.Request", "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE,
        plazoInhibirMs, nullptr, nullptr);
    if (r) g_variant_unref(r);
    g_dbus_connection_signal_unsubscribe(pedido.bus, pedido.respuesta);
    g_object_unref(pedido.bus);
    pedido.bus = nullptr;
}

}  // namespace

bool pedirNoDormir(bool despierta) {
    std::lock_guard bloqueo(mutexInhibicion);
    if (!despierta) {
        if (fdInhibicion >= 0) ::close(fdInhibicion);
        fdInhibicion = -1;
        if (pedidoPortal) soltarPortal(*pedidoPortal);
        pedidoPortal.reset();
        return true;
    }
    // Both where both exist: the portal for the desktop, logind for its own idle action.
    if (!pedidoPortal) pedidoPortal = inhibirPorPortal();
    if (fdInhibicion < 0) fdInhibicion = inhibirReposo();
    return pedidoPortal || fdInhibicion >= 0;
}

Condiciones leerCondiciones() {
    Energia e = leerEnergia("/sys/class/power_supply");
    return {
        .cargador = e.cargador, .bateria = e.bateria, .pantallaCompleta = leerPantallaCompleta()};
}

}  // namespace lumbaro::plataforma
