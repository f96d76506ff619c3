// The tray icon as a StatusNotifierItem on the session bus, with its context menu served over
// com.canonical.dbusmenu by libdbusmenu-glib on the same connection (hosts look the menu up
// at the item's own bus name).
//
// Threads: the GLib objects (the registration, the bus name and its watch, the menu server and
// its items) belong to the default main context, the toolkit's main loop. The picture and
// tooltip are plain values behind `mutex`, read by the property getter; setting them from any
// thread stores the value and emits the change signal (GDBus emits from any thread) when the
// host would show something new. A menu change is stored the same way and applied on the main
// context: labels and enabled states in place (the server sends ItemsPropertiesUpdated, and an
// open menu stays open), a new layout only when the entries themselves change.
//
// Desktops with only an XEmbed tray (i3, awesome, polybar, trayer...) have no watcher: when
// none appears within a few seconds, that is logged once and the same picture, tooltip, left
// click and menu go to an XEmbed icon (GTK's status icon, the toolkit's one icon for that
// tray), until a watcher appears.
#include "plataforma/bandeja.hpp"

#include <gio/gio.h>
#include <libdbusmenu-glib/dbusmenu-glib.h>
// GtkStatusIcon is deprecated, and still the toolkit's only icon for an XEmbed tray.
#define GDK_DISABLE_DEPRECATION_WARNINGS
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <utility>

#include "plataforma/linux/avisos_bandeja.hpp"
#include "plataforma/linux/bucle_principal.hpp"
#include "plataforma/linux/shell.hpp"
#include "plataforma/manifiesto.hpp"

namespace lumbaro::plataforma {

namespace {

constexpr const char* kRuta = "/StatusNotifierItem";
constexpr const char* kRutaMenu = "/MenuBar";
constexpr const char* kInterfaz = "org.kde.StatusNotifierItem";
constexpr const char* kVigilante = "org.kde.StatusNotifierWatcher";
constexpr const char* kRutaVigilante = "/StatusNotifierWatcher";
// How long a panel may take to appear (it may start after the program at login) before the
// icon goes to an XEmbed tray.
constexpr guint kMsSinVigilante = 3000;

constexpr const char* kXml = R"X(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="IconAccessibleDesc" type="s" access="read"/>
    <property name="AttentionAccessibleDesc" type="s" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Activate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="SecondaryActivate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Scroll">
      <arg name="delta" type="i" direction="in"/>
      <arg name="orientation" type="s" direction="in"/>
    </method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus">
      <arg name="status" type="s"/>
    </signal>
  </interface>
</node>)X";

struct Icono {
    // Fixed while the icon exists.
    std::string id;
    std::string nombreBus;
    GDBusConnection* conexion = nullptr;

    // Main context only.
    guint registro = 0;
    guint nombre = 0;
    guint vigilancia = 0;
    DbusmenuServer* servidor = nullptr;
    std::vector<EntradaMenu> publicado;       // the entries the server holds, in order
    std::vector<DbusmenuMenuitem*> entradas;  // their items, owned by the server's root
    bool nombreTomado = false;
    std::string vigilante;             // the watcher's unique bus name; empty when there is none
    std::string registradoEn;          // the watcher we last registered with
    guint plazoVigilante = 0;          // the wait for a watcher before the XEmbed icon
    GtkStatusIcon* clasico = nullptr;  // the XEmbed icon, once needed
    GtkWidget* menuClasico = nullptr;  // its menu while it is up

