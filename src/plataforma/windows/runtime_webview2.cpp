// Finding the installed WebView2 runtime without Microsoft's loader: the runtime's installer
// records its version ("pv") and folder ("location") under its client key, per machine (in the
// 32-bit view, where it lives on 64-bit Windows, or the 64-bit one) or per user. The runtime's
// own entry point is in EBWebView\x64\EmbeddedBrowserWebView.dll inside that version's folder.
#include <windows.h>

#include <array>

#include "plataforma/windows/shell.hpp"

namespace lumbaro::plataforma::interno {

namespace {

constexpr const wchar_t* claveCliente =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

std::wstring valorTexto(HKEY raiz, REGSAM vista, const wchar_t* nombre) {
    wchar_t texto[MAX_PATH * 2];
    DWORD bytes = sizeof texto;
    if (::RegGetValueW(raiz, claveCliente, nombre, RRF_RT_REG_SZ | vista, nullptr, texto, &bytes) !=
        ERROR_SUCCESS)
        return {};
    return std::wstring(texto);
}

std::wstring variable(const wchar_t* nombre) {
    wchar_t texto[MAX_PATH];
    DWORD n = ::GetEnvironmentVariableW(nombre, texto, MAX_PATH);
    return n && n < MAX_PATH ? std::wstring(texto, n) : std::wstring();
}

// Where the runtime's installer puts it when the key names no folder.
std::wstring carpetaHabitual(const std::wstring& base) {
    return base.empty() ? std::wstring() : base + L"\\Microsoft\\EdgeWebView\\Application";
}

}  // namespace

std::optional<std::wstring> dllDelRuntime(std::span<const LugarRuntime> lugares,
                                          const std::function<bool(const std::wstring&)>& existe) {
    for (const LugarRuntime& l : lugares) {
        // An uninstalled runtime leaves "0.0.0.0" (or nothing) behind.
        if (l.version.empty() || l.version == L"0.0.0.0" || l.carpeta.empty()) continue;
        std::wstring carpeta = l.carpeta;
        if (carpeta.back() != L'\\' && carpeta.back() != L'/') carpeta += L'\\';
        std::wstring dll = carpeta + l.version + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
        if (existe(dll)) return dll;
    }
    return std::nullopt;
}

std::vector<LugarRuntime> lugaresDelRuntime() {
    const std::wstring programas = carpetaHabitual(variable(L"ProgramFiles(x86)"));
    const std::wstring usuario = carpetaHabitual(variable(L"LOCALAPPDATA"));
    struct Raiz {
        HKEY clave;
        REGSAM vista;
        const std::wstring& habitual;
    };
    const std::array<Raiz, 3> raices{{{HKEY_LOCAL_MACHINE, RRF_SUBKEY_WOW6432KEY, programas},
                                      {HKEY_LOCAL_MACHINE, RRF_SUBKEY_WOW6464KEY, programas},
                                      {HKEY_CURRENT_USER, 0, usuario}}};
    std::vector<LugarRuntime> r;
    for (const Raiz& raiz : raices) {
        LugarRuntime l{valorTexto(raiz.clave, raiz.vista, L"pv"),
                       valorTexto(raiz.clave, raiz.vista, L"location")};
        if (l.carpeta.empty()) l.carpeta = raiz.habitual;
        r.push_back(std::move(l));
    }
    return r;
}

}  // namespace lumbaro::plataforma::interno
