// Test programs' way to the engine: linked in, no module to find.
#include <string>

#include "plataforma/linux/motor.hpp"

namespace lumbaro::plataforma::interno {

const Motor* abrirMotor(const Anfitrion& anfitrion, std::string&) {
    return lumbaro_motor_iniciar(&anfitrion);
}

}  // namespace lumbaro::plataforma::interno
