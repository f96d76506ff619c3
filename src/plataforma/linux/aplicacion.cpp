// The shell on GTK3 and WebKitGTK: the window "principal" hosting the embedded page, the
// command bridge, events pushed to the page, and the event loop.
#include "plataforma/aplicacion.hpp"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "lib/config.hpp"
#include "plataforma/linux/shell.hpp"
#include "plataforma/ventana.hpp"

// The page compiled into the program (glib-compile-resources, files under "/pagina").
extern "C" GResource* lumbaro_pagina_get_resource(void);

namespace lumbaro::plataforma {

namespace interno {
void avisarEventoVentana(EventoVentana evento);  // ventana.cpp
}

namespace {

// This name and the host "app" are spelled again inside `guionPuente` and in the two addresses
// below. Changing one alone would leave the page without its bridge or without its files.
constexpr const char* esquema = "lumbaro";
constexpr std::string_view origenPropio = "lumbaro://app/";
constexpr const char* paginaInicial = "lumbaro://app/index.html";

// Defines window.lumbaroPuente for the embedded page only. Results and event payloads travel
// as JSON text and are parsed here, so no payload is ever pasted into script source.
constexpr const char* guionPuente = R"JS((() => {
  if (window.top !== window || location.protocol !== 'lumbaro:' || location.host !== 'app') return;
  const canal = window.webkit.messageHandlers.lumbaro;
  const enviar = (mensaje) => canal.postMessage(mensaje);
  const oyentes = new Map();
  const entregar = (evento, carga) => {
    const lista = oyentes.get(evento);
    if (!lista || lista.length === 0) return;
    let valor;
    try { valor = JSON.parse(carga); } catch { return; }
    for (const entrada of lista.slice()) {
      try { entrada.manejador(valor); } catch (e) { setTimeout(() => { throw e; }); }
    }
  };
  const puente = Object.freeze({
    invocar(comando, argumentos) {
      const texto = argumentos === undefined ? undefined : JSON.stringify(argumentos);
      return enviar({ tipo: 'invocar', comando: String(comando), argumentos: texto ?? '{}' });
    },
    escuchar(evento, manejador) {
      const nombre = String(evento);
      const entrada = { manejador };
      if (!oyentes.has(nombre)) oyentes.set(nombre, []);
      oyentes.get(nombre).push(entrada);
      return () => {
        const lista = oyentes.get(nombre) ?? [];
        const i = lista.indexOf(entrada);
        if (i >= 0) lista.splice(i, 1);
      };
    },
    arrastrar() { enviar({ tipo: 'arrastrar' }).catch(() => {}); },
  });
  Object.defineProperty(window, 'lumbaroPuente', { value: puente, enumerable: true });
  Object.defineProperty(window, '__lumbaroEntregar', { value: entregar });
})();)JS";

// State shared by the callbacks and the public functions. The two widget pointers stay null until
// `iniciarShell` has built both widgets, so code that runs earlier or without a display must test
// them. They are atomic because they can be read from other threads.
struct Shell {
    std::atomic<GtkWindow*> ventana{nullptr};
    std::atomic<WebKitWebView*> vista{nullptr};
    GResource* recurso = nullptr;
    // Made by `iniciarShell`, or by `ejecutarShell` when the former did not get that far.
    GMainLoop* bucle = nullptr;

    std::mutex mutex;  // guards the fields below
    ManejadorComando manejador;
    // The exit status asked for, absent until `pedirSalida` runs. It is never cleared, and a later
    // request replaces an earlier one.
    std::optional<int> salida;
};

Shell& shell() {
    static Shell s;
    return s;
}

// The one test of origin, used when serving files, allowing navigation, accepting messages and
// sending events. A null address, as a view has before its first load, counts as foreign.
bool esPropia(const char* uri) {
    return uri && std::string_view(uri).starts_with(origenPropio);
}

const char* tipoMime(std::string_view ruta) {
    struct Tipo {
        std::string_view extension;
        const char* mime;
    };
    static constexpr Tipo tipos[] = {
        {".html", "text/html"},   {".js", "text/javascript"}, {".mjs", "text/javascript"},
        {".css", "text/css"},     {".svg", "image/svg+xml"},  {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},  {".png", "image/png"},      {".webp", "image/webp"},
        {".woff2", "font/woff2"}, {".woff", "font/woff"},     {".json", "application/json"},
        {".txt", "text/plain"},   {".ico", "image/x-icon"},
    };
    // Each extension includes its dot, so the order of the table does not matter: "a.mjs" does not
    // end in ".js", nor "a.woff2" in ".woff". The comparison is case-sensitive, and an unlisted
    // ending falls to the generic binary type.
    for (const auto& t : tipos)
        if (ruta.ends_with(t.extension)) return t.mime;
    return "application/octet-stream";
}

