#pragma once
// The state snapshot: everything the page shows, built fresh from its sources each time.
#include <optional>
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
    // Not sent to the page, which knows it asked: "Desconectar" is stopping the worker.
    bool desconectando = false;

    // This computer must be linked to an account: the supervisor waits for it, or the worker
    // asks for it.
    bool pideAlta() const { return faltaAlta || estado.palabra == "esperando_alta"; }
};

// Whether the two serialise to the same text and tell the same to the snapshot's readers.
bool mismaFoto(const Foto& a, const Foto& b);

// The last snapshot published and the text made of it, kept together.
struct FotoPublicada {
    Foto foto;
    std::string texto;
};

Foto construirFoto(App& app);
// Compact JSON with the eleven keys in their fixed order. The text keeps 1 and 1.0 apart.
std::string serializarFoto(const Foto& foto);

// How `publicarFoto` decides to push. The loop pushes only a change; a command answers the page
// with a snapshot every time, even one equal to the last (the page may be waiting for it).
enum class Envio { siCambia, siempre };

// The one way a snapshot reaches the page: keeps it as the last snapshot with its text, and
// pushes the event "foto" as `envio` says. The loop and every command that pushes go through
// here, so the loop never repeats what a command just pushed. A snapshot equal to the last one
// is not serialised again. Whatever two publishers interleave, the page's last text is the kept
// one. Returns the snapshot.
Foto publicarFoto(App& app, Foto foto, Envio envio);
// A snapshot built now, pushed every time: what commands and tray actions use.
Foto publicarFoto(App& app);
// The last snapshot published, if any.
std::optional<Foto> ultimaFoto(App& app);

}  // namespace lumbaro
