#pragma once
namespace lumbaro {
struct App;
// The exit path: hides the window, says so in the tooltip, and on a thread of its own stops the
// worker for good and asks the shell to end with status 0. Returns at once.
void salir(App& app);
// The tooltip the tray keeps from the start of the exit to the end.
void ponerTooltipSaliendo();
}  // namespace lumbaro
