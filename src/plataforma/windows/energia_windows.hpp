#pragma once
// The Windows readings behind the conditions, as plain values, so their meaning can be checked
// without the machine that produces them.
#include <cstdint>
#include <optional>

#include "plataforma/energia.hpp"

namespace lumbaro::plataforma {

// The two fields of SYSTEM_POWER_STATUS that count.
struct EstadoEnergia {
    std::uint8_t lineaAlterna = 255;     // ACLineStatus: 0 off, 1 on, 255 unknown
    std::uint8_t banderasBateria = 255;  // BatteryFlag: 128 no battery, 255 unknown
};

// None: GetSystemPowerStatus failed.
Energia energiaDesdeEstado(std::optional<EstadoEnergia> estado);

// SHQueryUserNotificationState's result and state.
bool pantallaCompletaDesde(long resultado, int estado);

}  // namespace lumbaro::plataforma
