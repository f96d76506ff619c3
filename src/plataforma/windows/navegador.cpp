// Opening an address with the handler the user chose for its scheme.
#include "plataforma/navegador.hpp"

#include <windows.h>

#include <shellapi.h>

#include <cstdint>

#include "plataforma/windows/texto_windows.hpp"

namespace lumbaro::plataforma {

std::expected<void, std::string> abrirDireccion(std::string_view direccion) {
    // Only addresses with a scheme: a path or a program name would be run, not opened, and a
    // one-letter scheme is a drive.
    auto dosPuntos = direccion.find(':');
    bool esquema = dosPuntos != std::string_view::npos && dosPuntos >= 2;
    for (std::size_t i = 0; esquema && i < dosPuntos; ++i) {
        unsigned char c = static_cast<unsigned char>(direccion[i]);
        bool letra = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        bool otro = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        esquema = letra || (i > 0 && otro);
    }
    if (!esquema) return std::unexpected("no es una dirección");
    std::wstring texto = ancho(direccion);
    auto r = reinterpret_cast<std::intptr_t>(
        ::ShellExecuteW(nullptr, L"open", texto.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // Values up to 32 are errors; the common ones are Win32 error codes.
    if (r > 32) return {};
    return std::unexpected(mensajeError(static_cast<unsigned long>(r)));
}

}  // namespace lumbaro::plataforma