    // Guarded by `mutex`; written by any thread.
    Dibujo imagen;
    std::string tooltip;
    std::string tooltipAvisado;  // the text the last NewToolTip announced
    std::optional<interno::Instante> ultimoAviso;
    GSource* avisoPendiente = nullptr;  // a NewToolTip due later, on the main context
    std::vector<EntradaMenu> menu;
    ManejadoresBandeja manejadores;
    bool usandoClasico = false;  // the XEmbed icon is the one shown
};

std::mutex mutex;
// Guarded by `mutex`; created and destroyed on the main context only, so code running there
// may keep the pointer after unlocking.
Icono* icono = nullptr;

Icono* iconoActual() {
    std::lock_guard bloqueo(mutex);
    return icono;
}

// D-Bus strings must be valid UTF-8.
std::string utf8Valido(std::string_view texto) {
    if (g_utf8_validate(texto.data(), static_cast<gssize>(texto.size()), nullptr))
        return std::string(texto);
    gchar* valido = g_utf8_make_valid(texto.data(), static_cast<gssize>(texto.size()));
    std::string r(valido);
    g_free(valido);
    return r;
}

// dbusmenu reads "_" as the access-key marker; "__" shows one underscore.
std::string etiquetaMenu(std::string_view texto) {
    std::string r;
    for (char c : utf8Valido(texto)) {
        if (c == '_') r += '_';
        r += c;
    }
    return r;
}

// a(iiay): one entry per size, ARGB32 in network byte order, not premultiplied.
GVariant* pixmap(const Dibujo& dibujo) {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a(iiay)"));
    for (const Imagen& img : dibujo.tamanos) {
        const std::size_t n = static_cast<std::size_t>(img.ancho) * img.alto;
        if (img.ancho <= 0 || img.alto <= 0 || img.rgba.size() < n * 4) continue;
        std::vector<std::uint8_t> argb(n * 4);
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t* p = &img.rgba[i * 4];
            std::uint8_t* q = &argb[i * 4];
            q[0] = p[3], q[1] = p[0], q[2] = p[1], q[3] = p[2];
        }
        g_variant_builder_add(
            &b, "(ii@ay)", img.ancho, img.alto,
            g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1));
    }
    return g_variant_builder_end(&b);
}

// (sa(iiay)ss): no icon; the first line as the title, the rest as the description.
GVariant* tooltipVariante(std::string_view texto) {
    std::string t = utf8Valido(texto);
    std::string titulo = t, descripcion;
    if (auto fin = t.find('\n'); fin != std::string::npos) {
        titulo = t.substr(0, fin);
        descripcion = t.substr(fin + 1);
    }
    return g_variant_new("(s@a(iiay)ss)", "", pixmap({}), titulo.c_str(), descripcion.c_str());
}

void emitir(GDBusConnection* conexion, const char* senal) {
    g_dbus_connection_emit_signal(conexion, nullptr, kRuta, kInterfaz, senal, nullptr, nullptr);
}

void alActivarEntrada(DbusmenuMenuitem* item, guint, gpointer datos) {
    // libdbusmenu passes on clicks on disabled entries (the status line) as well; the item's
    // own property is current, changed in place or not.
    if (!dbusmenu_menuitem_property_get_bool(item, DBUSMENU_MENUITEM_PROP_ENABLED)) return;
    std::function<void(std::string)> alElegir;
    {
        std::lock_guard bloqueo(mutex);
        if (icono) alElegir = icono->manejadores.alElegir;
    }
    if (alElegir) alElegir(*static_cast<const std::string*>(datos));
}

void ponerPropiedades(DbusmenuMenuitem* item, const EntradaMenu& e) {
    if (e.separador) return;
    // Setting a property to the value it has sends nothing.
    dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL,
                                   etiquetaMenu(e.texto).c_str());
    dbusmenu_menuitem_property_set_bool(item, DBUSMENU_MENUITEM_PROP_ENABLED, e.habilitada);
}

// The same entries, in the same order: only their labels or enabled states differ.
bool mismasEntradas(const std::vector<EntradaMenu>& a, const std::vector<EntradaMenu>& b) {
    return std::ranges::equal(a, b, [](const EntradaMenu& x, const EntradaMenu& y) {
        return x.id == y.id && x.separador == y.separador;
    });
}

