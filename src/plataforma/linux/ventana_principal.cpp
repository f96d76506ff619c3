// Building the window "principal"; the web view in it comes from the engine (motor.hpp).
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "plataforma/aplicacion.hpp"
#include "plataforma/boceto.hpp"
#include "plataforma/linux/entorno.hpp"
#include "plataforma/linux/shell.hpp"
#include "plataforma/manifiesto.hpp"

namespace lumbaro::plataforma {

namespace {

// Set once on the main thread; read from any thread.
std::atomic<bool> iniciado{false};
std::atomic<GtkWindow*> ventanaPrincipal{nullptr};

// Main thread: the view's place and the outline over it until the page has drawn.
GtkOverlay* capas = nullptr;
GtkWidget* boceto = nullptr;
std::function<void()> trasBoceto;  // runs once the outline is on screen

std::mutex mutexPantalla;
std::function<void()> alPerder;  // guarded by mutexPantalla

// The X server went away (it ended, or its connection broke). Xlib ends the process when this
// returns, and the toolkit cannot be used any more: the handler takes the exit from here, and
// the process ends with status 0 once it is done. Without a handler, as the toolkit would.
int alPerderPantalla(Display*) {
    std::function<void()> m;
    {
        std::lock_guard b(mutexPantalla);
        m = alPerder;
    }
    if (!m) ::_exit(1);
    m();
    std::fflush(nullptr);
    ::_exit(0);
}

constexpr guint segundosAdelantarMotor = 2;

gboolean adelantar(gpointer) {
    interno::adelantarMotor();
    return G_SOURCE_REMOVE;
}

gboolean alPedirCierre(GtkWidget*, GdkEvent*, gpointer) {
    interno::avisarEventoVentana(EventoVentana::cierrePedido);
    return TRUE;  // the window is never destroyed
}

// Until the page has drawn, the outline stands in for it and Escape does what the page's would.
gboolean alPulsarTecla(GtkWidget*, GdkEventKey* evento, gpointer) {
    if (evento->keyval != GDK_KEY_Escape || !interno::bocetoVisible()) return FALSE;
    interno::avisarEventoVentana(EventoVentana::escapePulsado);
    return TRUE;
}

gboolean alPerderFoco(GtkWidget*, GdkEvent*, gpointer) {
    interno::avisarEventoVentana(EventoVentana::focoPerdido);
    return FALSE;
}

void colorCairo(cairo_t* cr, std::uint32_t rgb) {
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0,
                         (rgb & 0xff) / 255.0);
}

constexpr guint plazoBocetoMs = 100;

gboolean correrTrasBoceto(gpointer) {
    // The frame went out with this paint: the server gets it before we go on.
    gdk_display_flush(gdk_display_get_default());
    if (auto paso = std::exchange(trasBoceto, nullptr)) paso();
    return G_SOURCE_REMOVE;
}

gboolean dibujarBoceto(GtkWidget* w, cairo_t* cr, gpointer) {
    const int ancho = gtk_widget_get_allocated_width(w), alto = gtk_widget_get_allocated_height(w);
    colorCairo(cr, manifiesto::ventana.fondoRgb);
    cairo_paint(cr);
    colorCairo(cr, bocetoRgb);
    for (const Rect& r : bocetoVista(ancho, alto)) {
        if (r.ancho <= 0 || r.alto <= 0) continue;
        const double radio = std::min({6.0, r.ancho / 2.0, r.alto / 2.0});
        cairo_new_sub_path(cr);
        cairo_arc(cr, r.x + r.ancho - radio, r.y + radio, radio, -G_PI / 2, 0);
        cairo_arc(cr, r.x + r.ancho - radio, r.y + r.alto - radio, radio, 0, G_PI / 2);
        cairo_arc(cr, r.x + radio, r.y + r.alto - radio, radio, G_PI / 2, G_PI);
        cairo_arc(cr, r.x + radio, r.y + radio, radio, G_PI, 3 * G_PI / 2);
        cairo_close_path(cr);
    }
    cairo_fill(cr);
    // After the redraw work of this frame, not inside it.
    if (trasBoceto) g_idle_add(correrTrasBoceto, nullptr);
    return TRUE;
}

GtkWindow* crearVentana() {
    const auto& d = manifiesto::ventana;
    auto* ventana = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(ventana, std::string(d.titulo).c_str());
    gtk_window_set_decorated(ventana, d.decoraciones);
    gtk_window_set_type_hint(ventana, GDK_WINDOW_TYPE_HINT_NORMAL);
    gtk_window_set_skip_taskbar_hint(ventana, !d.enBarraDeTareas);
    gtk_window_set_skip_pager_hint(ventana, FALSE);
    gtk_window_set_accept_focus(ventana, TRUE);
    gtk_window_set_focus_on_map(ventana, d.tomaFoco);
    // Not resizable by the user, yet sized by us: fixed through the geometry hints, since a
    // non-resizable GTK3 window would grow to the page's natural height.
    GdkGeometry g{};
    g.min_width = g.max_width = d.ancho;
    g.min_height = g.max_height = d.alto;
    gtk_window_set_geometry_hints(ventana, nullptr, &g,
                                  GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
    gtk_window_set_default_size(ventana, d.ancho, d.alto);
    if (d.centrada) gtk_window_set_position(ventana, GTK_WIN_POS_CENTER);

    char css[96];
    std::snprintf(css, sizeof css, "window.lumbaro { background-color: #%06x; }",
                  static_cast<unsigned>(d.fondoRgb));
    GtkCssProvider* proveedor = gtk_css_provider_new();
    gtk_css_provider_load_from_data(proveedor, css, -1, nullptr);
    GtkStyleContext* estilo = gtk_widget_get_style_context(GTK_WIDGET(ventana));
    gtk_style_context_add_provider(estilo, GTK_STYLE_PROVIDER(proveedor),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    gtk_style_context_add_class(estilo, "lumbaro");
    g_object_unref(proveedor);

    // The web view goes under the outline when it is made; the outline stays on top until the
    // page has drawn.
    capas = GTK_OVERLAY(gtk_overlay_new());
    boceto = gtk_drawing_area_new();
    g_signal_connect(boceto, "draw", G_CALLBACK(dibujarBoceto), nullptr);
    gtk_overlay_add_overlay(capas, boceto);
    gtk_widget_show(boceto);
    gtk_container_add(GTK_CONTAINER(ventana), GTK_WIDGET(capas));
    gtk_widget_show(GTK_WIDGET(capas));

    g_signal_connect(ventana, "delete-event", G_CALLBACK(alPedirCierre), nullptr);
    g_signal_connect(ventana, "focus-out-event", G_CALLBACK(alPerderFoco), nullptr);
    g_signal_connect(ventana, "key-press-event", G_CALLBACK(alPulsarTecla), nullptr);
    // Minimise and close only: no maximise in the window manager's menu.
    g_signal_connect(ventana, "realize", G_CALLBACK(+[](GtkWidget* w, gpointer) {
                         gdk_window_set_functions(
                             gtk_widget_get_window(w),
                             GdkWMFunction(GDK_FUNC_MOVE | GDK_FUNC_MINIMIZE | GDK_FUNC_CLOSE));
                     }),
                     nullptr);
    return ventana;
}

}  // namespace

namespace interno {

GtkWindow* ventana() {
    return ventanaPrincipal.load();
}

GtkContainer* lugarVista() {
    return capas ? GTK_CONTAINER(capas) : nullptr;
}

void mostrarBoceto(bool visible) {
    if (!boceto) return;
    if (!visible) trasBoceto = nullptr;
    gtk_widget_set_visible(boceto, visible);
}

bool bocetoVisible() {
    return boceto && gtk_widget_get_visible(boceto);
}

void alMostrarBoceto(std::function<void()> paso) {
    trasBoceto = std::move(paso);
    // A window shown under another one is not drawn until uncovered: the step waits no longer.
    g_timeout_add(plazoBocetoMs, correrTrasBoceto, nullptr);
}

bool shellIniciado() {
    return iniciado.load();
}

GtkWindow* asegurarVentana() {
    if (GtkWindow* v = ventanaPrincipal.load()) return v;
    if (!iniciado.load()) return nullptr;
    GtkWindow* v = crearVentana();
    // Realised but not mapped, and without its web view: that is made once the first view is
    // on screen.
    gtk_widget_realize(GTK_WIDGET(v));
    ventanaPrincipal = v;
    alCrearVentana(v);
    return v;
}

}  // namespace interno

void alPerderLaPantalla(std::function<void()> manejador) {
    std::lock_guard b(mutexPantalla);
    alPerder = std::move(manejador);
}

std::expected<void, std::string> iniciarShell() {
    if (iniciado.load()) return {};
    // Only X11 lets a window place itself; under Wayland GDK goes through XWayland.
    gdk_set_allowed_backends("x11");
    // Nothing in the window draws with GL (the web view never uses acceleration), yet GTK would
    // load the GL driver when it realises the window: with the software one, about 25 MiB. GTK
    // reads the setting once, at start; the processes we start (the browser, the worker) do not
    // inherit it.
    // Nor does the engine's view need the check of the GL buffer-sharing renderer, which loads
    // the GL driver in this process; the setting stays the program's own (entorno.hpp).
    interno::ponerVariablePropia("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
    const bool sinGl = g_getenv("GDK_GL") == nullptr;
    if (sinGl) g_setenv("GDK_GL", "disable", TRUE);
    const bool iniciada = gtk_init_check(nullptr, nullptr);
    if (sinGl) g_unsetenv("GDK_GL");
    if (!iniciada) return std::unexpected("no hay pantalla X11 (¿falta DISPLAY?)");
    // In place of the toolkit's own, which ends the process at once with status 1.
    XSetIOErrorHandler(alPerderPantalla);

    iniciado = true;
    // The window is built for the first operation on it: building it loads the theme (a few MiB
    // and a good part of a second on a busy machine), which neither the tray nor a hidden start
    // should wait for or hold.
    // The engine is loaded ahead, off the first click, once start-up has settled; what loading
    // it paged in goes back while the window stays hidden.
    g_timeout_add_seconds(segundosAdelantarMotor, adelantar, nullptr);
    return {};
}

}  // namespace lumbaro::plataforma
