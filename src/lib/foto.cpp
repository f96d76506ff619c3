#include "lib/foto.hpp"

#include "base/datos.hpp"

namespace lumbaro {

bool mismaFoto(const Foto& a, const Foto& b) {
    // The status record's members are read out of the record itself.
    return mismoJson(a.estado.crudo, b.estado.crudo) && a.vivo == b.vivo &&
           a.faltaAlta == b.faltaAlta && a.pausado == b.pausado && a.habilitado == b.habilitado &&
           a.primeraVez == b.primeraVez && a.nombre == b.nombre &&
           mismoJson(a.ajustes, b.ajustes) && a.iniciarConWindows == b.iniciarConWindows &&
           a.version == b.version && a.placas == b.placas && a.desconectando == b.desconectando;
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
