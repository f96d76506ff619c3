// The older tray's named objects in the session's namespace: an event it quits on and a mutex
// it holds while it runs. Opened only, never created.
#include "plataforma/bandeja_vieja.hpp"

#include <windows.h>

#include <algorithm>
#include <chrono>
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
    return promoverIconoCon(std::chrono::seconds(30));
}

std::string promoverIconoCon(std::chrono::milliseconds limite) {
    const std::wstring programa = buscarPowershell();
    if (programa.empty()) return std::string(noEncontrado);

    // Output and errors apart: an error text that happens to hold "si" is not a success.
    auto hijo = lanzarLeyendo(programa, argumentosPromover(), true);
    if (!hijo) return std::string(noEncontrado);

    // Both pipes drained as they fill (a full one would stop the script), until PowerShell ends
    // or its time is up. What it left to children of its own is not waited for.
    std::string salida, errores;
    const auto fin = std::chrono::steady_clock::now() + limite;
    bool termino = false;
    for (;;) {
        termino = ::WaitForSingleObject(hijo->proceso, 50) == WAIT_OBJECT_0;
        bool abierta = tomarDisponible(hijo->salida, salida);
        abierta = tomarDisponible(hijo->errores, errores) || abierta;
        if (termino || !abierta || std::chrono::steady_clock::now() >= fin) break;
    }
    if (!termino && ::WaitForSingleObject(hijo->proceso, 0) != WAIT_OBJECT_0) {
        ::TerminateProcess(hijo->proceso, 1);
        salida.clear();  // cut short: nothing it said counts
    }
    ::CloseHandle(hijo->salida);
    ::CloseHandle(hijo->errores);
    ::CloseHandle(hijo->proceso);
    return std::string(salida.find("si") != std::string::npos ? promovido : noEncontrado);
}

}  // namespace lumbaro::plataforma
