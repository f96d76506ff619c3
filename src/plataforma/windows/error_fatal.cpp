// A program of the WIN32 subsystem has no console: its standard error is read by no one, so
// the text goes to a message box as well.
#include "plataforma/error_fatal.hpp"

#include <windows.h>

#include <cstdio>
#include <string>

#include "plataforma/windows/texto_windows.hpp"

namespace lumbaro::plataforma {

void mostrarErrorFatal(std::string_view texto) {
    std::fprintf(stderr, "lumbaro: %.*s\n", static_cast<int>(texto.size()), texto.data());
    std::fflush(stderr);
    const std::wstring mensaje = L"Lumbaro no pudo arrancar.\n\n" + ancho(texto);
    ::MessageBoxW(nullptr, mensaje.c_str(), L"Lumbaro",
                  MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
}

}  // namespace lumbaro::plataforma