// Main context only.
void aplicarMenu(Icono* i, const std::vector<EntradaMenu>& menu) {
    if (!i->entradas.empty() && mismasEntradas(i->publicado, menu)) {
        for (std::size_t k = 0; k < menu.size(); ++k) ponerPropiedades(i->entradas[k], menu[k]);
        i->publicado = menu;
        return;
    }
    DbusmenuMenuitem* raiz = dbusmenu_menuitem_new();
    std::vector<DbusmenuMenuitem*> entradas;
    for (const EntradaMenu& e : menu) {
        DbusmenuMenuitem* item = dbusmenu_menuitem_new();
        if (e.separador) {
            dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TYPE, "separator");
        } else {
            ponerPropiedades(item, e);
            g_signal_connect_data(
                item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(alActivarEntrada),
                new std::string(e.id),
                [](gpointer datos, GClosure*) { delete static_cast<std::string*>(datos); },
                GConnectFlags(0));
        }
        dbusmenu_menuitem_child_append(raiz, item);
        entradas.push_back(item);
        g_object_unref(item);
    }
    dbusmenu_server_set_root(i->servidor, raiz);
    g_object_unref(raiz);
    i->entradas = std::move(entradas);
    i->publicado = menu;
}

void registrarComo(Icono* i, const char* servicio, bool porRuta);

void alResponderVigilante(GObject* fuente, GAsyncResult* resultado, gpointer datos) {
    // `datos`: the watcher asked, and whether it was given our object path.
    auto* pedido = static_cast<std::pair<std::string, bool>*>(datos);
    GError* error = nullptr;
    GVariant* r = g_dbus_connection_call_finish(G_DBUS_CONNECTION(fuente), resultado, &error);
    if (r) g_variant_unref(r);
    // A watcher that does not take the path form gets our bus name; one that refuses that too
    // leaves the icon unseen.
    if (error && pedido->second)
        if (Icono* i = iconoActual(); i && i->registradoEn == pedido->first)
            registrarComo(i, i->nombreBus.c_str(), false);
    if (error) g_error_free(error);
    delete pedido;
}

void registrarComo(Icono* i, const char* servicio, bool porRuta) {
    g_dbus_connection_call(i->conexion, kVigilante, kRutaVigilante, kVigilante,
                           "RegisterStatusNotifierItem", g_variant_new("(s)", servicio), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, alResponderVigilante,
                           new std::pair<std::string, bool>(i->registradoEn, porRuta));
}

// Main context only: tells the watcher about us once we hold our name and it is there, once
// per watcher. By our object path, so the watcher pairs it with this connection: given the
// bus name, a host may start following that name's owner while it is still reading the item,
// and trip over its half-read state.
void registrarEnVigilante(Icono* i) {
    if (!i->nombreTomado || i->vigilante.empty() || i->registradoEn == i->vigilante) return;
    i->registradoEn = i->vigilante;
    registrarComo(i, kRuta, true);
}

// --- the XEmbed icon (main context only) ---

bool avisadoSinVigilante = false;  // once per run

void elegirEnClasico(GtkMenuItem*, gpointer datos) {
    std::function<void(std::string)> alElegir;
    {
        std::lock_guard bloqueo(mutex);
        if (icono) alElegir = icono->manejadores.alElegir;
    }
    if (alElegir) alElegir(*static_cast<const std::string*>(datos));
}

void alActivarClasico(GtkStatusIcon* clasico, gpointer) {
    std::function<void(RectIcono)> alClic;
    {
        std::lock_guard bloqueo(mutex);
        if (!icono) return;
        alClic = icono->manejadores.alClicIzquierdo;
    }
    if (!alClic) return;
    GdkRectangle area{};
    if (gtk_status_icon_get_geometry(clasico, nullptr, &area, nullptr) && area.width > 0) {
        alClic(RectIcono{double(area.x), double(area.y), double(area.width), double(area.height)});
        return;
    }
    // No geometry from the tray: the pointer, which just clicked the icon, stands for it.
    gint x = 0, y = 0;
    GdkSeat* asiento = gdk_display_get_default_seat(gdk_display_get_default());
    gdk_device_get_position(gdk_seat_get_pointer(asiento), nullptr, &x, &y);
    alClic(RectIcono{x - 11.0, y - 11.0, 22, 22});
}

