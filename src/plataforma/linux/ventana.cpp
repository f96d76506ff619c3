// Operations on the window "principal", carried out on the main thread whoever calls them.
#include "plataforma/ventana.hpp"

#include <gdk/gdkx.h>

#include <cmath>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "plataforma/linux/shell.hpp"
#include "plataforma/manifiesto.hpp"

namespace lumbaro::plataforma {

namespace {

std::mutex mutexManejador;
std::function<void(EventoVentana)> manejadorVentana;  // guarded by mutexManejador
std::pair<int, int> tamanoPedido{manifiesto::ventana.ancho,
                                 manifiesto::ventana.alto};  // main thread

// Set on the main thread before the window is built, applied when it is.
std::optional<Imagen> iconoPendiente;

// Queued for the main thread; dropped when there is no window.
void conVentana(std::function<void(GtkWindow*)> operacion) {
    if (!interno::shellIniciado()) return;
    interno::enPrincipal([operacion = std::move(operacion)] {
        if (GtkWindow* v = interno::asegurarVentana()) operacion(v);
    });
}

// The page takes the outline's place once it has drawn (or after the engine's longest wait).
void traerPagina() {
    if (GtkWindow* w = interno::ventana())
        interno::conPaginaDibujada(w, [](GtkWindow* v) {
            interno::mostrarBoceto(false);
            // The keys go to the page; nothing in the outline took the focus.
            if (!gtk_window_get_focus(v))
                gtk_widget_child_focus(GTK_WIDGET(v), GTK_DIR_TAB_FORWARD);
        });
}

void aplicarIcono(GtkWindow* v, const Imagen& imagen) {
    std::string nombre(manifiesto::identificador);
    if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), nombre.c_str())) {
        gtk_window_set_icon_name(v, nombre.c_str());
        return;
    }
    GBytes* bytes = g_bytes_new(imagen.rgba.data(), imagen.rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, imagen.ancho,
                                                  imagen.alto, imagen.ancho * 4);
    gtk_window_set_icon(v, pixbuf);
    g_object_unref(pixbuf);
    g_bytes_unref(bytes);
}

GdkMonitor* monitorDe(GtkWindow* v) {
    GdkDisplay* pantalla = gtk_widget_get_display(GTK_WIDGET(v));
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(v));
    GdkMonitor* m = gw ? gdk_display_get_monitor_at_window(pantalla, gw) : nullptr;
    return m ? m : gdk_display_get_primary_monitor(pantalla);
}

// To (x, y) in logical pixels, with the size asked last. A shown window gets both in one
// request, its size hints first: a window manager that keeps windows on screen would fit the old
// size at the new place, and the new size would then keep that corner.
void llevarA(GtkWindow* v, int x, int y) {
    if (!gtk_widget_get_mapped(GTK_WIDGET(v))) {
        gtk_window_move(v, x, y);  // sent with the size when the window is shown
        return;
    }
    auto [ancho, alto] = tamanoPedido;
    GdkGeometry g{};
    g.min_width = g.max_width = ancho;
    g.min_height = g.max_height = alto;
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(v));
    gdk_window_set_geometry_hints(gw, &g, GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
    gdk_window_move_resize(gw, x, y, ancho, alto);
}

}  // namespace

namespace interno {
void alCrearVentana(GtkWindow* v) {
    if (iconoPendiente) aplicarIcono(v, *std::exchange(iconoPendiente, std::nullopt));
}

void avisarEventoVentana(EventoVentana evento) {
    std::function<void(EventoVentana)> m;
    {
        std::lock_guard b(mutexManejador);
        m = manejadorVentana;
    }
    if (m) m(evento);
}
}  // namespace interno

void ponerIconoVentana(const Imagen& imagen) {
    if (imagen.ancho <= 0 || imagen.alto <= 0 ||
        imagen.rgba.size() != std::size_t(imagen.ancho) * std::size_t(imagen.alto) * 4)
        return;
    if (!interno::shellIniciado()) return;
    // Kept for the window when it is not built yet: the icon alone does not build it.
    interno::enPrincipal([imagen] {
        if (GtkWindow* v = interno::ventana())
            aplicarIcono(v, imagen);
        else
            iconoPendiente = imagen;
    });
}

bool existeVentana() {
    return interno::shellIniciado();
}

