// The update facility's HTTP on WinHTTP, the system's own client: certificates are checked
// against the system's store; the proxy is the user's, as the browser finds it (automatic
// detection, a configuration script or a fixed proxy), else WinHTTP's own configuration.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "actualizacion/http.hpp"
#include "base/config.hpp"
#include "plataforma/windows/texto_windows.hpp"

namespace lumbaro::actualizacion {
namespace {

using Error = std::unexpected<std::string>;
using Reloj = std::chrono::steady_clock;

constexpr DWORD maximoRedirecciones = 5;

// Sessions, connections and requests are all closed by the same call, so one deleter serves the
// three.
struct CerrarWinHttp {
    void operator()(void* h) const { ::WinHttpCloseHandle(h); }
};
using Manejador = std::unique_ptr<void, CerrarWinHttp>;

// The proxy for one address.
struct Proxy {
    DWORD acceso = WINHTTP_ACCESS_TYPE_DEFAULT_PROXY;  // WinHTTP's own configuration
    std::wstring servidor, excepciones;
};

// The user's proxy settings for this address, as the browser applies them: automatic
// detection or a configuration script first, then a fixed proxy. Without any, WinHTTP's own
// configuration. The answer goes into the session (a request's proxy option is not honoured
// everywhere).
Proxy proxyDelUsuario(const std::wstring& direccion, const std::wstring& agente) {
    // Starts out as WinHTTP's own configuration, so a failed query and a user without proxy
    // settings both end with that answer.
    Proxy r;
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG usuario{};
    if (!::WinHttpGetIEProxyConfigForCurrentUser(&usuario)) return r;
    // Building a std::wstring from a null pointer is undefined, and these fields are null when
    // unset.
    auto texto = [](const wchar_t* t) { return t ? std::wstring(t) : std::wstring(); };
    bool resuelto = false;
    if (usuario.fAutoDetect || usuario.lpszAutoConfigUrl) {
        WINHTTP_AUTOPROXY_OPTIONS opciones{};
        if (usuario.lpszAutoConfigUrl) {
            opciones.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
            opciones.lpszAutoConfigUrl = usuario.lpszAutoConfigUrl;
        }
        if (usuario.fAutoDetect) {
            opciones.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
            opciones.dwAutoDetectFlags =
                WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
        }
        opciones.fAutoLogonIfChallenged = TRUE;
        // The lookup needs a session of its own: the real one takes its proxy when it is opened,
        // so it cannot exist before this answer is known. This one goes without a proxy and closes
        // at the end of the block.
        Manejador buscar(::WinHttpOpen(agente.c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY,
                                       WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
        WINHTTP_PROXY_INFO info{};
        if (buscar && ::WinHttpGetProxyForUrl(buscar.get(), direccion.c_str(), &opciones, &info)) {
            // An answer of "no proxy" also counts as resolved. It must not fall through to the
            // fixed proxy below, and it replaces the default access type with a direct connection.
            resuelto = true;
            r.acceso = info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && info.lpszProxy
                           ? WINHTTP_ACCESS_TYPE_NAMED_PROXY
                           : WINHTTP_ACCESS_TYPE_NO_PROXY;
            r.servidor = texto(info.lpszProxy);
            r.excepciones = texto(info.lpszProxyBypass);
            // WinHTTP allocates these strings and leaves them to the caller, so they are freed
            // once copied.
            if (info.lpszProxy) ::GlobalFree(info.lpszProxy);
            if (info.lpszProxyBypass) ::GlobalFree(info.lpszProxyBypass);
        }
    }
    // The fixed proxy is used when there was no automatic setting or its lookup failed. An empty
    // name counts as none.
    if (!resuelto && usuario.lpszProxy && *usuario.lpszProxy) {
        r.acceso = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
        r.servidor = texto(usuario.lpszProxy);
        r.excepciones = texto(usuario.lpszProxyBypass);
    }
    // These three also belong to the caller. They are freed last because opciones borrows
    // lpszAutoConfigUrl during the lookup and the fixed proxy is copied just above.
    for (wchar_t* t : {usuario.lpszAutoConfigUrl, usuario.lpszProxy, usuario.lpszProxyBypass})
        if (t) ::GlobalFree(t);
    return r;
}

// WinHTTP reads a timeout of 0 as endless and takes an int, hence both bounds: 0 becomes 1, and
// thirty days, 2592000000 ms, becomes 2147483647.
DWORD milisegundos(std::chrono::milliseconds m) {
    return static_cast<DWORD>(std::clamp<long long>(m.count(), 1, INT_MAX));
}

}  // namespace

std::string agenteActualizacion() {
    return "lumbaro-actualizacion/" + std::string(config::version);
}

std::expected<long, std::string> pedir(const std::string& url, bool seguirRedirecciones,
                                       std::chrono::milliseconds conexion,
                                       std::chrono::milliseconds total, const Sumidero& sumidero) {
    // Taken before the proxy lookup, so time spent there and on connecting counts when the read
    // loop checks the limit.
    const auto fin = Reloj::now() + total;
    // Reads the thread's last error, so it has to be called right after the function that failed,
    // before another system call can change it.
    const auto fallo = [&](const char* paso) {
        return Error("no se pudo consultar " + url + ": " + paso + ": " +
                     plataforma::mensajeError(::GetLastError()));
    };

    const std::wstring direccion = plataforma::ancho(url);
    URL_COMPONENTSW partes{};
    partes.dwStructSize = sizeof partes;
    // A length of -1 with a null pointer asks WinHttpCrackUrl for pointers into direccion instead
    // of copies. The pieces are not null-terminated, so they are read with their lengths, and
    // direccion must outlive them.
    partes.dwHostNameLength = static_cast<DWORD>(-1);
    partes.dwUrlPathLength = static_cast<DWORD>(-1);
    partes.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!::WinHttpCrackUrl(direccion.c_str(), 0, 0, &partes)) return fallo("dirección");
    if (partes.nScheme != INTERNET_SCHEME_HTTP && partes.nScheme != INTERNET_SCHEME_HTTPS)
        return Error("no se pudo consultar " + url + ": solo http y https");
    const std::wstring host(partes.lpszHostName, partes.dwHostNameLength);
    std::wstring ruta(partes.lpszUrlPath, partes.dwUrlPathLength);
    // WinHTTP wants path and query as one string: "/a" and "?b=1" become "/a?b=1".
    ruta.append(partes.lpszExtraInfo, partes.dwExtraInfoLength);
    if (ruta.empty()) ruta = L"/";

    const std::wstring agente = plataforma::ancho(agenteActualizacion());
    const Proxy proxy = proxyDelUsuario(direccion, agente);
    // WinHttpOpen accepts a proxy name and exceptions only with the named access type; for the
    // others both must be null. An empty exception list is passed as null too.
    const bool conNombre = proxy.acceso == WINHTTP_ACCESS_TYPE_NAMED_PROXY;
    Manejador sesion(::WinHttpOpen(
        agente.c_str(), proxy.acceso, conNombre ? proxy.servidor.c_str() : WINHTTP_NO_PROXY_NAME,
        conNombre && !proxy.excepciones.empty() ? proxy.excepciones.c_str()
                                                : WINHTTP_NO_PROXY_BYPASS,
        0));
    if (!sesion) return fallo("sesión");
    // The connection limit bounds name resolution and connecting, the total one each send and each
    // receive. These apply to single steps, so the deadline in fin is still needed for the sum.
    const int espera = static_cast<int>(milisegundos(conexion));
    const int lectura = static_cast<int>(milisegundos(total));
    ::WinHttpSetTimeouts(sesion.get(), espera, espera, lectura, lectura);

    // Declared after the session and before the request, so destruction runs from the request up
    // to the session.
    Manejador conexionHttp(::WinHttpConnect(sesion.get(), host.c_str(), partes.nPort, 0));
    if (!conexionHttp) return fallo("conexión");
    // The port does not turn on TLS; this flag does.
    const DWORD banderas = partes.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
    Manejador pedido(::WinHttpOpenRequest(conexionHttp.get(), L"GET", ruta.c_str(), nullptr,
                                          WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                          banderas));
    if (!pedido) return fallo("pedido");

    // Redirections: none for the check; for the download a few, never from https to http.
    DWORD politica = seguirRedirecciones ? WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP
                                         : WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    ::WinHttpSetOption(pedido.get(), WINHTTP_OPTION_REDIRECT_POLICY, &politica, sizeof politica);
    DWORD maximo = maximoRedirecciones;
    ::WinHttpSetOption(pedido.get(), WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &maximo,
                       sizeof maximo);

    // With -1 WinHTTP measures the null-terminated header text itself.
    if (!::WinHttpSendRequest(pedido.get(), L"Accept: application/json\r\n", static_cast<DWORD>(-1),
                              WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
        return fallo("envío");
    if (!::WinHttpReceiveResponse(pedido.get(), nullptr)) return fallo("respuesta");

    DWORD estado = 0, largo = sizeof estado;
    // The number flag makes WinHTTP write a DWORD; without it the status would arrive as text.
    if (!::WinHttpQueryHeaders(pedido.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                               WINHTTP_HEADER_NAME_BY_INDEX, &estado, &largo,
                               WINHTTP_NO_HEADER_INDEX))
        return fallo("estado");
    // A redirection that was not followed has no body worth reading.
    if (estado >= 300 && estado < 400) return static_cast<long>(estado);

    std::vector<char> bufer(64 * 1024);
    // Each round waits for some data, reads at most one buffer of it and hands it on. With 100000
    // bytes waiting, a round asks for 65536 and leaves the rest for the next ones. At the end of
    // the body hay is 0, the read gives 0 bytes and the loop ends.
    for (;;) {
        if (Reloj::now() > fin)
            return Error("no se pudo consultar " + url + ": se acabó el tiempo");
        // Only what has arrived: a read that waits to fill the buffer would let a service that
        // sends a byte now and then hold the check past its limit.
        DWORD hay = 0, leidos = 0;
        if (!::WinHttpQueryDataAvailable(pedido.get(), &hay)) return fallo("lectura");
        if (!::WinHttpReadData(pedido.get(), bufer.data(),
                               std::min(hay, static_cast<DWORD>(bufer.size())), &leidos))
            return fallo("lectura");
        if (leidos == 0) break;
        bool seguir = false;
        // A sink that throws leaves seguir false, so it ends in the same error as one that answers
        // false.
        try {
            seguir = sumidero(std::string_view(bufer.data(), leidos));
        } catch (...) {
        }
        if (!seguir)
            return Error("no se pudo consultar " + url + ": no se pudo guardar la respuesta");
    }
    return static_cast<long>(estado);
}

}  // namespace lumbaro::actualizacion
