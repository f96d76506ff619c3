// Finding the installed WebView2 runtime without Microsoft's loader, in the order its loader
// documents. The runtime's installer records, per channel and per machine (in the 32-bit view,
// where it lives on 64-bit Windows) or per user, the version folder it installed ("EBWebView"
// under its client state), and its version ("pv") and folder ("location") under its client key.
// The runtime's own entry point is in EBWebView\x64\EmbeddedBrowserWebView.dll inside that
// version's folder.
#include <windows.h>

#include <algorithm>
#include <array>
#include <cwctype>

#include "plataforma/windows/shell.hpp"
#include "plataforma/windows/texto_windows.hpp"

namespace lumbaro::plataforma::interno {

namespace {

struct Canal {
    const wchar_t* id;
    const wchar_t* carpeta;  // under Microsoft\ in the usual places
};

// In the documented search order.
constexpr std::array<Canal, 4> canales{{
    {L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}", L"EdgeWebView"},  // the runtime itself
    {L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}", L"Edge Beta"},
    {L"{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}", L"Edge Dev"},
    {L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}", L"Edge SxS"},  // Canary
}};

constexpr const wchar_t* clientes = L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\";
constexpr const wchar_t* estados = L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\";
constexpr const wchar_t* politicas = L"SOFTWARE\\Policies\\Microsoft\\Edge\\WebView2\\";

// The environment variables Microsoft's loader honours; while any is set it reads no policy.
constexpr std::array<const wchar_t*, 4> variables{
    L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"WEBVIEW2_USER_DATA_FOLDER",
    L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS"};

std::wstring unir(std::wstring carpeta, std::wstring_view resto) {
    if (!carpeta.empty() && carpeta.back() != L'\\' && carpeta.back() != L'/') carpeta += L'\\';
    return carpeta + std::wstring(resto);
}

std::wstring enMinusculas(std::wstring t) {
    for (wchar_t& c : t) c = static_cast<wchar_t>(std::towlower(c));
    return t;
}

// An absolute path: a drive's ("C:\…") or a share's ("\\servidor\…").
bool absoluta(const std::wstring& ruta) {
    return (ruta.size() >= 3 && ruta[1] == L':' && (ruta[2] == L'\\' || ruta[2] == L'/')) ||
           ruta.starts_with(L"\\\\");
}

// One override: its environment variable, else its policy for this program or for every one
// ("*"), the machine's before the user's.
struct Anulaciones {
    const FuentesRuntime& f;
    bool hayVariable =
        std::ranges::any_of(variables, [&](const wchar_t* v) { return f.entorno(v).has_value(); });

    std::optional<std::wstring> valor(const wchar_t* variable, const wchar_t* politica) const {
        if (hayVariable) {
            auto v = f.entorno(variable);
            return v && !v->empty() ? v : std::nullopt;
        }
        for (RamaRegistro rama : {RamaRegistro::politicaMaquina, RamaRegistro::politicaUsuario})
            for (const std::wstring& nombre : {f.programa, std::wstring(L"*")})
                if (auto v = f.registro(rama, std::wstring(politicas) + politica, nombre);
                    v && !v->empty())
                    return v;
        return std::nullopt;
    }
};

constexpr std::wstring_view dll64 = L"EBWebView\\x64\\EmbeddedBrowserWebView.dll";
constexpr std::wstring_view dll32 = L"EBWebView\\x86\\EmbeddedBrowserWebView.dll";

// An installed version is one other than the "0.0.0.0" an uninstalled runtime leaves behind.
bool versionValida(const std::optional<std::wstring>& v) {
    return v && !v->empty() && *v != L"0.0.0.0";
}

}  // namespace

RuntimeHallado buscarRuntime(const FuentesRuntime& f) {
    RuntimeHallado r;
    const Anulaciones anulaciones{f};
    if (auto datos = anulaciones.valor(L"WEBVIEW2_USER_DATA_FOLDER", L"UserDataFolder"))
        r.carpetaDatos = absoluta(*datos) ? *datos : unir(f.carpetaPrograma, *datos);

    if (auto carpeta =
            anulaciones.valor(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"BrowserExecutableFolder")) {
        // A fixed-version copy: used as named, or not at all.
        const std::wstring base = absoluta(*carpeta) ? *carpeta : unir(f.carpetaPrograma, *carpeta);
        if (enMinusculas(base).find(L"\\edge\\application\\") != std::wstring::npos) {
            r.motivo =
                "la carpeta de WebView2 indicada es la del navegador, no un runtime: " + utf8(base);
            return r;
        }
        if (std::wstring dll = unir(base, dll64); f.existe(dll)) {
            r.dll = dll;
            r.fijo = true;
        } else {
            r.solo32 = f.existe(unir(base, dll32));
            r.motivo = "la carpeta de WebView2 indicada no tiene el runtime: " + utf8(base);
        }
        return r;
    }

    std::vector<Canal> orden(canales.begin(), canales.end());
    auto preferencia =
        anulaciones.valor(L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", L"ReleaseChannelPreference");
    if (preferencia == L"1") std::ranges::reverse(orden);

    struct Ambito {
        RamaRegistro rama;
        const std::wstring& base;  // where the channel's folder usually is
    };
    const std::array<Ambito, 3> ambitos{{{RamaRegistro::maquina32, f.programasX86},
                                         {RamaRegistro::maquina64, f.programasX86},
                                         {RamaRegistro::usuario, f.datosLocales}}};
    // The version folder of each step, in order; the first holding the 64-bit DLL is it.
    auto probar = [&](const std::wstring& version) {
        if (version.empty()) return false;
        // The installer's own value may name the EBWebView folder itself.
        std::wstring carpeta = version;
        while (!carpeta.empty() && (carpeta.back() == L'\\' || carpeta.back() == L'/'))
            carpeta.pop_back();
        if (enMinusculas(carpeta).ends_with(L"\\ebwebview")) carpeta.resize(carpeta.size() - 10);
        if (std::wstring dll = unir(carpeta, dll64); f.existe(dll)) {
            r.dll = dll;
            r.solo32 = false;
            return true;
        }
        if (f.existe(unir(carpeta, dll32))) r.solo32 = true;
        return false;
    };
    for (const Canal& canal : orden) {
        for (const Ambito& a : ambitos)
            if (auto v = f.registro(a.rama, std::wstring(estados) + canal.id, L"EBWebView");
                v && probar(*v))
                return r;
        for (const Ambito& a : ambitos) {
            auto version = f.registro(a.rama, std::wstring(clientes) + canal.id, L"pv");
            if (!versionValida(version)) continue;
            auto lugar = f.registro(a.rama, std::wstring(clientes) + canal.id, L"location");
            if (lugar && !lugar->empty() && probar(unir(*lugar, *version))) return r;
            if (!a.base.empty() &&
                probar(unir(unir(a.base, L"Microsoft\\") + canal.carpeta + L"\\Application",
                            *version)))
                return r;
        }
    }
    r.motivo =
        r.solo32 ? "WebView2 está instalado solo para 32 bits" : "WebView2 no está instalado";
    return r;
}

namespace {

std::optional<std::wstring> leerRegistro(RamaRegistro rama, const std::wstring& clave,
                                         const std::wstring& valor) {
    HKEY raiz = HKEY_LOCAL_MACHINE;
    DWORD vista = 0;
    switch (rama) {
        case RamaRegistro::maquina32:
            vista = RRF_SUBKEY_WOW6432KEY;
            break;
        case RamaRegistro::maquina64:
            vista = RRF_SUBKEY_WOW6464KEY;
            break;
        case RamaRegistro::usuario:
        case RamaRegistro::politicaUsuario:
            raiz = HKEY_CURRENT_USER;
            break;
        case RamaRegistro::politicaMaquina:
            break;
    }
    wchar_t texto[MAX_PATH * 2];
    DWORD bytes = sizeof texto;
    if (::RegGetValueW(raiz, clave.c_str(), valor.c_str(), RRF_RT_REG_SZ | vista, nullptr, texto,
                       &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(texto);
}

std::optional<std::wstring> variable(const std::wstring& nombre) {
    wchar_t texto[MAX_PATH * 2];
    DWORD n = ::GetEnvironmentVariableW(nombre.c_str(), texto, std::size(texto));
    if (n == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return n < std::size(texto) ? std::wstring(texto, n) : std::wstring();
}

}  // namespace

FuentesRuntime fuentesDelSistema() {
    FuentesRuntime f;
    f.registro = leerRegistro;
    f.entorno = variable;
    f.existe = [](const std::wstring& ruta) {
        DWORD a = ::GetFileAttributesW(ruta.c_str());
        return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
    };
    std::wstring ruta(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = ::GetModuleFileNameW(nullptr, ruta.data(), static_cast<DWORD>(ruta.size()));
        if (n == 0) {
            ruta.clear();
            break;
        }
        if (n < ruta.size()) {
            ruta.resize(n);
            break;
        }
        ruta.resize(ruta.size() * 2);
    }
    const auto barra = ruta.find_last_of(L"\\/");
    f.programa = barra == std::wstring::npos ? ruta : ruta.substr(barra + 1);
    f.carpetaPrograma = barra == std::wstring::npos ? std::wstring() : ruta.substr(0, barra);
    f.programasX86 = variable(L"ProgramFiles(x86)").value_or(L"");
    f.datosLocales = variable(L"LOCALAPPDATA").value_or(L"");
    return f;
}

}  // namespace lumbaro::plataforma::interno
