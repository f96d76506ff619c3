#pragma once
// The desktop shell: the one window hosting the embedded page, the command bridge from the page,
// events to the page, and the event loop.
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace lumbaro::plataforma {

// Runs one page command: arguments as a JSON object text; the result as JSON text, or the
// error message the page's promise rejects with. Called on the main thread.
using ManejadorComando = std::function<std::expected<std::string, std::string>(
    std::string_view comando, std::string_view argumentosJson)>;

// Starts the toolkit and builds the window "principal", hidden, loading the embedded page.
// Fails when there is no display.
std::expected<void, std::string> iniciarShell();

void ponerManejadorComandos(ManejadorComando manejador);

// Pushes an event ("foto", "vista") with a JSON payload to every listener of the page.
// Safe from any thread.
void emitir(std::string_view evento, std::string_view cargaJson);

// The display went away: the handler runs on the thread that noticed, must not use the window,
// the tray or the page, and the process ends with status 0 as soon as it returns.
void alPerderLaPantalla(std::function<void()> manejador);

// Runs the event loop until `pedirSalida`; returns the exit status asked for. Closing the window
// never ends it.
int ejecutarShell();

// Asks the event loop to end with this status. Safe from any thread.
void pedirSalida(int estado);

// Runs the function on the main thread, soon. Safe from any thread.
void enHiloPrincipal(std::function<void()> tarea);

// Lines the shell wants in the program's log, such as why the page cannot be shown while the
// rest of the program keeps running. Lines from before a handler is set are kept and handed to
// it then. The handler may run on any thread.
void alAvisoShell(std::function<void(std::string linea)> manejador);

}  // namespace lumbaro::plataforma
