#include "plataforma/prueba/falso.hpp"

#include <memory>

namespace lumbaro::prueba {

namespace {
std::unique_ptr<Falso>& instancia() {
    static std::unique_ptr<Falso> f = std::make_unique<Falso>();
    return f;
}
}  // namespace

Falso& falso() {
    return *instancia();
}

void reiniciarFalso() {
    instancia() = std::make_unique<Falso>();
}

void registrar(std::string linea) {
    std::lock_guard b(falso().mutex);
    falso().llamadas.push_back(std::move(linea));
}

std::vector<std::string> llamadas() {
    std::lock_guard b(falso().mutex);
    return falso().llamadas;
}

std::vector<std::string> llamadasQueEmpiezan(std::string_view prefijo) {
    std::vector<std::string> r;
    for (auto& l : llamadas())
        if (l.starts_with(prefijo)) r.push_back(l);
    return r;
}

}  // namespace lumbaro::prueba
