#pragma once
// Exit requests from outside the program: a session that ends, a service manager that stops
// it, Ctrl+C in a terminal.
#include <functional>
#include <string>

namespace lumbaro::plataforma {

// From this call on SIGTERM, SIGINT and SIGHUP no longer end the process: each one reaches the
// handler on the main thread, once the event loop runs, with the signal's name ("SIGTERM").
// Call it early, before anything worth an ordered exit has started, with an empty handler if
// the real one cannot exist yet: signals that arrive while there is none are kept and
// delivered when one is set.
void alPedidoDeSalida(std::function<void(std::string senal)> manejador);

// The first line of the program: from here until the first alPedidoDeSalida an exit signal is
// held back instead of ending the process at once, and is then delivered to the handler.
void retenerPedidosDeSalida();

}  // namespace lumbaro::plataforma
