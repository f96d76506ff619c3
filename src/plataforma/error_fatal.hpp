#pragma once
// The last word of a program that cannot start: the user must learn why, also where the
// program has no terminal (a launch from the desktop, the logon entry).
#include <string_view>

namespace lumbaro::plataforma {

// Writes the text to the standard error and, on a system where the program has no console,
// shows it in the system's own message box; returns once the user has closed it.
void mostrarErrorFatal(std::string_view texto);

}  // namespace lumbaro::plataforma
