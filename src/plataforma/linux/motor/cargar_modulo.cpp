// The program's way to the engine: the module installed under its executable's folder, loaded
// with its libraries when the first view is shown.
#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "plataforma/linux/motor.hpp"
#include "plataforma/sistema.hpp"

namespace lumbaro::plataforma::interno {

const Motor* abrirMotor(const Anfitrion& anfitrion, std::string& error) {
    auto ejecutable = rutaEjecutable();
    if (!ejecutable) {
        error = ejecutable.error();
        return nullptr;
    }
    const std::filesystem::path ruta = ejecutable->parent_path() / "lib" / "lumbaro-motor.so";
    // Never unloaded: the engine's types stay registered for the life of the process.
    void* modulo = ::dlopen(ruta.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!modulo) {
        const char* e = ::dlerror();
        error = e ? e : ruta.string();
        return nullptr;
    }
    auto iniciar = reinterpret_cast<decltype(&lumbaro_motor_iniciar)>(
        ::dlsym(modulo, "lumbaro_motor_iniciar"));
    if (!iniciar) {
        error = ruta.string() + " no tiene lumbaro_motor_iniciar";
        return nullptr;
    }
    return iniciar(&anfitrion);
}

}  // namespace lumbaro::plataforma::interno
