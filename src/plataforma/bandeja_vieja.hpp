#pragma once
// The objects of the older tray this program replaces, in the user's runtime folder: a FIFO
// "Lumbaro.Salir" it listens on (one byte asks it to quit) and a lock file "Lumbaro.Bandeja" it
// holds while it runs. This program only opens them, never creates them.
#include <filesystem>

namespace lumbaro::plataforma {

// Writes one byte to the older tray's FIFO; false when no older tray listens.
bool avisarBandejaVieja();

// Whether the older tray still holds its lock.
bool bandejaViejaCorre();

}  // namespace lumbaro::plataforma
