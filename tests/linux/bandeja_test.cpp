// The tray icon on a real session bus: the test plays the desktop's watcher and host and reads
// back what the item publishes.
#include "plataforma/bandeja.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <map>
#include <thread>
#include <tuple>

#include "bandeja/bandeja.hpp"
#include "comun/sandbox.hpp"
#include "plataforma/aplicacion.hpp"
#include "plataforma/linux/avisos_bandeja.hpp"
#include "plataforma/linux/shell.hpp"

using namespace lumbaro;
using namespace lumbaro::plataforma;
using lumbaro::pruebas::esperarHasta;

namespace {

constexpr const char* kInterfaz = "org.kde.StatusNotifierItem";

std::string nombreEsperado() {
    return "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1";
}

GDBusConnection* conexionPropia() {
    gchar* direccion = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!direccion) return nullptr;
    GDBusConnection* c = g_dbus_connection_new_for_address_sync(
        direccion,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(direccion);
    return c;
}

// A session bus of this process's own, so that tray tests running side by side each own the
// watcher's name. Started once, before anything takes the bus; it goes with the process.
void usarBusPropio() {
    static GTestDBus* bus = [] {
        // GTestDBus also clears the display and runtime folder, which other tests need.
        std::string display = g_getenv("DISPLAY") ? g_getenv("DISPLAY") : "";
        std::string runtime = g_getenv("XDG_RUNTIME_DIR") ? g_getenv("XDG_RUNTIME_DIR") : "";
        GTestDBus* b = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(b);
        if (!display.empty()) g_setenv("DISPLAY", display.c_str(), TRUE);
        if (!runtime.empty()) g_setenv("XDG_RUNTIME_DIR", runtime.c_str(), TRUE);
        return b;
    }();
    (void)bus;
}

// The default main context, run on a thread of its own as the toolkit would on the main one.
struct Bucle {
    GMainLoop* bucle = g_main_loop_new(nullptr, FALSE);
    std::thread hilo{[this] { g_main_loop_run(bucle); }};
    Bucle() {
        esperarHasta([this] { return g_main_loop_is_running(bucle) != 0; });
    }
    ~Bucle() {
        g_main_loop_quit(bucle);
        hilo.join();
        g_main_loop_unref(bucle);
    }
};

// A StatusNotifierWatcher on its own connection; closing that connection is a watcher that
// went away. Like the desktops' watchers it takes a bus name or an object path, the latter
// meaning that path on the caller's connection; `soloNombres` plays one that refuses paths.
struct Vigilante {
    GDBusConnection* conexion = nullptr;
    guint registro = 0;
    bool soloNombres = false;
    std::mutex mutex;
    std::vector<std::string> items;  // items registered, in order: a bus name or unique name + path
    int rechazados = 0;

    static constexpr const char* kXml = R"X(<node>
      <interface name="org.kde.StatusNotifierWatcher">
        <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
        <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
      </interface></node>)X";

    bool arrancar() {
        conexion = conexionPropia();
        if (!conexion) return false;
        static GDBusNodeInfo* nodo = g_dbus_node_info_new_for_xml(kXml, nullptr);
        static const GDBusInterfaceVTable tabla = {
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* metodo,
               GVariant* parametros, GDBusMethodInvocation* invocacion, gpointer datos) {
                auto* v = static_cast<Vigilante*>(datos);
                if (g_str_equal(metodo, "RegisterStatusNotifierItem")) {
                    const gchar* servicio = nullptr;
                    g_variant_get(parametros, "(&s)", &servicio);
                    std::lock_guard b(v->mutex);
                    if (servicio[0] == '/' && v->soloNombres) {
                        ++v->rechazados;
                        g_dbus_method_invocation_return_dbus_error(
                            invocacion, "org.freedesktop.DBus.Error.InvalidArgs", "not a bus name");
                        return;
                    }
                    v->items.push_back(
                        servicio[0] == '/'
                            ? std::string(g_dbus_method_invocation_get_sender(invocacion)) +
                                  servicio
                            : std::string(servicio));
                }
                g_dbus_method_invocation_return_value(invocacion, nullptr);
            },
            nullptr,
            nullptr,
            {}};
        registro =
            g_dbus_connection_register_object(conexion, "/StatusNotifierWatcher",
                                              nodo->interfaces[0], &tabla, this, nullptr, nullptr);
        GVariant* r = g_dbus_connection_call_sync(
            conexion, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (!r) return false;
        guint32 respuesta = 0;
        g_variant_get(r, "(u)", &respuesta);
        g_variant_unref(r);
        return respuesta == 1;  // primary owner
    }
    void parar() {
        if (!conexion) return;
        g_dbus_connection_unregister_object(conexion, registro);
        g_dbus_connection_close_sync(conexion, nullptr, nullptr);
        g_object_unref(conexion);
        conexion = nullptr;
    }
    std::vector<std::string> registrados() {
        std::lock_guard b(mutex);
        return items;
    }
    int leerRechazados() {
        std::lock_guard b(mutex);
        return rechazados;
    }
    // How the item registers where paths are taken: its object path on the connection that
    // owns its bus name.
    std::string itemPorRuta() {
        GVariant* r = g_dbus_connection_call_sync(
            conexion, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "GetNameOwner", g_variant_new("(s)", nombreEsperado().c_str()), G_VARIANT_TYPE("(s)"),
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (!r) return "";
        const gchar* dueno = nullptr;
        g_variant_get(r, "(&s)", &dueno);
        std::string item = std::string(dueno) + "/StatusNotifierItem";
        g_variant_unref(r);
        return item;
    }
    ~Vigilante() { parar(); }
};

struct EntradaLeida {
    gint32 id;
    std::string tipo, etiqueta;
    bool habilitada;
    bool operator==(const EntradaLeida&) const = default;
};

// Reads the item the way a panel does, and counts its change signals.
struct Anfitrion {
    GDBusConnection* conexion = conexionPropia();
    std::string servicio;
    guint suscripcion = 0, suscripcionMenu = 0;
    std::mutex mutex;
    std::map<std::string, int> senales;