void alMenuClasico(GtkStatusIcon*, guint, guint, gpointer) {
    Icono* i = iconoActual();
    if (!i) return;
    std::vector<EntradaMenu> entradas;
    {
        std::lock_guard bloqueo(mutex);
        entradas = i->menu;
    }
    if (i->menuClasico) gtk_widget_destroy(i->menuClasico);
    i->menuClasico = gtk_menu_new();
    for (const EntradaMenu& e : entradas) {
        GtkWidget* item = e.separador ? gtk_separator_menu_item_new()
                                      : gtk_menu_item_new_with_label(utf8Valido(e.texto).c_str());
        if (!e.separador) {
            gtk_widget_set_sensitive(item, e.habilitada);
            g_signal_connect_data(
                item, "activate", G_CALLBACK(elegirEnClasico), new std::string(e.id),
                [](gpointer datos, GClosure*) { delete static_cast<std::string*>(datos); },
                GConnectFlags(0));
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(i->menuClasico), item);
    }
    gtk_widget_show_all(i->menuClasico);
    gtk_menu_popup_at_pointer(GTK_MENU(i->menuClasico), nullptr);
}

// The picture at the size the tray gives, and the tooltip, as stored now.
void refrescarClasico(Icono* i) {
    if (!i->clasico) return;
    const int lado = std::max(gtk_status_icon_get_size(i->clasico), 16);
    Imagen img;
    std::string tooltip;
    {
        std::lock_guard bloqueo(mutex);
        if (const Imagen* elegida = i->imagen.paraLado(lado)) img = *elegida;
        tooltip = utf8Valido(i->tooltip);
    }
    const std::size_t n = static_cast<std::size_t>(img.ancho) * img.alto * 4;
    if (img.ancho > 0 && img.alto > 0 && img.rgba.size() >= n) {
        GBytes* bytes = g_bytes_new(img.rgba.data(), n);
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, img.ancho,
                                                      img.alto, img.ancho * 4);
        g_bytes_unref(bytes);
        if (img.ancho != lado) {
            GdkPixbuf* escalado = gdk_pixbuf_scale_simple(pixbuf, lado, lado, GDK_INTERP_HYPER);
            g_object_unref(pixbuf);
            pixbuf = escalado;
        }
        if (pixbuf) {
            gtk_status_icon_set_from_pixbuf(i->clasico, pixbuf);
            g_object_unref(pixbuf);
        }
    }
    gtk_status_icon_set_tooltip_text(i->clasico, tooltip.c_str());
}

void usarClasico(Icono* i) {
    if (!avisadoSinVigilante) {
        avisadoSinVigilante = true;
        interno::avisarShell(
            "no hay StatusNotifierWatcher en la sesión: el ícono va a la bandeja XEmbed");
    }
    if (!i->clasico) {
        if (!gdk_display_get_default() && !gtk_init_check(nullptr, nullptr)) return;
        i->clasico = gtk_status_icon_new();
        gtk_status_icon_set_name(i->clasico, std::string(manifiesto::identificador).c_str());
        gtk_status_icon_set_title(i->clasico, std::string(manifiesto::producto).c_str());
        g_signal_connect(i->clasico, "activate", G_CALLBACK(alActivarClasico), nullptr);
        g_signal_connect(i->clasico, "popup-menu", G_CALLBACK(alMenuClasico), nullptr);
        g_signal_connect(i->clasico, "size-changed",
                         G_CALLBACK(+[](GtkStatusIcon*, gint, gpointer) -> gboolean {
                             if (Icono* i = iconoActual()) refrescarClasico(i);
                             return TRUE;
                         }),
                         nullptr);
    }
    {
        std::lock_guard bloqueo(mutex);
        i->usandoClasico = true;
    }
    refrescarClasico(i);
    gtk_status_icon_set_visible(i->clasico, TRUE);
}

void dejarClasico(Icono* i) {
    if (i->plazoVigilante) g_source_remove(std::exchange(i->plazoVigilante, 0));
    {
        std::lock_guard bloqueo(mutex);
        i->usandoClasico = false;
    }
    if (i->menuClasico) gtk_widget_destroy(std::exchange(i->menuClasico, nullptr));
    if (i->clasico) gtk_status_icon_set_visible(i->clasico, FALSE);
}

// Waits for a watcher; without one by the end of the wait, the XEmbed icon.
void esperarVigilante(Icono* i) {
    if (i->plazoVigilante || i->usandoClasico) return;
    i->plazoVigilante = g_timeout_add(
        kMsSinVigilante,
        [](gpointer) -> gboolean {
            if (Icono* i = iconoActual()) {
                i->plazoVigilante = 0;
                if (i->vigilante.empty()) usarClasico(i);
            }
            return G_SOURCE_REMOVE;
        },
        nullptr);
}

