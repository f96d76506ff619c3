#pragma once
// The tray icon of the application: created at start-up, brought up to date from each snapshot,
// its clicks and menu choices handed to the window and menu handlers.
#include <expected>
#include <string>

#include "bandeja/bandeja.hpp"

namespace lumbaro {

struct App;
struct Foto;

// The tray's view of a snapshot.
SituacionBandeja situacionDeFoto(const Foto& foto);
EstadoBandeja estadoParaFoto(const Foto& foto);

// Creates the icon "bandeja" (attention picture, "Lumbaro: arrancando", menu "Arrancando");
// choices and left clicks go to the window and menu handlers.
std::expected<void, std::string> crearBandeja(App& app);

// Brings the icon up to date with the snapshot, touching only what changed.
void actualizarBandeja(App& app, const Foto& foto);

}  // namespace lumbaro
