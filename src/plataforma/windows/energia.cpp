// Power from GetSystemPowerStatus, full screen from the shell's notification state, the sleep
// request through SetThreadExecutionState on the calling thread.
#include "plataforma/energia.hpp"

#include <windows.h>

#include <shellapi.h>

#include "plataforma/windows/energia_windows.hpp"

namespace lumbaro::plataforma {

Energia energiaDesdeEstado(std::optional<EstadoEnergia> estado) {
    if (!estado) return {.cargador = std::nullopt, .bateria = false};
    Energia e;
    if (estado->lineaAlterna == 0)
        e.cargador = false;
    else if (estado->lineaAlterna == 1)
        e.cargador = true;
    // 128: no system battery; 255: its status is unknown.
    e.bateria = estado->banderasBateria != 128 && estado->banderasBateria != 255;
    return e;
}

bool pantallaCompletaDesde(long resultado, int estado) {
    // Busy (2), a Direct3D full-screen application (3), presentation mode (4).
    return resultado == 0 && (estado == 2 || estado == 3 || estado == 4);
}

bool leerPantallaCompleta() {
    QUERY_USER_NOTIFICATION_STATE estado{};
    HRESULT r = ::SHQueryUserNotificationState(&estado);
    return pantallaCompletaDesde(r, static_cast<int>(estado));
}

Condiciones leerCondiciones() {
    SYSTEM_POWER_STATUS s{};
    std::optional<EstadoEnergia> estado;
    if (::GetSystemPowerStatus(&s))
        estado = EstadoEnergia{.lineaAlterna = s.ACLineStatus, .banderasBateria = s.BatteryFlag};
    Energia e = energiaDesdeEstado(estado);
    return {
        .cargador = e.cargador, .bateria = e.bateria, .pantallaCompleta = leerPantallaCompleta()};
}

bool pedirNoDormir(bool despierta) {
    // The request belongs to this thread and ends with it; the caller keeps one thread for it.
    // Never the display, never away mode.
    return ::SetThreadExecutionState(despierta ? ES_CONTINUOUS | ES_SYSTEM_REQUIRED
                                               : ES_CONTINUOUS) != 0;
}

}  // namespace lumbaro::plataforma