void alTomarNombre(GDBusConnection*, const gchar*, gpointer) {
    if (Icono* i = iconoActual()) {
        i->nombreTomado = true;
        registrarEnVigilante(i);
    }
}

void alPerderNombre(GDBusConnection*, const gchar*, gpointer) {
    if (Icono* i = iconoActual()) i->nombreTomado = false;
}

void alAparecerVigilante(GDBusConnection*, const gchar*, const gchar* dueno, gpointer) {
    if (Icono* i = iconoActual()) {
        i->vigilante = dueno ? dueno : "";
        dejarClasico(i);
        registrarEnVigilante(i);
    }
}

void alDesaparecerVigilante(GDBusConnection*, const gchar*, gpointer) {
    if (Icono* i = iconoActual()) {
        i->vigilante.clear();
        i->registradoEn.clear();
        esperarVigilante(i);
    }
}

// The bus daemon's answer to a call, or null; `tipo` is the reply's signature.
GVariant* preguntarAlBus(GDBusConnection* c, const char* metodo, GVariant* argumentos,
                         const char* tipo) {
    return g_dbus_connection_call_sync(
        c, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", metodo,
        argumentos, G_VARIANT_TYPE(tipo), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
}

// Our name and the watcher, asked for here rather than through the main loop's callbacks: the
// icon then registers while the rest of start-up still runs. The watches set up afterwards
// keep both true later on.
void registrarYa(Icono* i) {
    constexpr guint32 primerDueno = 1, yaDueno = 4;
    if (GVariant* r = preguntarAlBus(
            i->conexion, "RequestName",
            g_variant_new("(su)", i->nombreBus.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE),
            "(u)")) {
        guint32 respuesta = 0;
        g_variant_get(r, "(u)", &respuesta);
        i->nombreTomado = respuesta == primerDueno || respuesta == yaDueno;
        g_variant_unref(r);
    }
    if (GVariant* r =
            preguntarAlBus(i->conexion, "GetNameOwner", g_variant_new("(s)", kVigilante), "(s)")) {
        const gchar* dueno = nullptr;
        g_variant_get(r, "(&s)", &dueno);
        i->vigilante = dueno;
        g_variant_unref(r);
    }
    registrarEnVigilante(i);
}

void alLlamar(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* metodo,
              GVariant* parametros, GDBusMethodInvocation* invocacion, gpointer) {
    const bool activar = g_str_equal(metodo, "Activate");
    gint32 x = 0, y = 0;
    if (activar) g_variant_get(parametros, "(ii)", &x, &y);
    g_dbus_method_invocation_return_value(invocacion, nullptr);
    // ContextMenu and the right button belong to the host, which shows our Menu itself;
    // the middle click and the wheel mean nothing here.
    if (!activar) return;
    std::function<void(RectIcono)> alClic;
    {
        std::lock_guard bloqueo(mutex);
        if (!icono) return;
        alClic = icono->manejadores.alClicIzquierdo;
    }
    // The host gives the click's position; the icon, at a panel's usual size, is taken to be
    // centred on it.
    constexpr double lado = 22;
    if (alClic) alClic(RectIcono{x - lado / 2, y - lado / 2, lado, lado});
}

GVariant* alLeer(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* propiedad,
                 GError** error, gpointer) {
    std::string_view p = propiedad;
    if (p == "Category") return g_variant_new_string("ApplicationStatus");
    if (p == "Id") return g_variant_new_string(std::string(manifiesto::identificador).c_str());
    if (p == "Title") return g_variant_new_string(std::string(manifiesto::producto).c_str());
    if (p == "Status") return g_variant_new_string("Active");
    if (p == "WindowId") return g_variant_new_int32(0);
    if (p == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (p == "Menu") return g_variant_new_object_path(kRutaMenu);
    if (p == "OverlayIconPixmap" || p == "AttentionIconPixmap") return pixmap({});
    if (p == "IconPixmap" || p == "ToolTip" || p == "IconAccessibleDesc" ||
        p == "AttentionAccessibleDesc") {
        std::lock_guard bloqueo(mutex);
        if (!icono) {
            g_set_error_literal(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT, "sin ícono");
            return nullptr;
        }
        if (p == "IconPixmap") return pixmap(icono->imagen);
        if (p == "ToolTip") return tooltipVariante(icono->tooltip);
        // What a screen reader says for the picture: the tooltip's title.
        return g_variant_new_string(utf8Valido(interno::primeraLinea(icono->tooltip)).c_str());
    }
    return g_variant_new_string("");  // the icon names: we send pixels
}

const GDBusInterfaceVTable kTabla = {alLlamar, alLeer, nullptr, {}};

GDBusInterfaceInfo* interfaz() {
    static GDBusNodeInfo* nodo = g_dbus_node_info_new_for_xml(kXml, nullptr);
    return nodo->interfaces[0];
}

// Main context only.
std::expected<void, std::string> crear(std::string_view id, const Dibujo& imagen,
                                       std::string_view tooltip,
                                       const std::vector<EntradaMenu>& menu,
                                       ManejadoresBandeja manejadores) {
    if (iconoActual()) return std::unexpected("la bandeja ya tiene su ícono");
    GError* error = nullptr;
    GDBusConnection* conexion = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!conexion) {
        std::string mensaje =
            std::string("no hay bus de sesión para la bandeja: ") + error->message;
        g_error_free(error);
        return std::unexpected(mensaje);
    }
    auto nuevo = std::make_unique<Icono>();
    nuevo->id = id;
    // One icon at a time, so the instance number is always 1.
    nuevo->nombreBus = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1";
    nuevo->conexion = conexion;
    nuevo->imagen = imagen;
    nuevo->tooltip = tooltip;
    nuevo->tooltipAvisado = tooltip;
    nuevo->menu = menu;
    nuevo->manejadores = std::move(manejadores);
    nuevo->registro = g_dbus_connection_register_object(conexion, kRuta, interfaz(), &kTabla,
                                                        nullptr, nullptr, &error);
    if (!nuevo->registro) {
        std::string mensaje = std::string("no pude publicar el ícono: ") + error->message;
        g_error_free(error);
        g_object_unref(conexion);
        return std::unexpected(mensaje);
    }
    nuevo->servidor = dbusmenu_server_new(kRutaMenu);
    aplicarMenu(nuevo.get(), menu);

    Icono* i = nuevo.release();
    {
        std::lock_guard bloqueo(mutex);
        icono = i;
    }
    registrarYa(i);
    if (i->vigilante.empty()) esperarVigilante(i);
    // The name is ours for the connection's life. Only when asking for it failed does the
    // bus's own name-owning machinery take over (asking twice would count as losing it).
    if (!i->nombreTomado)
        i->nombre = g_bus_own_name_on_connection(conexion, i->nombreBus.c_str(),
                                                 G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, alTomarNombre,
                                                 alPerderNombre, nullptr, nullptr);
    // Hosts come and go (a panel restarts): register again each time a watcher appears.
    i->vigilancia = g_bus_watch_name_on_connection(
        conexion, kVigilante, G_BUS_NAME_WATCHER_FLAGS_NONE, alAparecerVigilante,
        alDesaparecerVigilante, nullptr, nullptr);
    return {};
}

// Main context only.
void quitar(std::string_view id) {
    Icono* i = nullptr;
    {
        std::lock_guard bloqueo(mutex);
        if (!icono || icono->id != id) return;
        i = std::exchange(icono, nullptr);
    }
    g_bus_unwatch_name(i->vigilancia);
    dejarClasico(i);
    if (i->clasico) g_object_unref(i->clasico);
    if (i->nombre)
        g_bus_unown_name(i->nombre);
    else if (i->nombreTomado)
        g_dbus_connection_call(i->conexion, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "ReleaseName",
                               g_variant_new("(s)", i->nombreBus.c_str()), nullptr,
                               G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    g_dbus_connection_unregister_object(i->conexion, i->registro);
    {
        std::lock_guard bloqueo(mutex);
        if (i->avisoPendiente) {
            g_source_destroy(i->avisoPendiente);
            g_source_unref(i->avisoPendiente);
        }
    }
    g_object_unref(i->servidor);
    g_object_unref(i->conexion);
    delete i;
}

}  // namespace

std::expected<void, std::string> crearIcono(std::string_view id, const Dibujo& imagen,
                                            std::string_view tooltip,
                                            const std::vector<EntradaMenu>& menu,
                                            ManejadoresBandeja manejadores) {
    return interno::consultar(
        [&] { return crear(id, imagen, tooltip, menu, std::move(manejadores)); });
}

bool existeIcono(std::string_view id) {
    std::lock_guard bloqueo(mutex);
    return icono && icono->id == id;
}

namespace interno {

bool bandejaClasica() {
    std::lock_guard bloqueo(mutex);
    return icono && icono->usandoClasico;
}

}  // namespace interno

std::vector<int> tamanosIcono() {
    // What panels ask for: 16 and 22 (xfce, LXQt, Plasma at their defaults), 24, 32 and 48
    // (larger panels and scaled screens).
    return {16, 22, 24, 32, 48};
}

namespace {

// The XEmbed icon brought up to date on the main context, from any thread.
void refrescarClasicoLuego() {
    interno::enPrincipal([] {
        if (Icono* i = iconoActual()) refrescarClasico(i);
    });
}

// Under the lock: announces the tooltip now, or once its interval is over.
void avisarTooltip(Icono& i) {
    const auto ahora = std::chrono::steady_clock::now();
    auto cuando = interno::cuandoAvisarTooltip(i.tooltipAvisado, i.tooltip, i.ultimoAviso, ahora);
    if (!cuando) return;
    if (*cuando <= ahora) {
        i.tooltipAvisado = i.tooltip;
        i.ultimoAviso = ahora;
        emitir(i.conexion, "NewToolTip");
        return;
    }
    if (i.avisoPendiente) return;  // it will announce whatever the text is by then
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(*cuando - ahora).count();
    i.avisoPendiente = g_timeout_source_new(static_cast<guint>(ms));
    g_source_set_callback(
        i.avisoPendiente,
        [](gpointer) -> gboolean {
            std::lock_guard bloqueo(mutex);
            if (icono && icono->avisoPendiente) {
                g_source_unref(std::exchange(icono->avisoPendiente, nullptr));
                avisarTooltip(*icono);
            }
            return G_SOURCE_REMOVE;
        },
        nullptr, nullptr);
    g_source_attach(i.avisoPendiente, nullptr);
}

}  // namespace

bool ponerTooltip(std::string_view id, std::string_view texto) {
    bool clasico = false;
    {
        std::lock_guard bloqueo(mutex);
        if (!icono || icono->id != id) return false;
        icono->tooltip = texto;
        avisarTooltip(*icono);
        clasico = icono->usandoClasico;
    }
    // Outside the lock: on the main thread the update runs right here.
    if (clasico) refrescarClasicoLuego();
    return true;
}

bool ponerImagen(std::string_view id, const Dibujo& imagen) {
    bool clasico = false;
    {
        std::lock_guard bloqueo(mutex);
        if (!icono || icono->id != id) return false;
        // Hosts fetch every size again on NewIcon: only new pixels are worth it.
        if (icono->imagen == imagen) return true;
        icono->imagen = imagen;
        emitir(icono->conexion, "NewIcon");
        clasico = icono->usandoClasico;
    }
    if (clasico) refrescarClasicoLuego();
    return true;
}

bool ponerMenu(std::string_view id, const std::vector<EntradaMenu>& menu) {
    {
        std::lock_guard bloqueo(mutex);
        if (!icono || icono->id != id) return false;
        icono->menu = menu;
    }
    // Applied from the latest menu, whichever call's turn this is.
    interno::enPrincipal([] {
        Icono* i = iconoActual();
        if (!i) return;
        std::vector<EntradaMenu> menu;
        {
            std::lock_guard bloqueo(mutex);
            menu = i->menu;
        }
        aplicarMenu(i, menu);
    });
    return true;
}

void quitarIcono(std::string_view id) {
    interno::consultar([&] { quitar(id); });
}

}  // namespace lumbaro::plataforma
