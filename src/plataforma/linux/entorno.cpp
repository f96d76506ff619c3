#include "plataforma/linux/entorno.hpp"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string_view>

extern char** environ;

namespace lumbaro::plataforma::interno {

namespace {

std::mutex mutexPropias;
std::vector<std::string> propias;  // guarded by mutexPropias

}  // namespace

void ponerVariablePropia(const char* nombre, const char* valor) {
    if (std::getenv(nombre)) return;
    ::setenv(nombre, valor, 0);
    std::lock_guard b(mutexPropias);
    propias.emplace_back(nombre);
}

std::vector<std::string> variablesPropias() {
    std::lock_guard b(mutexPropias);
    return propias;
}

std::vector<std::string> entornoParaHijos() {
    const auto quitar = variablesPropias();
    std::vector<std::string> r;
    for (char** e = environ; e && *e; ++e) {
        std::string_view v(*e);
        const auto nombre = v.substr(0, v.find('='));
        if (std::ranges::find(quitar, nombre) == quitar.end()) r.emplace_back(v);
    }
    return r;
}

}  // namespace lumbaro::plataforma::interno
