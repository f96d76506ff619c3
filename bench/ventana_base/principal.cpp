// The floor the shell's memory and idle CPU are measured against: a bare GTK window, never
// shown, with a web view of default settings showing the same embedded page, and just enough
// of a bridge for the page to start. Prints "primer_invocar <CLOCK_MONOTONIC ns>" at the page's
// first call and "carga_terminada <CLOCK_MONOTONIC ns>" when the page has loaded. Run it with
// bench/ventana_base/medir.py or bench/comparar.py.
//
//   bench_ventana_base [--pagina-prueba] [--al-clic | --sin-vista | --movimiento]
//
// Standard input: "ver ..." shows the window, "ocultar" hides it (as the shell's helper does).
//
// "--al-clic" is the fair floor of a click: no web view until "ver", which makes one with the
// program's settings (its own ephemeral web context, the same cache model and lean settings)
// and shows the window at once. "--sin-vista" shows the bare window at "ver" and makes no web
// view: the floor of a first frame at the click. "--movimiento" shows instead a page whose one
// element is moved by `transform` five times a second, the kind of motion the program's page keeps
// up.
#include <gtk/gtk.h>
#include <time.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "base/config.hpp"
#include "lib/foto.hpp"
#include "plataforma/linux/motor/ajustes_web.hpp"

// Serves a page from a compiled-in resource through its own URI scheme, gives the page's messages
// fixed replies and prints two timestamps. main chooses the resource and registers the scheme, the
// script and the message handler before it loads the page; the callbacks then run from the GTK
// main loop. A second thread reads standard input and hands show and hide requests to that loop.
extern "C" GResource* lumbaro_pagina_get_resource(void);
extern "C" GResource* lumbaro_pagina_prueba_get_resource(void);

namespace {

// Set once in main before the page loads; servir reads every file of the page from it.
GResource* recurso = nullptr;
// Cleared by the first message, so the time of the first call is printed once.
bool primerInvocar = true;

// The LL factor makes the product 64-bit: 2 s and 5 ns give 2000000005.
long long ahoraNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

// Arguments travel as JSON text, with "{}" when there are none. escuchar returns a function that
// does nothing, so the page can still call the result to stop listening.
const char* guion = R"JS((() => {
  const canal = window.webkit.messageHandlers.lumbaro;
  window.lumbaroPuente = {
    invocar: (comando, argumentos) => canal.postMessage({ comando: String(comando), argumentos: JSON.stringify(argumentos ?? {}) }),
    escuchar: () => () => {},
    arrastrar: () => {},
  };
})();)JS";

