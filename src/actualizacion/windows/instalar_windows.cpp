// Windows' installer step: the verified installer runs on its own, detached from this process,
// in the configured mode. It asks the running program to exit before it replaces the files.
#include <windows.h>

#include <shellapi.h>

#include "actualizacion/actualizacion.hpp"
#include "base/texto.hpp"
#include "plataforma/windows/texto_windows.hpp"

namespace lumbaro::actualizacion {
namespace {

using Error = std::unexpected<std::string>;

// Whether this process was started with "--oculta", compared whole as the program does.
bool arrancoOculta() {
    int n = 0;
    wchar_t** argumentos = ::CommandLineToArgvW(::GetCommandLineW(), &n);
    if (!argumentos) return false;
    bool oculta = false;
    for (int i = 0; i < n; ++i)
        if (std::wstring_view(argumentos[i]) == L"--oculta") oculta = true;
    ::LocalFree(argumentos);
    return oculta;
}

}  // namespace

std::expected<void, std::string> instalarActualizacion(const ConfigActualizacion& config,
                                                       const std::filesystem::path& instalador) {
    try {
        auto argumentos = argumentosInstalador(config.modoInstalacion, arrancoOculta());
        if (!argumentos) return Error(argumentos.error());
        const std::wstring programa = instalador.wstring();
        std::wstring linea = L"\"" + programa + L"\"";
        for (const auto& a : *argumentos) linea += L" " + plataforma::ancho(a);

        STARTUPINFOW inicio{};
        inicio.cb = sizeof(inicio);
        PROCESS_INFORMATION proceso{};
        // Nothing of ours is inherited: the installer outlives this process.
        if (!::CreateProcessW(programa.c_str(), linea.data(), nullptr, nullptr, FALSE,
                              CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &inicio, &proceso))
            return Error("no pude abrir el instalador " + textoRuta(instalador) + ": " +
                         plataforma::mensajeError(::GetLastError()));
        ::CloseHandle(proceso.hThread);
        ::CloseHandle(proceso.hProcess);
        return {};
    } catch (const std::exception& e) {
        return Error(std::string("error inesperado: ") + e.what());
    }
}

}  // namespace lumbaro::actualizacion
