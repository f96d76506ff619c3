// Fake icon promotion: recorded, and answered with the line a test chose.
#include "plataforma/bandeja_vieja.hpp"
#include "plataforma/prueba/falso.hpp"

namespace lumbaro::plataforma {

std::string promoverIcono() {
    prueba::registrar("promoverIcono");
    std::lock_guard b(prueba::falso().mutex);
    return prueba::falso().respuestaPromoverIcono;
}

}  // namespace lumbaro::plataforma
