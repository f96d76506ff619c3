// The floor the shell's memory and idle CPU are measured against: a bare GTK window, never
// shown, with a web view of default settings showing the same embedded page, and just enough
// of a bridge for the page to start. Prints "primer_invocar <CLOCK_MONOTONIC ns>" at the page's
// first call and "carga_terminada <CLOCK_MONOTONIC ns>" when the page has loaded. Run it with
// bench/ventana_base/medir.py or bench/comparar.py.
//
//   bench_ventana_base [--pagina-prueba]
//
// Standard input: "ver ..." shows the window, "ocultar" hides it (as the shell's helper does).
#include <gtk/gtk.h>
#include <time.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "base/config.hpp"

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

// Answers the promise that the page's postMessage returned: "vista" gets the JSON string
// "ventanita", any other command gets null. TRUE tells WebKit that the reply has been dealt with.
gboolean alMensaje(WebKitUserContentManager*, JSCValue* mensaje, WebKitScriptMessageReply* r,
                   gpointer) {
    if (primerInvocar) {
        primerInvocar = false;
        std::printf("primer_invocar %lld\n", ahoraNs());
        // Output to a pipe is buffered, and the process stays in gtk_main, so without the flush a
        // reader would wait for the line.
        std::fflush(stdout);
    }
    JSCValue* c = jsc_value_object_get_property(mensaje, "comando");
    char* comando = jsc_value_to_string(c);
    const char* json = std::strcmp(comando, "vista") == 0 ? "\"ventanita\"" : "null";
    JSCValue* v = jsc_value_new_from_json(jsc_value_get_context(mensaje), json);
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

int main(int argc, char** argv) {
    bool prueba = argc > 1 && std::strcmp(argv[1], "--pagina-prueba") == 0;
    recurso = prueba ? lumbaro_pagina_prueba_get_resource() : lumbaro_pagina_get_resource();
    gdk_set_allowed_backends("x11");
    gtk_init(&argc, &argv);
    GtkWidget* ventana = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(ventana), 600, 460);

    WebKitWebContext* contexto = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(contexto, "lumbaro", servir, nullptr, nullptr);
    WebKitUserContentManager* contenido = webkit_user_content_manager_new();
    webkit_user_content_manager_add_script(
        contenido,
        webkit_user_script_new(guion, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    // Connected before the handler is registered, so no message can arrive unheard. The name
    // "lumbaro" must be the same here, in the registration and in the script.
    g_signal_connect(contenido, "script-message-with-reply-received::lumbaro",
                     G_CALLBACK(alMensaje), nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(contenido, "lumbaro",
                                                                           nullptr);
    GtkWidget* vista = webkit_web_view_new_with_user_content_manager(contenido);
    g_signal_connect(vista, "load-changed", G_CALLBACK(alCambiarCarga), nullptr);
    gtk_container_add(GTK_CONTAINER(ventana), vista);
    gtk_widget_show(vista);
    // Creates the window's native resources without putting it on screen.
    gtk_widget_realize(ventana);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(vista), "lumbaro://app/index.html");
    // The thread is detached because getline can block for as long as the program runs. It makes
    // no GTK call itself: g_idle_add may be called from any thread and runs the function in the
    // main loop, once, because of G_SOURCE_REMOVE. The unary plus turns each lambda into a plain
    // function pointer, giving both branches one type.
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
