// The update facility's HTTP on libcurl.
#include <curl/curl.h>

#include <array>
#include <memory>
#include <mutex>

#include "actualizacion/http.hpp"
#include "base/config.hpp"

namespace lumbaro::actualizacion {
namespace {

using Error = std::unexpected<std::string>;

constexpr long maximoRedirecciones = 5;

// The result of the single curl_global_init is kept in a static: threads that arrive together wait
// for it, and a failure is final, so later requests fail too without a second try.
bool iniciarCurl() {
    static std::once_flag bandera;
    static bool listo = false;
    std::call_once(bandera, [] { listo = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return listo;
}

struct BorrarCurl {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct BorrarLista {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// libcurl passes 1 as the second argument, so n alone is the byte count. A return other than n
// makes curl stop with a write error, which is how a false from the sink ends the transfer. The
// catch keeps exceptions from unwinding through curl's C frames.
std::size_t guardar(char* datos, std::size_t, std::size_t n, void* destino) {
    try {
        return (*static_cast<const Sumidero*>(destino))(std::string_view(datos, n)) ? n : 0;
    } catch (...) {
        return 0;  // curl ends the transfer with a write error
    }
}

}  // namespace

std::string agenteActualizacion() {
    return "lumbaro-actualizacion/" + std::string(config::version);
}

// Proxies come only from the usual environment variables, which curl reads by itself.
std::expected<long, std::string> pedir(const std::string& url, bool seguirRedirecciones,
                                       std::chrono::milliseconds conexion,
                                       std::chrono::milliseconds total, const Sumidero& sumidero) {
    if (!iniciarCurl()) return Error("no se pudo iniciar libcurl");
    std::unique_ptr<CURL, BorrarCurl> curl(curl_easy_init());
    if (!curl) return Error("no se pudo iniciar libcurl");
    // curl keeps a pointer to this list, not a copy, so it must live until curl_easy_perform
    // returns.
    std::unique_ptr<curl_slist, BorrarLista> cabeceras(
        curl_slist_append(nullptr, "Accept: application/json"));
    const std::string agente = agenteActualizacion();
    // Zeroed so that an empty first character means curl wrote no message of its own.
    std::array<char, CURL_ERROR_SIZE> detalle{};

    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, cabeceras.get());
    curl_easy_setopt(c, CURLOPT_USERAGENT, agente.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirections have their own list of schemes; one that leads to ftp, for example, ends in an
    // error.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(conexion.count()));
    // Covers the whole transfer, connection and redirections included; curl reads 0 as no limit.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(total.count()));
    // Keeps curl from using signals for its timeouts, which would disturb a program with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, seguirRedirecciones ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, maximoRedirecciones);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, guardar);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, const_cast<Sumidero*>(&sumidero));
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detalle.data());

    // Only failed transfers end here. A 404 is a completed one: its body has gone through the sink
    // and its code is returned for the caller to judge.
    if (const CURLcode r = curl_easy_perform(c); r != CURLE_OK)
        return Error(std::string("no se pudo consultar ") + url + ": " +
                     (detalle[0] ? detalle.data() : curl_easy_strerror(r)));
    long estado = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &estado);
    return estado;
}

}  // namespace lumbaro::actualizacion
