// The older tray's named objects in the session's namespace: an event it quits on and a mutex
// it holds while it runs. Opened only, never created.
#include "plataforma/bandeja_vieja.hpp"

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "plataforma/windows/bandeja_vieja_windows.hpp"
#include "plataforma/windows/proceso_windows.hpp"
#include "plataforma/windows/texto_windows.hpp"

namespace lumbaro::plataforma {

bool avisarBandejaVieja() {
    HANDLE evento = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, L"Local\\Lumbaro.Salir");
    if (!evento) return false;
    ::SetEvent(evento);
    ::CloseHandle(evento);
    return true;
}

bool bandejaViejaCorre() {
    HANDLE mutex = ::OpenMutexW(SYNCHRONIZE, FALSE, L"Local\\Lumbaro.Bandeja");
    if (!mutex) return false;
    ::CloseHandle(mutex);
    return true;
}

bool quitarAccesoBandejaVieja() {
    const wchar_t* appdata = ::_wgetenv(L"APPDATA");
    if (!appdata || !*appdata) return false;
    const std::filesystem::path acceso = std::filesystem::path(appdata) / L"Microsoft" /
                                         L"Windows" / L"Start Menu" / L"Programs" / L"Startup" /
                                         L"Lumbaro.lnk";
    if (::GetFileAttributesW(acceso.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
    return ::DeleteFileW(acceso.c_str()) != 0;
}

namespace {

// PowerShell's wildcard match is case-insensitive, so any spelling of the folder matches.
constexpr std::string_view guionPromover =
    "Get-ChildItem 'HKCU:\\Control Panel\\NotifyIconSettings' -ErrorAction SilentlyContinue | "
    "ForEach-Object { $p = Get-ItemProperty $_.PSPath; if ($p.ExecutablePath -like "
    "'*\\Programs\\Lumbaro\\Lumbaro.exe') { Set-ItemProperty $_.PSPath -Name IsPromoted -Value "
    "1 -Type DWord; 'si' } }";

constexpr std::string_view promovido = "el ícono queda junto a la hora";
constexpr std::string_view noEncontrado = "no encontré el ícono en NotifyIconSettings";

}  // namespace

std::wstring buscarPowershell() {
    // The PATH's folders only: not the program's folder, not the working directory.
    const wchar_t* ruta = ::_wgetenv(L"PATH");
    wchar_t encontrado[MAX_PATH];
    DWORD n = ::SearchPathW(ruta && *ruta ? ruta : nullptr, L"powershell.exe", nullptr, MAX_PATH,
                            encontrado, nullptr);
    if (n == 0 || n >= MAX_PATH) return {};
    return std::wstring(encontrado, n);
}

std::vector<std::string> argumentosPromover() {
    return {"-NoProfile", "-NonInteractive", "-Command", std::string(guionPromover)};
}

std::string promoverIcono() {
    const std::wstring programa = buscarPowershell();
    if (programa.empty()) return std::string(noEncontrado);

    SECURITY_ATTRIBUTES heredable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE lectura = nullptr, escritura = nullptr;
    if (!::CreatePipe(&lectura, &escritura, &heredable, 0)) return std::string(noEncontrado);
    ::SetHandleInformation(lectura, HANDLE_FLAG_INHERIT, 0);
    // Empty input: the null device, read at once to its end.
    HANDLE nulo = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &heredable, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nulo;
    si.hStdOutput = escritura;
    si.hStdError = escritura;
    std::wstring linea = lineaDeOrdenes(programa, argumentosPromover());
    PROCESS_INFORMATION pi{};
    BOOL creado =
        ::CreateProcessW(programa.c_str(), linea.data(), nullptr, nullptr, TRUE,
                         CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &si, &pi);
    ::CloseHandle(escritura);
    if (nulo != INVALID_HANDLE_VALUE) ::CloseHandle(nulo);
    if (!creado) {
        ::CloseHandle(lectura);
        return std::string(noEncontrado);
    }
    ::CloseHandle(pi.hThread);
    // Read to the end before waiting: a full pipe would stop the script.
    std::string salida;
    char bufer[4096];
    DWORD leidos = 0;
    while (::ReadFile(lectura, bufer, sizeof bufer, &leidos, nullptr) && leidos > 0)
        salida.append(bufer, leidos);
    ::CloseHandle(lectura);
    ::WaitForSingleObject(pi.hProcess, INFINITE);
    ::CloseHandle(pi.hProcess);
    return std::string(salida.find("si") != std::string::npos ? promovido : noEncontrado);
}

}  // namespace lumbaro::plataforma
