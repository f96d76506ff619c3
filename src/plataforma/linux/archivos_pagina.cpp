// Serving the embedded page's files under lumbaro://app/, with the content policy.
#include <cstring>
#include <string>
#include <string_view>

#include "plataforma/linux/shell.hpp"
#include "plataforma/manifiesto.hpp"

namespace lumbaro::plataforma::interno {

namespace {

constexpr const char* esquema = "lumbaro";
constexpr std::string_view origenPropio = "lumbaro://app/";

// Set on the main thread before the first request.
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
    if (esPropia(uri) && recurso)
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

}  // namespace

void usarRecursoPagina(GResource* r) {
    recurso = r;
}

bool esPropia(const char* uri) {
    return uri && std::string_view(uri).starts_with(origenPropio);
}

void registrarArchivosPagina(WebKitWebContext* contexto) {
    if (!recurso) recurso = lumbaro_pagina_get_resource();
    webkit_web_context_register_uri_scheme(contexto, esquema, servirArchivo, nullptr, nullptr);
    // Secure (never local: a local scheme breaks module scripts).
    webkit_security_manager_register_uri_scheme_as_secure(
        webkit_web_context_get_security_manager(contexto), esquema);
}

}  // namespace lumbaro::plataforma::interno
