#include "lib/foto.hpp"

#include <concepts>
#include <tuple>

#include "base/datos.hpp"

namespace lumbaro {

namespace {

// Every member of a snapshot, in order. Naming them all is the point: a member added to Foto
// stops the build here until it is named, and from then on mismaFoto compares it (and
// serializarFoto should write it, or say why not).
auto miembros(const Foto& f) {
    const auto& [estado, vivo, faltaAlta, pausado, habilitado, primeraVez, nombre, ajustes,
                 iniciarConWindows, version, placas, desconectando] = f;
    return std::tie(estado, vivo, faltaAlta, pausado, habilitado, primeraVez, nombre, ajustes,
                    iniciarConWindows, version, placas, desconectando);
}

// Equal as the text tells them: JSON through mismoJson, so 1 and 1.0 differ.
template <class T>
bool igual(const T& a, const T& b) {
    if constexpr (std::same_as<T, json>)
        return mismoJson(a, b);
    else if constexpr (std::same_as<T, EstadoLeido>)
        return mismoJson(a.crudo, b.crudo);  // its other members are read out of the record
    else
        return a == b;
}

}  // namespace

bool mismaFoto(const Foto& a, const Foto& b) {
    return std::apply(
        [&](const auto&... x) {
            return std::apply([&](const auto&... y) { return (igual(x, y) && ...); }, miembros(b));
        },
        miembros(a));
}

std::string serializarFoto(const Foto& f) {
    auto booleano = [](bool b) { return b ? "true" : "false"; };
    std::string t;
    t.reserve(256);
    // nlohmann::json keeps object members in a std::map, so estado and ajustes come out with
    // their keys in ascending byte order whatever their order on disk.
    t += "{\"estado\":";
    t += jsonCompacto(f.estado.crudo);
    t += ",\"vivo\":";
    t += booleano(f.vivo);
    t += ",\"faltaAlta\":";
    t += booleano(f.faltaAlta);
    t += ",\"pausado\":";
    t += booleano(f.pausado);
    t += ",\"habilitado\":";
    t += booleano(f.habilitado);
    t += ",\"primeraVez\":";
    t += booleano(f.primeraVez);
    t += ",\"nombre\":";
    t += jsonCompacto(f.nombre);
    t += ",\"ajustes\":";
    t += jsonCompacto(f.ajustes);
    t += ",\"iniciarConWindows\":";
    t += booleano(f.iniciarConWindows);
    t += ",\"version\":";
    t += jsonCompacto(f.version);
    t += ",\"placas\":";
    t += placasCompacto(f.placas);
    t += '}';
    return t;
}

}  // namespace lumbaro
