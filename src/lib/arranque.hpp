#pragma once
// Start-up: builds the shared state and starts everything else.
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "trabajador/trabajador.hpp"

namespace lumbaro {

struct App;

struct OpcionesArranque {
    std::vector<std::string> argumentos;  // the whole command line, the program's path first
    // The per-user instance lock is held; without it the data directory's lock alone guards.
    bool instanciaUnica = true;
    Reloj reloj = relojReal;
    // Starts the supervision loop on a thread of its own (the program's default); tests pass
    // their own.
    std::function<void(std::shared_ptr<App>)> iniciarBucle;
};

// The set-up step, after the shell and its window exist: data directory, log, older tray,
// adapters, "app.json", worker paths, autostart, `App`, tray, window handlers, first view, loop.
// An error stops the program.
std::expected<std::shared_ptr<App>, std::string> preparar(OpcionesArranque opciones);

// A later launch of the program reached this instance: "--salir" quits, anything else shows a
// view (the first run's, else the small one in the corner).
void otraInstancia(App& app, const std::vector<std::string>& argumentos);

// "app 0.6.0 arrancada" with the version as major.minor.patch[-pre][+build].
std::string lineaArranque();

}  // namespace lumbaro