void servir(WebKitURISchemeRequest* pedido, gpointer) {
    std::string ruta = webkit_uri_scheme_request_get_path(pedido);
    if (ruta.empty() || ruta == "/") ruta = "/index.html";
    GBytes* bytes = g_resource_lookup_data(recurso, ("/pagina" + ruta).c_str(),
                                           G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (!bytes) {
        // The request does not take over the error, so it is freed here.
        GError* e = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no existe");
        webkit_uri_scheme_request_finish_error(pedido, e);
        g_error_free(e);
        return;
    }
    // The suffix match is case-sensitive, and an unknown suffix falls through to the generic
    // binary type.
    const char* tipo = ruta.ends_with(".js")      ? "text/javascript"
                       : ruta.ends_with(".css")   ? "text/css"
                       : ruta.ends_with(".html")  ? "text/html"
                       : ruta.ends_with(".svg")   ? "image/svg+xml"
                       : ruta.ends_with(".woff2") ? "font/woff2"
                       : ruta.ends_with(".jpg")   ? "image/jpeg"
                                                  : "application/octet-stream";
    // The stream holds its own reference to the bytes and the request its own to the stream, so
    // both local references are dropped below.
    GInputStream* flujo = g_memory_input_stream_new_from_bytes(bytes);
    webkit_uri_scheme_request_finish(pedido, flujo, gint64(g_bytes_get_size(bytes)), tipo);
    g_object_unref(flujo);
    g_bytes_unref(bytes);
}

// The snapshot the program's page gets while the bench's stand-in worker works on a clip, so
// the page draws the same small view.
std::string foto() {
    static const std::string texto = [] {
        lumbaro::Foto f;
        f.estado = lumbaro::EstadoLeido(nlohmann::json::parse(
            R"({"pid":1,"estado":"trabajando","avance":0.5,"tip":["Lumbaro: recortando","Clip 2 de 6"],)"
            R"("trabajo":{"titulo":"Clip de prueba","clip":2,"clips":6,"fase":"recortando","avance":0.5}})"));
        f.vivo = f.habilitado = true;
        f.nombre = "PC de prueba";
        f.version = std::string(lumbaro::config::version);
        return lumbaro::serializarFoto(f);
    }();
    return texto;
}

gboolean alMensaje(WebKitUserContentManager*, JSCValue* mensaje, WebKitScriptMessageReply* r,
                   gpointer) {
    if (primerInvocar) {
        primerInvocar = false;
        std::printf("primer_invocar %lld\n", ahoraNs());
        std::fflush(stdout);
    }
    JSCValue* c = jsc_value_object_get_property(mensaje, "comando");
    char* comando = jsc_value_to_string(c);
    const std::string json = std::strcmp(comando, "vista") == 0  ? "\"ventanita\""
                             : std::strcmp(comando, "foto") == 0 ? foto()
                                                                 : "null";
    JSCValue* v = jsc_value_new_from_json(jsc_value_get_context(mensaje), json.c_str());
    webkit_script_message_reply_return_value(r, v);
    g_object_unref(v);
    g_free(comando);
    g_object_unref(c);
    return TRUE;
}

void alCambiarCarga(WebKitWebView*, WebKitLoadEvent evento, gpointer) {
    // The signal also fires for the earlier stages of a load, which are not timed.
    if (evento != WEBKIT_LOAD_FINISHED) return;
    std::printf("carga_terminada %lld\n", ahoraNs());
    std::fflush(stdout);
}

}  // namespace

constexpr const char* paginaEnMovimiento = R"HTML(<!doctype html>
<html><body style="margin:0;background:#141414">
<div id="m" style="width:40px;height:40px;margin:40px;background:#ff5fa2"></div>
<script>
let x = 0;
const m = document.getElementById('m');
setInterval(() => { x = (x + 8) % 240; m.style.transform = `translateX(${x}px)`; }, 200);
</script></body></html>)HTML";

bool alClic = false, sinVista = false, movimiento = false;

// A web view as the program makes its own: its own ephemeral context with the same cache model,
// the same lean settings and background.
GtkWidget* vistaComoElPrograma(WebKitUserContentManager* contenido) {
    WebKitWebsiteDataManager* datos = webkit_website_data_manager_new_ephemeral();
    WebKitWebContext* contexto = webkit_web_context_new_with_website_data_manager(datos);
    g_object_unref(datos);
    webkit_web_context_set_cache_model(contexto, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(contexto, "lumbaro", servir, nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(
        webkit_web_context_get_security_manager(contexto), "lumbaro");
    WebKitSettings* ajustes = lumbaro::plataforma::web::ajustesLigeros();
    auto* vista =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contexto,
                                "user-content-manager", contenido, "settings", ajustes, nullptr));
    g_object_unref(ajustes);
    g_object_unref(contexto);
    GdkRGBA fondo{0x14 / 255.0, 0x14 / 255.0, 0x14 / 255.0, 1.0};
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(vista), &fondo);
    return vista;
}

