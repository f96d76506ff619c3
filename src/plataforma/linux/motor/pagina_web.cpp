// The web view that hosts the page: its own web context serving the embedded files under
// lumbaro://app/ with the content policy, lean settings, and the page kept within its files.
#include <cstring>
#include <string>
#include <string_view>

#include "plataforma/linux/motor/ajustes_web.hpp"
#include "plataforma/linux/motor/web.hpp"
#include "plataforma/manifiesto.hpp"

namespace lumbaro::plataforma::web {

namespace {

constexpr const char* esquema = "lumbaro";

// Set with the first web context, on the main thread.
GResource* recurso = nullptr;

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
    for (const auto& t : tipos)
        if (ruta.ends_with(t.extension)) return t.mime;
    return "application/octet-stream";
}

// lumbaro://app/<path>: the embedded file at that path, with the content policy.
void servirArchivo(WebKitURISchemeRequest* pedido, gpointer) {
    const char* uri = webkit_uri_scheme_request_get_uri(pedido);
    const char* ruta = webkit_uri_scheme_request_get_path(pedido);
    std::string archivo = (ruta && *ruta && std::strcmp(ruta, "/") != 0) ? ruta : "/index.html";
    GBytes* bytes = nullptr;
    if (interno::esPropia(uri) && recurso)
        bytes = g_resource_lookup_data(recurso, ("/pagina" + archivo).c_str(),
                                       G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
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
                                std::string(manifiesto::politicaContenido).c_str());
    soup_message_headers_append(cabeceras, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(respuesta, cabeceras);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(pedido, respuesta);
    g_object_unref(respuesta);
    g_object_unref(flujo);
    g_bytes_unref(bytes);
}

void registrarArchivosPagina(WebKitWebContext* contexto) {
    webkit_web_context_register_uri_scheme(contexto, esquema, servirArchivo, nullptr, nullptr);
    // Secure (never local: a local scheme breaks module scripts).
    webkit_security_manager_register_uri_scheme_as_secure(
        webkit_web_context_get_security_manager(contexto), esquema);
}

// The page may only navigate within its own files; links never move the window elsewhere.
gboolean alDecidir(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType tipo,
                   gpointer) {
    if (tipo == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    if (tipo == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        auto* accion = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(accion));
        if (interno::esPropia(uri)) {
            webkit_policy_decision_use(decision);
            return TRUE;
        }
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

gboolean sinMenuContextual(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                           gpointer) {
    return TRUE;
}

void alTerminarProcesoWeb(WebKitWebView* vista, WebKitWebProcessTerminationReason, gpointer) {
    // The page is all the window shows: bring it back rather than leave a blank window.
    webkit_web_view_load_uri(vista, interno::paginaInicial);
}

}  // namespace

WebKitWebView* nuevaVistaWeb() {
    if (!recurso) recurso = anfitrion().recursoPagina();
    WebKitWebsiteDataManager* datos = webkit_website_data_manager_new_ephemeral();
    WebKitWebContext* contexto = webkit_web_context_new_with_website_data_manager(datos);
    g_object_unref(datos);
    webkit_web_context_set_cache_model(contexto, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    registrarArchivosPagina(contexto);

    WebKitUserContentManager* contenido = webkit_user_content_manager_new();
    instalarPuente(contenido);

    WebKitSettings* ajustes = ajustesLigeros();

    auto* vista = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contexto,
                                               "user-content-manager", contenido, "settings",
                                               ajustes, nullptr));
    g_object_unref(ajustes);
    g_object_unref(contenido);
    g_object_unref(contexto);

    auto rgb = manifiesto::ventana.fondoRgb;
    GdkRGBA fondo{((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0,
                  1.0};
    webkit_web_view_set_background_color(vista, &fondo);
    g_signal_connect(vista, "decide-policy", G_CALLBACK(alDecidir), nullptr);
    g_signal_connect(vista, "context-menu", G_CALLBACK(sinMenuContextual), nullptr);
    g_signal_connect(vista, "web-process-terminated", G_CALLBACK(alTerminarProcesoWeb), nullptr);
    return vista;
}

}  // namespace lumbaro::plataforma::web
