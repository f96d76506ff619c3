// The update facility's HTTP on WinHTTP, the system's own client: certificates are checked
// against the system's store, proxies come from the system's WinHTTP configuration.
#include <windows.h>
#include <winhttp.h>

#include <chrono>
#include <climits>
#include <memory>
#include <vector>

#include "actualizacion/http.hpp"
#include "base/config.hpp"

namespace lumbaro::actualizacion {
namespace {

using Error = std::unexpected<std::string>;
using Reloj = std::chrono::steady_clock;

constexpr DWORD maximoRedirecciones = 5;

struct CerrarWinHttp {
    void operator()(void* h) const { ::WinHttpCloseHandle(h); }
};
using Manejador = std::unique_ptr<void, CerrarWinHttp>;

std::wstring ancho(std::string_view texto) {
    if (texto.empty() || texto.size() > INT_MAX) return {};
    int n =
        ::MultiByteToWideChar(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), nullptr, 0);
    std::wstring r(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), r.data(), n);
    return r;
}

std::string estrecho(std::wstring_view texto) {
    if (texto.empty() || texto.size() > INT_MAX) return {};
    int n = ::WideCharToMultiByte(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), nullptr,
                                  0, nullptr, nullptr);
    std::string r(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), r.data(), n,
                          nullptr, nullptr);
    return r;
}

// WinHTTP's own codes (12000 and up) have their texts in winhttp.dll.
std::string textoError(DWORD codigo) {
    wchar_t* bufer = nullptr;
    DWORD banderas =
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM;
    HMODULE modulo = nullptr;
    if (codigo >= 12000 && codigo < 13000) {
        modulo = ::GetModuleHandleW(L"winhttp.dll");
        if (modulo) banderas |= FORMAT_MESSAGE_FROM_HMODULE;
    }
    DWORD n = ::FormatMessageW(banderas, modulo, codigo, 0, reinterpret_cast<wchar_t*>(&bufer), 0,
                               nullptr);
    std::wstring texto = n && bufer ? std::wstring(bufer, n) : std::wstring();
    if (bufer) ::LocalFree(bufer);
    while (!texto.empty() &&
           (texto.back() == L'\n' || texto.back() == L'\r' || texto.back() == L' '))
        texto.pop_back();
    if (texto.empty()) return "error " + std::to_string(codigo);
    return estrecho(texto);
}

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
    const auto fin = Reloj::now() + total;
    const auto fallo = [&](const char* paso) {
        return Error("no se pudo consultar " + url + ": " + paso + ": " +
                     textoError(::GetLastError()));
    };

    const std::wstring direccion = ancho(url);
    URL_COMPONENTSW partes{};
    partes.dwStructSize = sizeof partes;
    partes.dwHostNameLength = static_cast<DWORD>(-1);
    partes.dwUrlPathLength = static_cast<DWORD>(-1);
    partes.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!::WinHttpCrackUrl(direccion.c_str(), 0, 0, &partes)) return fallo("dirección");
    if (partes.nScheme != INTERNET_SCHEME_HTTP && partes.nScheme != INTERNET_SCHEME_HTTPS)
        return Error("no se pudo consultar " + url + ": solo http y https");
    const std::wstring host(partes.lpszHostName, partes.dwHostNameLength);
    std::wstring ruta(partes.lpszUrlPath, partes.dwUrlPathLength);
    ruta.append(partes.lpszExtraInfo, partes.dwExtraInfoLength);
    if (ruta.empty()) ruta = L"/";

    Manejador sesion(::WinHttpOpen(ancho(agenteActualizacion()).c_str(),
                                   WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                   WINHTTP_NO_PROXY_BYPASS, 0));
    if (!sesion) return fallo("sesión");
    const int espera = static_cast<int>(milisegundos(conexion));
    const int lectura = static_cast<int>(milisegundos(total));
    ::WinHttpSetTimeouts(sesion.get(), espera, espera, lectura, lectura);

    Manejador conexionHttp(::WinHttpConnect(sesion.get(), host.c_str(), partes.nPort, 0));
    if (!conexionHttp) return fallo("conexión");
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

    if (!::WinHttpSendRequest(pedido.get(), L"Accept: application/json\r\n", static_cast<DWORD>(-1),
                              WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
        return fallo("envío");
    if (!::WinHttpReceiveResponse(pedido.get(), nullptr)) return fallo("respuesta");

    DWORD estado = 0, largo = sizeof estado;
    if (!::WinHttpQueryHeaders(pedido.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                               WINHTTP_HEADER_NAME_BY_INDEX, &estado, &largo,
                               WINHTTP_NO_HEADER_INDEX))
        return fallo("estado");
    // A redirection that was not followed has no body worth reading.
    if (estado >= 300 && estado < 400) return static_cast<long>(estado);

    std::vector<char> bufer(64 * 1024);
    for (;;) {
        if (Reloj::now() > fin)
            return Error("no se pudo consultar " + url + ": se acabó el tiempo");
        DWORD leidos = 0;
        if (!::WinHttpReadData(pedido.get(), bufer.data(), static_cast<DWORD>(bufer.size()),
                               &leidos))
            return fallo("lectura");
        if (leidos == 0) break;
        bool seguir = false;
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
