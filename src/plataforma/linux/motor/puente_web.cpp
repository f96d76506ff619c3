// The page's side of the command bridge: the script that gives the page its channel, the
// commands it sends, and the events handed to it.
#include <string>

#include "plataforma/linux/motor/web.hpp"

namespace lumbaro::plataforma::web {

namespace {

// Defines window.lumbaroPuente for the embedded page only. Results and event payloads travel
// as JSON text and are parsed here, so no payload is ever pasted into script source.
constexpr const char* guionPuente = R"JS((() => {
  if (window.top !== window || location.protocol !== 'lumbaro:' || location.host !== 'app') return;
  const canal = window.webkit.messageHandlers.lumbaro;
  const enviar = (mensaje) => canal.postMessage(mensaje);
)JS"
#include "plataforma/oyentes_pagina.inc"
                                    R"JS(  const puente = Object.freeze({
    sistema: 'linux',
    invocar(comando, argumentos) {
      const texto = argumentos === undefined ? undefined : JSON.stringify(argumentos);
      return enviar({ tipo: 'invocar', comando: String(comando), argumentos: texto ?? '{}' });
    },
    escuchar,
    arrastrar() { enviar({ tipo: 'arrastrar' }).catch(() => {}); },
  });
  Object.defineProperty(window, 'lumbaroPuente', { value: puente, enumerable: true });
  Object.defineProperty(window, '__lumbaroEntregar', { value: entregar });
})();)JS";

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

void arrastrar() {
    GtkWindow* v = ventana();
    if (!v) return;
    GdkSeat* asiento = gdk_display_get_default_seat(gdk_display_get_default());
    GdkDevice* puntero = asiento ? gdk_seat_get_pointer(asiento) : nullptr;
    if (!puntero) return;
    int x = 0, y = 0;
    gdk_device_get_position(puntero, nullptr, &x, &y);
    gtk_window_begin_move_drag(v, 1, x, y, gtk_get_current_event_time());
}

gboolean alMensaje(WebKitUserContentManager*, JSCValue* mensaje,
                   WebKitScriptMessageReply* respuesta, gpointer) {
    WebKitWebView* vista = vistaWeb();
    if (!vista || !interno::esPropia(webkit_web_view_get_uri(vista)) ||
        !jsc_value_is_object(mensaje)) {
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
    auto resultado =
        anfitrion().atender(textoDe(mensaje, "comando"), textoDe(mensaje, "argumentos"));
    if (!resultado) {
        webkit_script_message_reply_return_error_message(respuesta, resultado.error().c_str());
        return TRUE;
    }
    JSCValue* valor = jsc_value_new_from_json(contexto, resultado->c_str());
    if (!valor) valor = jsc_value_new_null(contexto);
    webkit_script_message_reply_return_value(respuesta, valor);
    g_object_unref(valor);
    return TRUE;
}

}  // namespace

void instalarPuente(WebKitUserContentManager* contenido) {
    WebKitUserScript* guion =
        webkit_user_script_new(guionPuente, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(contenido, guion);
    webkit_user_script_unref(guion);
    g_signal_connect(contenido, "script-message-with-reply-received::lumbaro",
                     G_CALLBACK(alMensaje), nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(contenido, "lumbaro",
                                                                           nullptr);
}

namespace {

// The call's end, collected: without a callback the engine never lets go of the call's task
// and the result it holds, once per event.
void alEntregar(GObject* vista, GAsyncResult* resultado, gpointer) {
    GError* error = nullptr;
    JSCValue* valor = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(vista),
                                                                            resultado, &error);
    if (valor) g_object_unref(valor);
    if (error) g_error_free(error);
}

}  // namespace

void emitir(const std::string& evento, const std::string& carga) {
    WebKitWebView* vista = vistaWeb();
    if (!vista || !interno::esPropia(webkit_web_view_get_uri(vista))) return;
    GVariantDict argumentos;
    g_variant_dict_init(&argumentos, nullptr);
    g_variant_dict_insert(&argumentos, "evento", "s", evento.c_str());
    g_variant_dict_insert(&argumentos, "carga", "s", carga.c_str());
    // The engine only reads the arguments and never sinks them: a floating value handed over
    // would be kept for good, once per event. Ours, sunk here and let go after the call.
    GVariant* valores = g_variant_ref_sink(g_variant_dict_end(&argumentos));
    webkit_web_view_call_async_javascript_function(
        vista, "window.__lumbaroEntregar && window.__lumbaroEntregar(evento, carga);", -1, valores,
        nullptr, nullptr, nullptr, alEntregar, nullptr);
    g_variant_unref(valores);
}

}  // namespace lumbaro::plataforma::web
