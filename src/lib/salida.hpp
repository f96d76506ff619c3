#pragma once
#include <string_view>

namespace lumbaro {
struct App;
// The exit path: hides the window, says so in the tooltip, and on a thread of its own stops the
// worker for good and asks the shell to end with status 0. Returns at once. A call while an exit
// is under way does nothing: that exit goes on.
void salir(App& app);
// The tooltip the tray keeps from the start of the exit to the end.
void ponerTooltipSaliendo();
// An exit asked for by a signal from outside (a logout, a service manager, Ctrl+C): logs which
// one and takes the exit path, unless an exit is already under way.
void salirPorSenal(App& app, std::string_view senal);
// The display went away: logs it and stops the worker for good (or joins the exit under way),
// returning once it has stopped. The window, the tray and the page are not touched.
void salirSinPantalla(App& app);
}  // namespace lumbaro
