// Serving the embedded page's files under the page's own origin, with the content policy.
#include <mutex>
#include <string>
#include <string_view>

#include "plataforma/manifiesto.hpp"
#include "plataforma/windows/conversiones.hpp"
#include "plataforma/windows/shell.hpp"

namespace lumbaro::plataforma::interno {

namespace {

std::mutex mutex;
std::span<const ArchivoPagina> archivos;  // guarded by `mutex`
bool elegidos = false;                    // guarded by `mutex`

std::span<const ArchivoPagina> archivosActuales() {
    std::lock_guard b(mutex);
    if (!elegidos) {
        archivos = archivosIncluidos();
        elegidos = true;
    }
    return archivos;
}

const char* tipoMime(std::string_view ruta) {
    struct Tipo {
        std::string_view extension;
        const char* mime;
    };
    static constexpr Tipo tipos[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".svg", "image/svg+xml"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".png", "image/png"},
        {".webp", "image/webp"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".json", "application/json"},
        {".txt", "text/plain; charset=utf-8"},
        {".ico", "image/x-icon"},
    };
    for (const auto& t : tipos)
        if (ruta.ends_with(t.extension)) return t.mime;
    return "application/octet-stream";
}

}  // namespace

void usarArchivosPagina(std::span<const ArchivoPagina> nuevos) {
    std::lock_guard b(mutex);
    archivos = nuevos;
    elegidos = true;
}

bool esPropia(std::wstring_view uri) {
    // The origin exactly, then the path: "https://lumbaro.localhost.example/" is not ours.
    return uri.starts_with(origenPagina) && uri.size() > origenPagina.size() &&
           uri[origenPagina.size()] == L'/';
}

RespuestaArchivo responderArchivo(std::wstring_view uri) {
    RespuestaArchivo r;
    r.cabeceras = "Content-Security-Policy: " + std::string(manifiesto::politicaContenido) +
                  "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff";
    if (!esPropia(uri)) return r;
    std::string ruta = aUtf8(uri.substr(origenPagina.size()));
    // The query and the fragment never name a file.
    if (auto fin = ruta.find_first_of("?#"); fin != std::string::npos) ruta.resize(fin);
    if (ruta == "/") ruta = "/index.html";
    for (const ArchivoPagina& a : archivosActuales()) {
        if (a.ruta != ruta) continue;
        r.estado = 200;
        r.tipo = tipoMime(ruta);
        r.bytes = a.bytes;
        r.cabeceras = "Content-Type: " + r.tipo + "\r\n" + r.cabeceras;
        return r;
    }
    return r;
}

}  // namespace lumbaro::plataforma::interno