// lumbaro://app/<path>: the embedded file at that path, with the content policy.
void servirArchivo(WebKitURISchemeRequest* pedido, gpointer) {
    const char* uri = webkit_uri_scheme_request_get_uri(pedido);
    const char* ruta = webkit_uri_scheme_request_get_path(pedido);
    // A null or empty path and "/" all mean the start page. Other paths keep their leading slash,
    // so "/css/a.css" becomes the resource "/pagina/css/a.css".
    std::string archivo = (ruta && *ruta && std::strcmp(ruta, "/") != 0) ? ruta : "/index.html";
    GBytes* bytes = nullptr;
    if (esPropia(uri) && shell().recurso)
        bytes = g_resource_lookup_data(shell().recurso, ("/pagina" + archivo).c_str(),
                                       G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    // Reached for a foreign host, an absent resource bundle and an unknown path alike. The request
    // must still be finished, with an error, or the load would stay pending.
    if (!bytes) {
        GError* error =
            g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no existe %s", archivo.c_str());
        webkit_uri_scheme_request_finish_error(pedido, error);
        g_error_free(error);
        return;
    }
    GInputStream* flujo = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* respuesta =
        webkit_uri_scheme_response_new(flujo, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_content_type(respuesta, tipoMime(archivo));
    SoupMessageHeaders* cabeceras = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(cabeceras, "Content-Security-Policy",
                                std::string(config::politicaContenido).c_str());
    soup_message_headers_append(cabeceras, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(respuesta, cabeceras);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(pedido, respuesta);
    // The request and the response hold their own references by now, so the local ones are dropped
    // here. The headers are not released, since the response owns them.
    g_object_unref(respuesta);
    g_object_unref(flujo);
    g_bytes_unref(bytes);
}

// The page may only navigate within its own files; links never move the window elsewhere.
gboolean alDecidir(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType tipo,
                   gpointer) {
    // FALSE leaves the decision to WebKit's default handling. The other kinds are decided here and
    // return TRUE.
    if (tipo == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    if (tipo == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        auto* accion = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(accion));
        if (esPropia(uri)) {
            webkit_policy_decision_use(decision);
            return TRUE;
        }
    }
    // Reached by navigation to foreign addresses and by every request for a new window, even one
    // for the page's own files.
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// TRUE tells WebKit the event is handled, so its own context menu does not open.
gboolean sinMenuContextual(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                           gpointer) {
    return TRUE;
}

void alTerminarProcesoWeb(WebKitWebView* vista, WebKitWebProcessTerminationReason, gpointer) {
    // The page is all the window shows: bring it back rather than leave a blank window.
    webkit_web_view_load_uri(vista, paginaInicial);
}

// Reads a string property of a script object. A missing property or one of another type gives an
// empty text instead of a converted value, so `alMensaje` sees a message without "tipo" as an
// unknown one.
std::string textoDe(JSCValue* objeto, const char* propiedad) {
    JSCValue* v = jsc_value_object_get_property(objeto, propiedad);
    std::string r;
    if (v && jsc_value_is_string(v)) {
        char* s = jsc_value_to_string(v);
        r = s;
        g_free(s);
    }
    if (v) g_object_unref(v);
    return r;
}

// Hands the move to the window manager, as if button 1 had been pressed on a title bar at the
// pointer's present position in root coordinates. Does nothing without a window or a pointer
// device.
void arrastrar() {
    GtkWindow* v = shell().ventana.load();
    if (!v) return;
    GdkSeat* asiento = gdk_display_get_default_seat(gdk_display_get_default());
    GdkDevice* puntero = asiento ? gdk_seat_get_pointer(asiento) : nullptr;
    if (!puntero) return;
    int x = 0, y = 0;
    gdk_device_get_position(puntero, nullptr, &x, &y);
    gtk_window_begin_move_drag(v, 1, x, y, gtk_get_current_event_time());
}

// Answers one `postMessage` of the bridge, whose promise settles with the reply given here. Each
// path replies exactly once before returning TRUE, and a new branch must do the same or the page
// would wait for an answer.
gboolean alMensaje(WebKitUserContentManager*, JSCValue* mensaje,
                   WebKitScriptMessageReply* respuesta, gpointer) {
    WebKitWebView* vista = shell().vista.load();
    // The address is checked for every message because the handler belongs to the view and not to
    // one loaded document.
    if (!vista || !esPropia(webkit_web_view_get_uri(vista)) || !jsc_value_is_object(mensaje)) {
        webkit_script_message_reply_return_error_message(respuesta, "origen no permitido");
        return TRUE;
    }
    JSCContext* contexto = jsc_value_get_context(mensaje);
    std::string tipo = textoDe(mensaje, "tipo");
    if (tipo == "arrastrar") {
        arrastrar();
        JSCValue* nulo = jsc_value_new_null(contexto);
        webkit_script_message_reply_return_value(respuesta, nulo);
        g_object_unref(nulo);
        return TRUE;
    }
    if (tipo != "invocar") {
        webkit_script_message_reply_return_error_message(respuesta, "mensaje desconocido");
        return TRUE;
    }
    // The handler is copied and called after the lock is released. A command that calls
    // `pedirSalida` takes the same mutex on this thread, and would deadlock if it were still held.
    ManejadorComando manejador;
    {
        std::lock_guard b(shell().mutex);
        manejador = shell().manejador;
    }
    std::string comando = textoDe(mensaje, "comando");
    if (!manejador) {
        webkit_script_message_reply_return_error_message(respuesta,
                                                         "el programa aún no atiende comandos");
        return TRUE;
    }
    // The command runs to its end on the main thread, so a slow one holds up drawing, events and
    // queued tasks.
    auto resultado = manejador(comando, textoDe(mensaje, "argumentos"));
    if (!resultado) {
        webkit_script_message_reply_return_error_message(respuesta, resultado.error().c_str());
        return TRUE;
    }
    JSCValue* valor = jsc_value_new_from_json(contexto, resultado->c_str());
    // When no value could be built from the result text, the promise resolves with null.
    if (!valor) valor = jsc_value_new_null(contexto);
    webkit_script_message_reply_return_value(respuesta, valor);
    g_object_unref(valor);
    return TRUE;
}

gboolean alPedirCierre(GtkWidget*, GdkEvent*, gpointer) {
    interno::avisarEventoVentana(EventoVentana::cierrePedido);
    return TRUE;  // the window is never destroyed
}

// FALSE lets GTK go on with its own handling of the focus change.
gboolean alPerderFoco(GtkWidget*, GdkEvent*, gpointer) {
    interno::avisarEventoVentana(EventoVentana::focoPerdido);
    return FALSE;
}

// Builds the view with its private context, bridge and settings. The result carries a floating
// reference, which the window takes over when `iniciarShell` adds the view to it.
WebKitWebView* crearVistaWeb() {
    // Ephemeral: cookies, storage and cache of the page stay in memory and leave nothing on disk.
    WebKitWebsiteDataManager* datos = webkit_website_data_manager_new_ephemeral();
    WebKitWebContext* contexto = webkit_web_context_new_with_website_data_manager(datos);
    g_object_unref(datos);
    webkit_web_context_set_cache_model(contexto, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    // The scheme must be registered before the first load, or WebKit could not resolve
    // `paginaInicial`.
    webkit_web_context_register_uri_scheme(contexto, esquema, servirArchivo, nullptr, nullptr);
    // Secure (never local: a local scheme breaks module scripts).
    webkit_security_manager_register_uri_scheme_as_secure(
        webkit_web_context_get_security_manager(contexto), esquema);

    WebKitUserContentManager* contenido = webkit_user_content_manager_new();
    // Injected at document start, so `lumbaroPuente` exists before the page's own scripts run.
    // With no world named, it shares the page's global object.
    WebKitUserScript* guion =
        webkit_user_script_new(guionPuente, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(contenido, guion);
    webkit_user_script_unref(guion);
    // Connected before the handler is registered, so no message can arrive unheard. The signal's
    // detail, the registered name and `messageHandlers.lumbaro` in the script must be the same
    // word.
    g_signal_connect(contenido, "script-message-with-reply-received::lumbaro",
                     G_CALLBACK(alMensaje), nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(contenido, "lumbaro",
                                                                           nullptr);

    // Lean settings: no compositing (measured lighter), nothing the page does not use.
    WebKitSettings* ajustes = webkit_settings_new_with_settings(
        "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER,
        "enable-developer-extras", FALSE, "enable-page-cache", FALSE, "enable-webgl", FALSE,
        "enable-webaudio", FALSE, "enable-media", FALSE, "enable-mediasource", FALSE,
        "enable-encrypted-media", FALSE, "enable-html5-database", FALSE,
        "enable-back-forward-navigation-gestures", FALSE,
        "javascript-can-open-windows-automatically", FALSE, "enable-smooth-scrolling", FALSE,
        "enable-dns-prefetching", FALSE, nullptr);

    // The context and the content manager can only be given at construction, hence `g_object_new`.
    // The view keeps its own references, so the local ones are released below.
    auto* vista = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contexto,
                                               "user-content-manager", contenido, "settings",
                                               ajustes, nullptr));
    g_object_unref(ajustes);
    g_object_unref(contenido);
    g_object_unref(contexto);

    // Splits 0xRRGGBB into channels from 0 to 1: 0x336699 gives 0x33, 0x66 and 0x99, that is 0.2,
    // 0.4 and 0.6. This colour shows until the page paints.
    auto rgb = config::ventana.fondoRgb;
    GdkRGBA fondo{((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0,
                  1.0};
    webkit_web_view_set_background_color(vista, &fondo);
    g_signal_connect(vista, "decide-policy", G_CALLBACK(alDecidir), nullptr);
    g_signal_connect(vista, "context-menu", G_CALLBACK(sinMenuContextual), nullptr);
    g_signal_connect(vista, "web-process-terminated", G_CALLBACK(alTerminarProcesoWeb), nullptr);
    return vista;
}

GtkWindow* crearVentana() {
    const auto& d = config::ventana;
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
    // Equal minimum and maximum pin the size. Code that gives the window another size must replace
    // these hints too, or they will hold it at this one.
    g.min_width = g.max_width = d.ancho;
    g.min_height = g.max_height = d.alto;
    gtk_window_set_geometry_hints(ventana, nullptr, &g,
                                  GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
    gtk_window_set_default_size(ventana, d.ancho, d.alto);
    if (d.centrada) gtk_window_set_position(ventana, GTK_WIN_POS_CENTER);

    char css[96];
    // Six digits with leading zeros keep the colour valid: 0x00ff10 is written "#00ff10", not
    // "#ff10". The class is added below, so the rule matches this window.
    std::snprintf(css, sizeof css, "window.lumbaro { background-color: #%06x; }",
                  static_cast<unsigned>(d.fondoRgb));
    GtkCssProvider* proveedor = gtk_css_provider_new();
    gtk_css_provider_load_from_data(proveedor, css, -1, nullptr);
    GtkStyleContext* estilo = gtk_widget_get_style_context(GTK_WIDGET(ventana));
    gtk_style_context_add_provider(estilo, GTK_STYLE_PROVIDER(proveedor),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    gtk_style_context_add_class(estilo, "lumbaro");
    g_object_unref(proveedor);

    g_signal_connect(ventana, "delete-event", G_CALLBACK(alPedirCierre), nullptr);
    g_signal_connect(ventana, "focus-out-event", G_CALLBACK(alPerderFoco), nullptr);
    // Minimise and close only: no maximise in the window manager's menu.
    g_signal_connect(ventana, "realize", G_CALLBACK(+[](GtkWidget* w, gpointer) {
                         // The GDK window exists only once the widget is realised, so this cannot
                         // be done at creation. The signal has to be connected before
                         // `iniciarShell` realises the window.
                         gdk_window_set_functions(
                             gtk_widget_get_window(w),
                             GdkWMFunction(GDK_FUNC_MOVE | GDK_FUNC_MINIMIZE | GDK_FUNC_CLOSE));
                     }),
                     nullptr);
    return ventana;
}

// Runs a task once: the returned value removes the source, after which GLib calls `borrarTarea`.
gboolean correrTarea(gpointer datos) {
    (*static_cast<std::function<void()>*>(datos))();
    return G_SOURCE_REMOVE;
}

// GLib calls this when the source goes away, whether the task ran or not, so the heap copy has
// this single place of release.
void borrarTarea(gpointer datos) {
    delete static_cast<std::function<void()>*>(datos);
}

}  // namespace

namespace interno {

// Takes effect only before `iniciarShell`, which loads the start page and fills in the compiled
// bundle just when none was set.
void usarRecursoPagina(GResource* recurso) {
    shell().recurso = recurso;
}

GtkWindow* ventana() {
    return shell().ventana.load();
}

WebKitWebView* vistaWeb() {
    return shell().vista.load();
}

// On Linux the first thread's id equals the process id, so this works even before GTK has started.
bool enHiloDeShell() {
    return ::syscall(SYS_gettid) == ::getpid();
}

// On the main thread the task runs at once, ahead of tasks that other threads have already queued.
// Elsewhere it is queued and this returns before it has run.
void enPrincipal(std::function<void()> tarea) {
    if (enHiloDeShell())
        tarea();
    else
        enHiloPrincipal(std::move(tarea));
}

}  // namespace interno

// A repeated call succeeds without building anything. A failure for lack of a display leaves no
// window behind, so the call may be made again.
std::expected<void, std::string> iniciarShell() {
    if (shell().ventana.load()) return {};
    // Only X11 lets a window place itself; under Wayland GDK goes through XWayland.
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr))
        return std::unexpected("no hay pantalla X11 (¿falta DISPLAY?)");
    // A bundle set earlier through `usarRecursoPagina` is kept.
    if (!shell().recurso) shell().recurso = lumbaro_pagina_get_resource();
    shell().bucle = g_main_loop_new(nullptr, FALSE);

    GtkWindow* ventana = crearVentana();
    WebKitWebView* vista = crearVistaWeb();
    gtk_container_add(GTK_CONTAINER(ventana), GTK_WIDGET(vista));
    gtk_widget_show(GTK_WIDGET(vista));
    // Realised but not mapped: the window stays hidden and the page loads anyway.
    gtk_widget_realize(GTK_WIDGET(ventana));
    shell().vista = vista;
    shell().ventana = ventana;
    webkit_web_view_load_uri(vista, paginaInicial);
    return {};
}

void ponerManejadorComandos(ManejadorComando manejador) {
    std::lock_guard b(shell().mutex);
    shell().manejador = std::move(manejador);
}

void emitir(std::string_view evento, std::string_view cargaJson) {
    // GVariant strings must be valid UTF-8, so an event with any other bytes is dropped without
    // notice.
    if (!g_utf8_validate(evento.data(), static_cast<gssize>(evento.size()), nullptr) ||
        !g_utf8_validate(cargaJson.data(), static_cast<gssize>(cargaJson.size()), nullptr))
        return;
    // The texts are copied because the task may run after the caller's views have expired.
    interno::enPrincipal([e = std::string(evento), c = std::string(cargaJson)] {
        WebKitWebView* vista = shell().vista.load();
        // Events are not kept for later: one sent before the first load, or while the script has
        // yet to define `__lumbaroEntregar`, is lost.
        if (!vista || !esPropia(webkit_web_view_get_uri(vista))) return;
        GVariantDict argumentos;
        g_variant_dict_init(&argumentos, nullptr);
        g_variant_dict_insert(&argumentos, "evento", "s", e.c_str());
        g_variant_dict_insert(&argumentos, "carga", "s", c.c_str());
        // Name and payload go in as arguments of the function, so quotes or line breaks in them
        // cannot alter the script. The call takes over the floating variant, and its result is not
        // awaited.
        webkit_web_view_call_async_javascript_function(
            vista, "window.__lumbaroEntregar && window.__lumbaroEntregar(evento, carga);", -1,
            g_variant_dict_end(&argumentos), nullptr, nullptr, nullptr, nullptr, nullptr);
    });
}

int ejecutarShell() {
    if (!shell().bucle) shell().bucle = g_main_loop_new(nullptr, FALSE);
    {
        std::lock_guard b(shell().mutex);
        // After an early `pedirSalida(3)` this returns 3 without running the loop. A request that
        // comes after this check is caught by the queued quit.
        if (shell().salida) return *shell().salida;
    }
    // The mutex is not held while the loop runs, since commands and `pedirSalida` need it.
    g_main_loop_run(shell().bucle);
    std::lock_guard b(shell().mutex);
    return shell().salida.value_or(0);
}

void pedirSalida(int estado) {
    {
        std::lock_guard b(shell().mutex);
        // Stored before the quit is queued, so `ejecutarShell` finds the status once its loop
        // ends.
        shell().salida = estado;
    }
    // Queued, so a request made before the loop runs still ends it.
    enHiloPrincipal([] {
        if (shell().bucle) g_main_loop_quit(shell().bucle);
    });
}

void enHiloPrincipal(std::function<void()> tarea) {
    // Normal priority instead of the lower idle one keeps tasks from waiting behind redraws. Tasks
    // queued one after another run in that order.
    g_idle_add_full(G_PRIORITY_DEFAULT, correrTarea, new std::function<void()>(std::move(tarea)),
                    borrarTarea);
}

}  // namespace lumbaro::plataforma
