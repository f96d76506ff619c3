#include "lib/foto.hpp"

#include "base/datos.hpp"

namespace lumbaro {

namespace {

bool esEntero(const nlohmann::json& v) {
    return v.is_number_integer();  // signed or unsigned
}

bool mismoEntero(const nlohmann::json& a, const nlohmann::json& b) {
    if (a.is_number_unsigned() && b.is_number_unsigned())
        return a.get<std::uint64_t>() == b.get<std::uint64_t>();
    if (!a.is_number_unsigned() && !b.is_number_unsigned())
        return a.get<std::int64_t>() == b.get<std::int64_t>();
    // One signed, one unsigned: equal only when the signed one is not negative.
    const auto& s = a.is_number_unsigned() ? b : a;
    const auto& u = a.is_number_unsigned() ? a : b;
    auto v = s.get<std::int64_t>();
    return v >= 0 && static_cast<std::uint64_t>(v) == u.get<std::uint64_t>();
}

}  // namespace

std::string serializarFoto(const Foto& f) {
    auto booleano = [](bool b) { return b ? "true" : "false"; };
    std::string t;
    t.reserve(256);
    // nlohmann::json keeps object members in a std::map, so estado and ajustes come out with
    // their keys in ascending byte order whatever their order on disk.
    t += "{\"estado\":";
    t += jsonCompacto(f.estado);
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

bool mismoJson(const nlohmann::json& a, const nlohmann::json& b) {
    // nlohmann's own == treats 1 and 1.0 as equal; the page does not.
    if (esEntero(a) || esEntero(b)) return esEntero(a) && esEntero(b) && mismoEntero(a, b);
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case nlohmann::json::value_t::object: {
            if (a.size() != b.size()) return false;
            for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib)
                if (ia.key() != ib.key() || !mismoJson(*ia, *ib)) return false;
            return true;
        }
        case nlohmann::json::value_t::array: {
            if (a.size() != b.size()) return false;
            for (std::size_t i = 0; i < a.size(); ++i)
                if (!mismoJson(a[i], b[i])) return false;
            return true;
        }
        default:
            return a == b;
    }
}

bool mismaFoto(const Foto& a, const Foto& b) {
    return a.vivo == b.vivo && a.faltaAlta == b.faltaAlta && a.pausado == b.pausado &&
           a.habilitado == b.habilitado && a.primeraVez == b.primeraVez &&
           a.iniciarConWindows == b.iniciarConWindows && a.nombre == b.nombre &&
           a.version == b.version && a.placas == b.placas && mismoJson(a.estado, b.estado) &&
           mismoJson(a.ajustes, b.ajustes);
}

}  // namespace lumbaro