WebKitUserContentManager* contenidoConPuente() {
    WebKitUserContentManager* contenido = webkit_user_content_manager_new();
    webkit_user_content_manager_add_script(
        contenido,
        webkit_user_script_new(guion, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    g_signal_connect(contenido, "script-message-with-reply-received::lumbaro",
                     G_CALLBACK(alMensaje), nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(contenido, "lumbaro",
                                                                           nullptr);
    return contenido;
}

gboolean verAlClic(gpointer v) {
    GtkWidget* ventana = GTK_WIDGET(v);
    if (!sinVista && !gtk_bin_get_child(GTK_BIN(ventana))) {
        WebKitUserContentManager* contenido = contenidoConPuente();
        GtkWidget* vista = vistaComoElPrograma(contenido);
        g_object_unref(contenido);
        g_signal_connect(vista, "load-changed", G_CALLBACK(alCambiarCarga), nullptr);
        gtk_container_add(GTK_CONTAINER(ventana), vista);
        gtk_widget_show(vista);
        webkit_web_view_load_uri(WEBKIT_WEB_VIEW(vista), "lumbaro://app/index.html");
    }
    gtk_widget_show(ventana);
    return G_SOURCE_REMOVE;
}

int main(int argc, char** argv) {
    bool prueba = false;
    for (int i = 1; i < argc; ++i) {
        prueba = prueba || std::strcmp(argv[i], "--pagina-prueba") == 0;
        alClic = alClic || std::strcmp(argv[i], "--al-clic") == 0;
        movimiento = movimiento || std::strcmp(argv[i], "--movimiento") == 0;
        sinVista = sinVista || std::strcmp(argv[i], "--sin-vista") == 0;
    }
    recurso = prueba ? lumbaro_pagina_prueba_get_resource() : lumbaro_pagina_get_resource();
    gdk_set_allowed_backends("x11");
    gtk_init(&argc, &argv);
    GtkWidget* ventana = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    const bool chica = alClic || sinVista;
    gtk_window_set_default_size(GTK_WINDOW(ventana), chica ? 384 : 600, chica ? 400 : 460);
    if (alClic || sinVista) {
        gtk_widget_realize(ventana);
        std::thread([ventana] {
            for (std::string linea; std::getline(std::cin, linea);) {
                if (linea.starts_with("ver")) g_idle_add(verAlClic, ventana);
                if (linea == "ocultar")
                    g_idle_add(
                        +[](gpointer v) {
                            gtk_widget_hide(GTK_WIDGET(v));
                            return G_SOURCE_REMOVE;
                        },
                        ventana);
            }
        }).detach();
        gtk_main();
        return 0;
    }

    // The moving page is shown in a view with the program's settings, as the program shows its
    // own; the other floors keep a default view on the default context.
    WebKitUserContentManager* contenido = contenidoConPuente();
    GtkWidget* vista = nullptr;
    if (movimiento) {
        vista = vistaComoElPrograma(contenido);
    } else {
        webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), "lumbaro", servir,
                                               nullptr, nullptr);
        vista = webkit_web_view_new_with_user_content_manager(contenido);
    }
    g_object_unref(contenido);
    g_signal_connect(vista, "load-changed", G_CALLBACK(alCambiarCarga), nullptr);
    gtk_container_add(GTK_CONTAINER(ventana), vista);
    gtk_widget_show(vista);
    gtk_widget_realize(ventana);
    if (movimiento)
        webkit_web_view_load_html(WEBKIT_WEB_VIEW(vista), paginaEnMovimiento, "lumbaro://app/");
    else
        webkit_web_view_load_uri(WEBKIT_WEB_VIEW(vista), "lumbaro://app/index.html");
    std::thread([ventana] {
        for (std::string linea; std::getline(std::cin, linea);) {
            bool ver = linea.starts_with("ver");
            if (!ver && linea != "ocultar") continue;
            g_idle_add(ver ? +[](gpointer v) { gtk_widget_show(GTK_WIDGET(v)); return G_SOURCE_REMOVE; }
                           : +[](gpointer v) { gtk_widget_hide(GTK_WIDGET(v)); return G_SOURCE_REMOVE; },
                       ventana);
        }
    }).detach();
    gtk_main();
    return 0;
}
