#pragma once
// The state snapshot: everything the page shows, built fresh from its sources each time.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/placa.hpp"
#include "trabajador/estado.hpp"

namespace lumbaro {

struct App;

struct Foto {
    EstadoLeido estado;  // the running worker's status record, or none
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

    // This computer must be linked to an account: the supervisor waits for it, or the worker
    // asks for it.
    bool pideAlta() const { return faltaAlta || estado.palabra == "esperando_alta"; }
};

Foto construirFoto(App& app);
// Compact JSON with the eleven keys in their fixed order. The text keeps 1 and 1.0 apart.
std::string serializarFoto(const Foto& foto);

// The one way a snapshot reaches the page: keeps it as the last snapshot, and pushes the event
// "foto" only when its text differs from the last text pushed. The loop and every command that
// pushes go through here. Returns the snapshot.
Foto publicarFoto(App& app, Foto foto);
// The same with a snapshot built now.
Foto publicarFoto(App& app);

}  // namespace lumbaro