void ponerTamanoVentana(int ancho, int alto) {
    if (ancho <= 0 || alto <= 0) return;
    conVentana([ancho, alto](GtkWindow* v) {
        GdkGeometry g{};
        g.min_width = g.max_width = ancho;
        g.min_height = g.max_height = alto;
        gtk_window_set_geometry_hints(v, nullptr, &g,
                                      GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
        gtk_window_resize(v, ancho, alto);
        tamanoPedido = {ancho, alto};
    });
}

void centrarVentana() {
    conVentana([](GtkWindow* v) {
        GdkMonitor* m = monitorDe(v);
        if (!m) return;
        GdkRectangle area;
        gdk_monitor_get_geometry(m, &area);
        // The size asked for last, which may not have reached the server yet.
        auto [ancho, alto] = tamanoPedido;
        llevarA(v, area.x + (area.width - ancho) / 2, area.y + (area.height - alto) / 2);
    });
}

void moverVentana(int xFisico, int yFisico) {
    conVentana([xFisico, yFisico](GtkWindow* v) {
        // GTK places in logical pixels: divide by the scale of the monitor at that point.
        GdkDisplay* pantalla = gtk_widget_get_display(GTK_WIDGET(v));
        int escala = 0;
        for (int i = 0; i < gdk_display_get_n_monitors(pantalla); ++i) {
            GdkMonitor* m = gdk_display_get_monitor(pantalla, i);
            int s = gdk_monitor_get_scale_factor(m);
            GdkRectangle a;
            gdk_monitor_get_geometry(m, &a);
            if (xFisico >= a.x * s && xFisico < (a.x + a.width) * s && yFisico >= a.y * s &&
                yFisico < (a.y + a.height) * s) {
                escala = s;
                break;
            }
        }
        if (escala <= 0) {
            GdkMonitor* m = monitorDe(v);
            escala = m ? gdk_monitor_get_scale_factor(m) : 1;
        }
        llevarA(v, static_cast<int>(std::lround(double(xFisico) / escala)),
                static_cast<int>(std::lround(double(yFisico) / escala)));
    });
}

// The window appears at once: with the page when it has drawn, else with the still outline,
// and the engine is loaded and the page made only once that outline is on screen.
void mostrarVentana() {
    conVentana([](GtkWindow* v) {
        const bool dibujada = interno::paginaDibujada();
        interno::mostrarBoceto(!dibujada);
        if (!dibujada) interno::alMostrarBoceto(traerPagina);
        gtk_widget_show(GTK_WIDGET(v));
    });
}

void desminimizarVentana() {
    conVentana([](GtkWindow* v) { gtk_window_deiconify(v); });
}

void enfocarVentana() {
    conVentana([](GtkWindow* v) {
        // Hidden since it was shown (a close or a lost focus came in between the steps): that
        // stands, and presenting would show it again.
        if (!gtk_widget_get_visible(GTK_WIDGET(v))) return;
        // A fresh server time, so the window manager does not take this for focus stealing.
        GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(v));
        guint32 momento =
            gw && GDK_IS_X11_WINDOW(gw) ? gdk_x11_get_server_time(gw) : GDK_CURRENT_TIME;
        gtk_window_present_with_time(v, momento);
    });
}

void esconderVentana() {
    if (!interno::shellIniciado()) return;
    // A window never built has nothing to hide, and is not built for it (the exit path hides).
    interno::enPrincipal([] {
        if (GtkWindow* v = interno::ventana()) {
            gtk_widget_hide(GTK_WIDGET(v));
            interno::alEsconderVentana();
        }
    });
}

void minimizarVentana() {
    conVentana([](GtkWindow* v) { gtk_window_iconify(v); });
}

bool ventanaVisible() {
    if (!interno::shellIniciado()) return false;
    return interno::consultar([] {
        GtkWindow* v = interno::ventana();
        return v && gtk_widget_get_visible(GTK_WIDGET(v));
    });
}

std::vector<Monitor> monitores() {
    if (!interno::shellIniciado()) return {};
    return interno::consultar([] {
        std::vector<Monitor> r;
        GdkDisplay* pantalla = gdk_display_get_default();
        if (!pantalla) return r;
        GdkMonitor* principal = gdk_display_get_primary_monitor(pantalla);
        for (int i = 0; i < gdk_display_get_n_monitors(pantalla); ++i) {
            GdkMonitor* m = gdk_display_get_monitor(pantalla, i);
            int s = gdk_monitor_get_scale_factor(m);
            GdkRectangle a, t;
            gdk_monitor_get_geometry(m, &a);
            gdk_monitor_get_workarea(m, &t);
            auto fisico = [s](const GdkRectangle& x) {
                return Rect{x.x * s, x.y * s, x.width * s, x.height * s};
            };
            r.push_back({.area = fisico(a),
                         .areaTrabajo = fisico(t),
                         .escala = double(s),
                         .principal = m == principal});
        }
        return r;
    });
}

void alEventoVentana(std::function<void(EventoVentana)> manejador) {
    std::lock_guard b(mutexManejador);
    manejadorVentana = std::move(manejador);
}

}  // namespace lumbaro::plataforma
