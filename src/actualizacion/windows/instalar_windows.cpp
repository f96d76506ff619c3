// Windows' installer step: the verified installer runs on its own, detached from this process,
// in the configured mode. It asks the running program to exit before it replaces the files.
#include <windows.h>

#include <shellapi.h>

#include <climits>

#include "actualizacion/actualizacion.hpp"

namespace lumbaro::actualizacion {
namespace {

using Error = std::unexpected<std::string>;

std::wstring ancho(std::string_view texto) {
    if (texto.empty() || texto.size() > INT_MAX) return {};
    int n =
        ::MultiByteToWideChar(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), nullptr, 0);
    std::wstring r(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), r.data(), n);
    return r;
}

std::string mensaje(DWORD codigo) {
    wchar_t* texto = nullptr;
    DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, codigo, 0, reinterpret_cast<wchar_t*>(&texto), 0, nullptr);
    std::string r = "error " + std::to_string(codigo);
    if (n && texto) {
        int m = ::WideCharToMultiByte(CP_UTF8, 0, texto, static_cast<int>(n), nullptr, 0, nullptr,
                                      nullptr);
        std::string t(static_cast<std::size_t>(m), '\0');
        ::WideCharToMultiByte(CP_UTF8, 0, texto, static_cast<int>(n), t.data(), m, nullptr,
                              nullptr);
        while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' '))
            t.pop_back();
        r = t;
    }
    if (texto) ::LocalFree(texto);
    return r;
}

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
        for (const auto& a : *argumentos) linea += L" " + ancho(a);

        STARTUPINFOW inicio{};
        inicio.cb = sizeof(inicio);
        PROCESS_INFORMATION proceso{};
        // Nothing of ours is inherited: the installer outlives this process.
        if (!::CreateProcessW(programa.c_str(), linea.data(), nullptr, nullptr, FALSE,
                              CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &inicio, &proceso))
            return Error("no pude abrir el instalador " + instalador.string() + ": " +
                         mensaje(::GetLastError()));
        ::CloseHandle(proceso.hThread);
        ::CloseHandle(proceso.hProcess);
        return {};
    } catch (const std::exception& e) {
        return Error(std::string("error inesperado: ") + e.what());
    }
}

}  // namespace lumbaro::actualizacion