    explicit Anfitrion(std::string s) : servicio(std::move(s)) {
        auto contar = [](GDBusConnection*, const gchar*, const gchar*, const gchar*,
                         const gchar* senal, GVariant*, gpointer datos) {
            auto* a = static_cast<Anfitrion*>(datos);
            std::lock_guard b(a->mutex);
            ++a->senales[senal];
        };
        suscripcion = g_dbus_connection_signal_subscribe(
            conexion, nullptr, kInterfaz, nullptr, "/StatusNotifierItem", nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, contar, this, nullptr);
        suscripcionMenu = g_dbus_connection_signal_subscribe(
            conexion, nullptr, "com.canonical.dbusmenu", nullptr, "/MenuBar", nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, contar, this, nullptr);
        // A round trip, so the match rule is in place before the test acts.
        GVariant* r = g_dbus_connection_call_sync(
            conexion, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "GetId", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (r) g_variant_unref(r);
    }
    ~Anfitrion() {
        g_dbus_connection_signal_unsubscribe(conexion, suscripcion);
        g_dbus_connection_signal_unsubscribe(conexion, suscripcionMenu);
        g_dbus_connection_close_sync(conexion, nullptr, nullptr);
        g_object_unref(conexion);
    }
    int cuantas(const std::string& senal) {
        std::lock_guard b(mutex);
        return senales[senal];
    }

    GVariant* llamar(const char* ruta, const char* interfaz, const char* metodo,
                     GVariant* parametros, const char* tipo = nullptr) {
        GError* error = nullptr;
        GVariant* r = g_dbus_connection_call_sync(
            conexion, servicio.c_str(), ruta, interfaz, metodo, parametros,
            tipo ? G_VARIANT_TYPE(tipo) : nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        if (error) {
            ADD_FAILURE() << metodo << ": " << error->message;
            g_error_free(error);
        }
        return r;
    }
    // The property's value (the caller unrefs), or null.
    GVariant* propiedad(const char* nombre) {
        GVariant* r = llamar("/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                             g_variant_new("(ss)", kInterfaz, nombre), "(v)");
        if (!r) return nullptr;
        GVariant* v = nullptr;
        g_variant_get(r, "(v)", &v);
        g_variant_unref(r);
        return v;
    }
    std::string texto(const char* nombre) {
        GVariant* v = propiedad(nombre);
        if (!v) return "<nada>";
        std::string r = g_variant_is_of_type(v, G_VARIANT_TYPE_BOOLEAN)
                            ? (g_variant_get_boolean(v) ? "true" : "false")
                            : g_variant_get_string(v, nullptr);
        g_variant_unref(v);
        return r;
    }
    // IconPixmap as (width, height, bytes) of each entry.
    std::vector<std::tuple<int, int, std::vector<std::uint8_t>>> pixmap() {
        GVariant* v = propiedad("IconPixmap");
        std::vector<std::tuple<int, int, std::vector<std::uint8_t>>> r;
        if (!v) return r;
        for (gsize k = 0; k < g_variant_n_children(v); ++k) {
            gint32 w = 0, h = 0;
            GVariant* bytes = nullptr;
            g_variant_get_child(v, k, "(ii@ay)", &w, &h, &bytes);
            gsize n = 0;
            auto* datos = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes, &n, 1));
            r.emplace_back(w, h, std::vector<std::uint8_t>(datos, datos + n));
            g_variant_unref(bytes);
        }
        g_variant_unref(v);
        return r;
    }
    // ToolTip as (title, description), checking there is no icon in it.
    std::pair<std::string, std::string> tooltip() {
        GVariant* v = propiedad("ToolTip");
        if (!v) return {};
        const gchar *nombreIcono, *titulo, *descripcion;
        GVariant* iconos = nullptr;
        g_variant_get(v, "(&s@a(iiay)&s&s)", &nombreIcono, &iconos, &titulo, &descripcion);
        EXPECT_STREQ(nombreIcono, "");
        EXPECT_EQ(g_variant_n_children(iconos), 0u);
        std::pair<std::string, std::string> r{titulo, descripcion};
        g_variant_unref(iconos);
        g_variant_unref(v);
        return r;
    }
    std::string rutaMenu() {
        GVariant* v = propiedad("Menu");
        if (!v) return {};
        std::string r = g_variant_get_string(v, nullptr);
        g_variant_unref(v);
        return r;
    }
    // The menu's top level, as a panel gets it; empty until the menu is published.
    std::vector<EntradaLeida> menu() {
        std::vector<EntradaLeida> r;
        GVariant* v = g_dbus_connection_call_sync(
            conexion, servicio.c_str(), rutaMenu().c_str(), "com.canonical.dbusmenu", "GetLayout",
            g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)),
            G_VARIANT_TYPE("(u(ia{sv}av))"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (!v) return r;
        GVariant* raiz = g_variant_get_child_value(v, 1);
        GVariant* hijos = g_variant_get_child_value(raiz, 2);
        for (gsize k = 0; k < g_variant_n_children(hijos); ++k) {
            GVariant* envuelto = g_variant_get_child_value(hijos, k);
            GVariant* hijo = g_variant_get_variant(envuelto);
            gint32 id = 0;
            GVariant* props = nullptr;
            g_variant_get(hijo, "(i@a{sv}av)", &id, &props, nullptr);
            const gchar* tipo = "standard";
            const gchar* etiqueta = "";
            gboolean habilitada = TRUE;  // dbusmenu leaves out properties at their default
            g_variant_lookup(props, "type", "&s", &tipo);
            g_variant_lookup(props, "label", "&s", &etiqueta);
            g_variant_lookup(props, "enabled", "b", &habilitada);
            r.push_back({id, tipo, etiqueta, habilitada != FALSE});
            g_variant_unref(props);
            g_variant_unref(hijo);
            g_variant_unref(envuelto);
        }
        g_variant_unref(hijos);
        g_variant_unref(raiz);
        g_variant_unref(v);
        return r;
    }
    void clic(gint32 id) {
        GVariant* r = llamar(rutaMenu().c_str(), "com.canonical.dbusmenu", "Event",
                             g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
        if (r) g_variant_unref(r);
    }
    void metodo(const char* nombre, GVariant* parametros) {
        GVariant* r = llamar("/StatusNotifierItem", kInterfaz, nombre, parametros);
        if (r) g_variant_unref(r);
    }
};

// What reached the icon's handlers.
struct Registro {
    std::mutex mutex;
    std::vector<std::string> elegidos;
    std::vector<RectIcono> clics;
    ManejadoresBandeja manejadores() {
        return {
            .alElegir =
                [this](std::string id) {
                    std::lock_guard b(mutex);
                    elegidos.push_back(std::move(id));
                },
            .alClicIzquierdo =
                [this](RectIcono r) {
                    std::lock_guard b(mutex);
                    clics.push_back(r);
                },
        };
    }
    std::vector<std::string> leerElegidos() {
        std::lock_guard b(mutex);
        return elegidos;
    }
    std::vector<RectIcono> leerClics() {
        std::lock_guard b(mutex);
        return clics;
    }
};

std::vector<std::uint8_t> argb(const Imagen& img) {
    std::vector<std::uint8_t> r;
    for (std::size_t i = 0; i + 3 < img.rgba.size(); i += 4)
        r.insert(r.end(), {img.rgba[i + 3], img.rgba[i], img.rgba[i + 1], img.rgba[i + 2]});
    return r;
}

class BandejaLinux : public ::testing::Test {
  protected:
    Bucle bucle;
    Vigilante vigilante;
    Registro registro;

    void SetUp() override {
        usarBusPropio();
        ASSERT_TRUE(vigilante.arrancar());
    }
    void TearDown() override { quitarIcono("bandeja"); }

    void crear(const Dibujo& imagen, const std::string& tooltip,
               const std::vector<EntradaMenu>& menu) {
        auto r = crearIcono("bandeja", imagen, tooltip, menu, registro.manejadores());
        ASSERT_TRUE(r.has_value()) << r.error();
        ASSERT_TRUE(esperarHasta([&] { return !vigilante.registrados().empty(); }));
        EXPECT_EQ(vigilante.registrados(), std::vector<std::string>{vigilante.itemPorRuta()});
    }
};

}  // namespace

TEST_F(BandejaLinux, SeRegistraYPublicaImagenYTooltip) {
    const Imagen dos{2, 1, {1, 2, 3, 4, 250, 251, 252, 0}};
    crear(dos, "Lumbaro: arrancando", armarMenu("Lumbaro: arrancando", false, false));
    EXPECT_TRUE(existeIcono("bandeja"));
    EXPECT_FALSE(existeIcono("otra"));

    Anfitrion panel(nombreEsperado());
    EXPECT_EQ(panel.texto("Title"), "Lumbaro");
    EXPECT_EQ(panel.texto("ItemIsMenu"), "false");
    EXPECT_EQ(panel.texto("Category"), "ApplicationStatus");
    EXPECT_EQ(panel.texto("Status"), "Active");
    EXPECT_EQ(panel.rutaMenu(), "/MenuBar");
    EXPECT_EQ(panel.pixmap().at(0),
              std::make_tuple(2, 1, std::vector<std::uint8_t>{4, 1, 2, 3, 0, 250, 251, 252}));
    EXPECT_EQ(panel.pixmap().size(), 1u);
    EXPECT_EQ(panel.tooltip(), std::make_pair(std::string("Lumbaro: arrancando"), std::string()));

    // From another thread than the loop's, as the supervision loop does.
    const Imagen avance = dibujarIcono(IconoBandeja::avance, 4);
    EXPECT_TRUE(ponerImagen("bandeja", avance));
    EXPECT_TRUE(esperarHasta([&] { return panel.cuantas("NewIcon") == 1; }));
    EXPECT_EQ(panel.pixmap().at(0), std::make_tuple(32, 32, argb(avance)));

    struct Caso {
        std::string texto, titulo, descripcion;
    } casos[] = {
        {componerTooltip("Lumbaro: cortando", "Clip 3 de 6"), "Lumbaro: cortando", "Clip 3 de 6"},
        {"Lumbaro: saliendo", "Lumbaro: saliendo", ""},
        {componerTooltip(std::string(120, 'a'), "bcdefghijk"), std::string(120, 'a'), "bcdefg"},
        {"uno\ndos\ntres", "uno", "dos\ntres"},
    };
    int senales = 0;
    for (auto& c : casos) {
        EXPECT_TRUE(ponerTooltip("bandeja", c.texto));
        ++senales;
        EXPECT_TRUE(esperarHasta([&] { return panel.cuantas("NewToolTip") == senales; }));
        EXPECT_EQ(panel.tooltip(), std::make_pair(c.titulo, c.descripcion));
    }
    EXPECT_EQ(panel.cuantas("NewIcon"), 1);

    EXPECT_FALSE(ponerTooltip("otra", "x"));
    EXPECT_FALSE(ponerImagen("otra", dos));
    EXPECT_FALSE(ponerMenu("otra", {}));
    quitarIcono("bandeja");
    EXPECT_FALSE(existeIcono("bandeja"));
    EXPECT_FALSE(ponerTooltip("bandeja", "x"));
}

TEST_F(BandejaLinux, ElMenuSeLeeComoSePusoYSusClicsLleganConSuId) {
    crear(dibujarIcono(IconoBandeja::atencion, 0), "Lumbaro: cortando",
          armarMenu("Lumbaro: cortando", false, false));
    Anfitrion panel(nombreEsperado());

    auto forma = [](const std::vector<EntradaLeida>& menu) {
        std::vector<std::tuple<std::string, std::string, bool>> r;
        for (auto& e : menu) r.emplace_back(e.tipo, e.etiqueta, e.habilitada);
        return r;
    };
    using F = std::vector<std::tuple<std::string, std::string, bool>>;
    auto esperado = [](std::string estado, std::string tercera) {
        return F{{"standard", estado, true},    {"separator", "", true},
                 {"standard", tercera, true},   {"standard", "Abrir Lumbaro", true},
                 {"standard", "Ajustes", true}, {"separator", "", true},
                 {"standard", "Salir", true}};
    };
    ASSERT_TRUE(esperarHasta([&] { return !panel.menu().empty(); }));
    std::vector<EntradaLeida> menu = panel.menu();
    EXPECT_EQ(forma(menu), esperado("Cortando", "Pausar"));

    // Every entry clicked, the status line first (it opens the small view).
    ASSERT_EQ(menu.size(), 7u);
    for (int k : {0, 2, 3, 4, 6}) panel.clic(menu[k].id);
    const std::vector<std::string> ids{"estado", "pausar", "abrir", "ajustes", "salir"};
    EXPECT_TRUE(esperarHasta([&] { return registro.leerElegidos().size() >= ids.size(); }));
    EXPECT_EQ(registro.leerElegidos(), ids);

    // The connect entry takes the pause entry's place; underscores show as they are.
    EXPECT_TRUE(
        ponerMenu("bandeja", armarMenu("Lumbaro: falta conectar esta computadora", true, true)));
    ASSERT_TRUE(esperarHasta([&] {
        return forma(panel.menu()) ==
               esperado("Falta conectar esta computadora", "Conectar esta computadora");
    })) << ::testing::PrintToString(forma(panel.menu()));
    panel.clic(panel.menu()[2].id);
    EXPECT_TRUE(esperarHasta([&] { return registro.leerElegidos().size() == 6; }));
    EXPECT_EQ(registro.leerElegidos().back(), "conectar");

    EXPECT_TRUE(ponerMenu("bandeja", armarMenu("Lumbaro: sin_gpu", true, false)));
    EXPECT_TRUE(esperarHasta([&] {
        return forma(panel.menu()) == esperado("Sin__gpu", "Reanudar");
    })) << ::testing::PrintToString(forma(panel.menu()));
}

TEST_F(BandejaLinux, ActivarEsElClicIzquierdoCentradoEnElPunto) {
    crear(dibujarIcono(IconoBandeja::normal, 0), "Lumbaro", armarMenu("Lumbaro", false, false));
    Anfitrion panel(nombreEsperado());
    // What the host handles itself, or that means nothing here, reaches no handler.
    panel.metodo("ContextMenu", g_variant_new("(ii)", 5, 6));
    panel.metodo("SecondaryActivate", g_variant_new("(ii)", 7, 8));
    panel.metodo("Scroll", g_variant_new("(is)", 120, "vertical"));
    panel.metodo("Activate", g_variant_new("(ii)", 100, 200));
    ASSERT_TRUE(esperarHasta([&] { return !registro.leerClics().empty(); }));
    auto clics = registro.leerClics();
    ASSERT_EQ(clics.size(), 1u);
    EXPECT_DOUBLE_EQ(clics[0].x + clics[0].ancho * 0.5, 100);
    EXPECT_DOUBLE_EQ(clics[0].y + clics[0].alto * 0.5, 200);
    EXPECT_TRUE(registro.leerElegidos().empty());
}

TEST_F(BandejaLinux, SeRegistraOtraVezCadaVezQueApareceUnVigilante) {
    vigilante.parar();
    auto r = crearIcono("bandeja", dibujarIcono(IconoBandeja::normal, 0), "Lumbaro", {},
                        registro.manejadores());
    ASSERT_TRUE(r.has_value()) << r.error();
    // No watcher yet: the icon waits for one.
    Vigilante primero;
    ASSERT_TRUE(primero.arrancar());
    EXPECT_TRUE(esperarHasta([&] { return primero.registrados().size() == 1; }));

    for (int vez = 0; vez < 2; ++vez) {
        primero.parar();  // the panel restarts
        Vigilante otro;
        ASSERT_TRUE(otro.arrancar());
        EXPECT_TRUE(esperarHasta([&] { return otro.registrados().size() == 1; }));
        EXPECT_EQ(otro.registrados(), std::vector<std::string>{otro.itemPorRuta()});
    }
    EXPECT_EQ(primero.registrados().size(), 1u);
}

TEST_F(BandejaLinux, SeRegistraPorSuRutaYConSuNombreDondeNoSeTomaLaRuta) {
    vigilante.parar();
    auto r = crearIcono("bandeja", dibujarIcono(IconoBandeja::normal, 0), "Lumbaro", {},
                        registro.manejadores());
    ASSERT_TRUE(r.has_value()) << r.error();
    for (bool soloNombres : {false, true, false}) {
        Vigilante panel;
        panel.soloNombres = soloNombres;
        ASSERT_TRUE(panel.arrancar());
        ASSERT_TRUE(esperarHasta([&] { return panel.registrados().size() == 1; })) << soloNombres;
        const std::string esperado = soloNombres ? nombreEsperado() : panel.itemPorRuta();
        EXPECT_EQ(panel.registrados(), std::vector<std::string>{esperado});
        EXPECT_EQ(panel.leerRechazados(), soloNombres ? 1 : 0);
        // A host reads the item where it was registered: the bus name or the unique name.
        Anfitrion host(esperado.substr(0, esperado.find('/')));
        EXPECT_EQ(host.texto("Title"), "Lumbaro");
    }
}

TEST_F(BandejaLinux, LlamadasDesdeVariosHilosAlMismoTiempo) {
    crear(dibujarIcono(IconoBandeja::normal, 0), "Lumbaro", armarMenu("Lumbaro", false, false));
    Anfitrion panel(nombreEsperado());
    std::vector<std::thread> hilos;
    for (int h = 0; h < 4; ++h)
        hilos.emplace_back([h] {
            for (int k = 0; k < 50; ++k) {
                std::string t = "Lumbaro: hilo " + std::to_string(h) + " vez " + std::to_string(k);
                ponerTooltip("bandeja", t);
                ponerMenu("bandeja", armarMenu(t, k % 2, false));
                ponerImagen("bandeja", dibujarIcono(IconoBandeja::avance, k % 9));
            }
        });
    for (auto& h : hilos) h.join();
    // The last values set win, whatever order the queued menu rebuilds ran in.
    ponerTooltip("bandeja", "Lumbaro: fin");
    ponerMenu("bandeja", armarMenu("Lumbaro: fin", true, false));
    EXPECT_TRUE(esperarHasta([&] {
        auto m = panel.menu();
        return m.size() == 7 && m[0].etiqueta == "Fin" && m[2].etiqueta == "Reanudar";
    }));
    EXPECT_EQ(panel.tooltip().first, "Lumbaro: fin");
}

TEST_F(BandejaLinux, ElMenuCambiaEnSuLugarYSoloSeRehaceSiCambianLasEntradas) {
    crear(dibujarIcono(IconoBandeja::normal, 0), "Lumbaro: cortando",
          armarMenu("Lumbaro: cortando", false, false));
    Anfitrion panel(nombreEsperado());
    ASSERT_TRUE(esperarHasta([&] { return panel.menu().size() == 7; }));
    auto ids = [](const std::vector<EntradaLeida>& m) {
        std::vector<gint32> r;
        for (auto& e : m) r.push_back(e.id);
        return r;
    };
    const auto antes = ids(panel.menu());
    const int disenos = panel.cuantas("LayoutUpdated");

    // A new status line and "Reanudar": the same items, changed where they are, so a host
    // keeps an open menu open.
    ASSERT_TRUE(ponerMenu("bandeja", armarMenu("Lumbaro: esperando", true, false)));
    ASSERT_TRUE(esperarHasta([&] {
        auto m = panel.menu();
        return m.size() == 7 && m[0].etiqueta == "Esperando" && m[2].etiqueta == "Reanudar";
    }));
    EXPECT_TRUE(esperarHasta([&] { return panel.cuantas("ItemsPropertiesUpdated") >= 1; }));
    EXPECT_EQ(ids(panel.menu()), antes);
    EXPECT_EQ(panel.cuantas("LayoutUpdated"), disenos);

    // Disabled in place, a click on it goes nowhere; enabled again, it arrives.
    auto menu = armarMenu("Lumbaro: esperando", true, false);
    menu[2].habilitada = false;
    ASSERT_TRUE(ponerMenu("bandeja", menu));
    ASSERT_TRUE(esperarHasta([&] { return !panel.menu()[2].habilitada; }));
    panel.clic(antes[2]);
    menu[2].habilitada = true;
    ASSERT_TRUE(ponerMenu("bandeja", menu));
    ASSERT_TRUE(esperarHasta([&] { return panel.menu()[2].habilitada; }));
    panel.clic(antes[2]);
    EXPECT_TRUE(esperarHasta([&] { return !registro.leerElegidos().empty(); }));
    EXPECT_EQ(registro.leerElegidos(), std::vector<std::string>{"pausar"});
    EXPECT_EQ(ids(panel.menu()), antes);

    // "Conectar" takes the pause entry's place: another entry, so a new layout.
    ASSERT_TRUE(ponerMenu("bandeja", armarMenu("Lumbaro: esperando", false, true)));
    ASSERT_TRUE(
        esperarHasta([&] { return panel.menu()[2].etiqueta == "Conectar esta computadora"; }));
    EXPECT_TRUE(esperarHasta([&] { return panel.cuantas("LayoutUpdated") > disenos; }));
    panel.clic(panel.menu()[2].id);
    EXPECT_TRUE(esperarHasta([&] { return registro.leerElegidos().size() == 2; }));
    EXPECT_EQ(registro.leerElegidos().back(), "conectar");
}

TEST_F(BandejaLinux, ImagenACadaTamanoYAvisoSoloSiCambianLosPixeles) {
    const std::vector<int> tamanos = tamanosIcono();
    EXPECT_EQ(tamanos, (std::vector<int>{16, 22, 24, 32, 48}));
    crear(dibujarIconos(IconoBandeja::avance, 2, tamanos), "Lumbaro: cortando",
          armarMenu("Lumbaro: cortando", false, false));
    Anfitrion panel(nombreEsperado());
    const auto pixmaps = panel.pixmap();
    ASSERT_EQ(pixmaps.size(), tamanos.size());
    const plataforma::Dibujo esperado = dibujarIconos(IconoBandeja::avance, 2, tamanos);
    for (std::size_t k = 0; k < tamanos.size(); ++k)
        EXPECT_EQ(pixmaps[k], std::make_tuple(tamanos[k], tamanos[k], argb(esperado.tamanos[k])));

    // The same pixels again (a full redraw after a pause) say nothing to the host.
    EXPECT_TRUE(ponerImagen("bandeja", dibujarIconos(IconoBandeja::avance, 2, tamanos)));
    EXPECT_TRUE(ponerImagen("bandeja", dibujarIconos(IconoBandeja::avance, 3, tamanos)));
    EXPECT_TRUE(esperarHasta([&] { return panel.cuantas("NewIcon") >= 1; }));
    EXPECT_TRUE(ponerTooltip("bandeja", "Lumbaro: otra"));  // a later signal, as a fence
    EXPECT_TRUE(esperarHasta([&] { return panel.cuantas("NewToolTip") == 1; }));
    EXPECT_EQ(panel.cuantas("NewIcon"), 1);
    EXPECT_EQ(std::get<2>(panel.pixmap().at(1)),
              argb(dibujarIconos(IconoBandeja::avance, 3, tamanos).tamanos[1]));
}

TEST_F(BandejaLinux, ElTooltipSeLeeAlDiaYSeAvisaConMesura) {
    crear(dibujarIcono(IconoBandeja::avance, 1), "Lumbaro: cortando\nClip 1 de 6 · 10 %",
          armarMenu("Lumbaro: cortando", false, false));
    Anfitrion panel(nombreEsperado());
    EXPECT_EQ(panel.texto("IconAccessibleDesc"), "Lumbaro: cortando");
    EXPECT_EQ(panel.texto("AttentionAccessibleDesc"), "Lumbaro: cortando");

    // The first change is announced at once; the next one, with the same first line, is read
    // at once but announced only when its interval is over.
    ponerTooltip("bandeja", "Lumbaro: cortando\nClip 1 de 6 · 11 %");
    EXPECT_TRUE(esperarHasta([&] { return panel.cuantas("NewToolTip") == 1; }));
    const auto antes = std::chrono::steady_clock::now();
    ponerTooltip("bandeja", "Lumbaro: cortando\nClip 1 de 6 · 12 %");
    EXPECT_EQ(panel.tooltip().second, "Clip 1 de 6 · 12 %");
    ponerTooltip("bandeja", "Lumbaro: cortando\nClip 1 de 6 · 13 %");
    EXPECT_TRUE(esperarHasta([&] { return panel.cuantas("NewToolTip") == 2; },
                             interno::kIntervaloTooltip + std::chrono::seconds(10)));
    EXPECT_GE(std::chrono::steady_clock::now() - antes,
              interno::kIntervaloTooltip - std::chrono::milliseconds(100));
    EXPECT_EQ(panel.tooltip().second, "Clip 1 de 6 · 13 %");

    // A new first line is news: announced at once, the description follows it.
    ponerTooltip("bandeja", "Lumbaro: en pausa\nClip 1 de 6");
    EXPECT_TRUE(esperarHasta([&] { return panel.cuantas("NewToolTip") == 3; },
                             interno::kIntervaloTooltip / 2));
    EXPECT_EQ(panel.texto("IconAccessibleDesc"), "Lumbaro: en pausa");
    EXPECT_EQ(panel.cuantas("NewIcon"), 0);
}

// With no watcher (an XEmbed-only desktop) the icon goes to the XEmbed tray after a wait, says
// so once, and comes back to the watcher when one appears.
TEST_F(BandejaLinux, SinVigilanteVaALaBandejaXEmbedYVuelveCuandoAparece) {
    std::mutex m;
    std::vector<std::string> avisos;
    alAvisoShell([&](std::string l) {
        std::lock_guard b(m);
        avisos.push_back(std::move(l));
    });
    auto leerAvisos = [&] {
        std::lock_guard b(m);
        return avisos;
    };
    const std::vector<std::string> unAviso{
        "no hay StatusNotifierWatcher en la sesión: el ícono va a la bandeja XEmbed"};
    vigilante.parar();
    auto r = crearIcono("bandeja", dibujarIconos(IconoBandeja::normal, 0, tamanosIcono()),
                        "Lumbaro", armarMenu("Lumbaro", false, false), registro.manejadores());
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_FALSE(interno::bandejaClasica());  // a panel gets a few seconds to appear
    ASSERT_TRUE(esperarHasta([] { return interno::bandejaClasica(); }));
    EXPECT_EQ(leerAvisos(), unAviso);
    // Changes meanwhile reach it, from any thread.
    std::thread([] {
        ponerTooltip("bandeja", "Lumbaro: cortando");
        ponerImagen("bandeja", dibujarIconos(IconoBandeja::avance, 4, tamanosIcono()));
    }).join();

    for (int vez = 0; vez < 2; ++vez) {
        Vigilante panel;
        ASSERT_TRUE(panel.arrancar());
        EXPECT_TRUE(esperarHasta([&] { return panel.registrados().size() == 1; }));
        EXPECT_TRUE(esperarHasta([] { return !interno::bandejaClasica(); }));
        panel.parar();
        EXPECT_TRUE(esperarHasta([] { return interno::bandejaClasica(); }));
    }
    EXPECT_EQ(leerAvisos(), unAviso);
    alAvisoShell(nullptr);
}

TEST(AvisosBandeja, CuandoSeAvisaElTooltip) {
    using interno::cuandoAvisarTooltip;
    using interno::kIntervaloTooltip;
    const interno::Instante t0{}, t1 = t0 + std::chrono::seconds(2),
                                  t9 = t0 + std::chrono::seconds(9);
    struct Caso {
        const char* nombre;
        const char *avisado, *nuevo;
        std::optional<interno::Instante> ultimo;
        interno::Instante ahora;
        std::optional<interno::Instante> esperado;
    } casos[] = {
        {"nada nuevo", "a\nb", "a\nb", t0, t1, std::nullopt},
        {"nunca avisado", "a\nb", "a\nc", std::nullopt, t1, t1},
        {"otra primera línea", "a\nb", "x\nb", t0, t1, t1},
        {"una línea más", "a", "a\nb", t0, t1, t0 + kIntervaloTooltip},
        {"solo el detalle, pronto", "a\n10 %", "a\n11 %", t0, t1, t0 + kIntervaloTooltip},
        {"solo el detalle, pasado el plazo", "a\n10 %", "a\n11 %", t0, t9, t9},
    };
    for (auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        EXPECT_EQ(cuandoAvisarTooltip(c.avisado, c.nuevo, c.ultimo, c.ahora), c.esperado);
    }
}

TEST(BandejaLinuxSinBus, NoSePuedeCrearElIcono) {
    std::string ayudante = std::string(LUMBARO_DIR_BUILD) + "/ayudantes/ayudante_bandeja_sin_bus";
    gchar** entorno = g_get_environ();
    for (const char* v : {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "XDG_RUNTIME_DIR"})
        entorno = g_environ_unsetenv(entorno, v);
    gchar* argv[] = {ayudante.data(), nullptr};
    gchar* salida = nullptr;
    gint estado = 0;
    GError* error = nullptr;
    ASSERT_TRUE(g_spawn_sync(nullptr, argv, entorno, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr,
                             &salida, nullptr, &estado, &error))
        << (error ? error->message : "");
    g_strfreev(entorno);
    std::string texto = salida ? salida : "";
    g_free(salida);
    EXPECT_TRUE(g_spawn_check_wait_status(estado, nullptr) == FALSE) << texto;
    EXPECT_TRUE(texto.starts_with("no hay bus de sesión para la bandeja: ")) << texto;
}
