// Opening an address with the handler the user chose for its scheme.
#include "plataforma/navegador.hpp"

#include <objbase.h>
#include <windows.h>

#include <shellapi.h>

#include <cstdint>
#include <thread>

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
    // The shell's handlers may be COM objects: the call runs on a thread of its own with COM
    // set up as they expect, whatever thread asks (the supervision loop has none).
    const std::wstring texto = ancho(direccion);
    DWORD error = 0;
    std::thread([&] {
        const HRESULT com =
            ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
        info.lpVerb = L"open";
        info.lpFile = texto.c_str();
        info.nShow = SW_SHOWNORMAL;
        if (!::ShellExecuteExW(&info)) error = ::GetLastError();
        if (!error && reinterpret_cast<std::intptr_t>(info.hInstApp) <= 32)
            error = ERROR_NO_ASSOCIATION;
        if (SUCCEEDED(com)) ::CoUninitialize();
    }).join();
    if (error == 0) return {};
    return std::unexpected(mensajeError(error));
}

}  // namespace lumbaro::plataforma
