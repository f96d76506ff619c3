#include "plataforma/windows/texto_windows.hpp"

#include <windows.h>

#include <climits>

namespace lumbaro::plataforma {

std::wstring ancho(std::string_view utf8) {
    if (utf8.empty() || utf8.size() > INT_MAX) return {};
    int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                  nullptr, 0);
    std::wstring r(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), r.data(), n);
    return r;
}

std::string utf8(std::wstring_view texto) {
    if (texto.empty() || texto.size() > INT_MAX) return {};
    int n = ::WideCharToMultiByte(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()),
                                  nullptr, 0, nullptr, nullptr);
    std::string r(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), r.data(), n,
                          nullptr, nullptr);
    return r;
}

std::string mensajeError(unsigned long codigo) {
    wchar_t* bufer = nullptr;
    DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                   FORMAT_MESSAGE_IGNORE_INSERTS,
                               nullptr, codigo, 0, reinterpret_cast<wchar_t*>(&bufer), 0, nullptr);
    std::wstring texto = n && bufer ? std::wstring(bufer, n) : std::wstring();
    if (bufer) ::LocalFree(bufer);
    while (!texto.empty() && (texto.back() == L'\n' || texto.back() == L'\r' || texto.back() == L' '))
        texto.pop_back();
    if (texto.empty()) return "error " + std::to_string(codigo);
    return utf8(texto);
}

}  // namespace lumbaro::plataforma
