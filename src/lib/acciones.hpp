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
// worker publishes it (even an address already opened), and the supervisor may launch the worker at
// once.
void conectar(App& app);

// Unlinks this computer: on a thread of its own, stops the worker, forgets its credentials and
// publishes the snapshot (with `faltaAlta`). Returns at once; meanwhile the tray says
// "desconectando". A call while one is under way does nothing.
void desconectar(App& app);

// Forgets the adapter measurement and restarts the worker on a thread of its own.
void volverAMedir(App& app);

}  // namespace lumbaro
