#pragma once
// The state snapshot: everything the page shows, built fresh from its sources each time.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/placa.hpp"

namespace lumbaro {

struct App;

struct Foto {
    nlohmann::json estado;  // the running worker's status record, or null
    bool vivo = false;
    bool faltaAlta = false;
    bool pausado = false;
    bool habilitado = false;
    bool primeraVez = false;
    std::string nombre;
    nlohmann::json ajustes;  // config.json, or null
    bool iniciarConWindows = false;
    std::string version;
    std::vector<Placa> placas;
};

Foto construirFoto(App& app);
// Compact JSON with the eleven keys in their fixed order.
std::string serializarFoto(const Foto& foto);
bool mismaFoto(const Foto& a, const Foto& b);
// Deep equality in which numbers are equal only when kind and value match (1 differs from 1.0).
bool mismoJson(const nlohmann::json& a, const nlohmann::json& b);

}  // namespace lumbaro
