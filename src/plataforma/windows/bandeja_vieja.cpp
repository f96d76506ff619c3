// The older tray's named objects in the session's namespace: an event it quits on and a mutex
// it holds while it runs. Opened only, never created.
#include "plataforma/bandeja_vieja.hpp"

#include <windows.h>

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

}  // namespace lumbaro::plataforma
