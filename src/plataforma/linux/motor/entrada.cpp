// The module's entry point: takes the program's side and gives the engine's.
#include "plataforma/linux/motor/web.hpp"

namespace lumbaro::plataforma::web {

namespace {

const Anfitrion* elAnfitrion = nullptr;

constexpr interno::Motor tabla{
    .conPaginaDibujada = &conPaginaDibujada,
    .paginaDibujada = &paginaDibujada,
    .alEsconderVentana = &alEsconderVentana,
    .emitir = &emitir,
    .devolverMemoria = &devolverMemoria,
};

}  // namespace

const Anfitrion& anfitrion() {
    return *elAnfitrion;
}

}  // namespace lumbaro::plataforma::web

extern "C" __attribute__((visibility("default"))) const lumbaro::plataforma::interno::Motor*
lumbaro_motor_iniciar(const lumbaro::plataforma::interno::Anfitrion* anfitrion) {
    lumbaro::plataforma::web::elAnfitrion = anfitrion;
    return &lumbaro::plataforma::web::tabla;
}
