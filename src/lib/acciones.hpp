#pragma once
// What the page's commands and the tray's menu both do, each written once.
namespace lumbaro {

struct App;

// Pauses (true) or resumes the work: logs it, tells the supervisor, empties the tray state so
// the next tick redraws the whole tray, and publishes the snapshot.
void pausar(App& app, bool si);

// The tray's pause entry: flips the pause in one step, then as `pausar`.
void alternarPausa(App& app);

// Starts linking this computer again: the loop opens the registration page anew when the
// worker publishes it, and the supervisor may launch the worker at once.
void conectar(App& app);

// Unlinks this computer: stops the worker (waiting for it), forgets its credentials and
// publishes the snapshot. Returns only once the worker is gone.
void desconectar(App& app);

// Forgets the adapter measurement and restarts the worker on a thread of its own.
void volverAMedir(App& app);

}  // namespace lumbaro
