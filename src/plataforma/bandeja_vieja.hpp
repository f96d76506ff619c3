#pragma once
// The objects of the older tray this program replaces, in the user's runtime folder: a FIFO
// "Lumbaro.Salir" it listens on (one byte asks it to quit) and a lock file "Lumbaro.Bandeja" it
// holds while it runs. This program only opens them, never creates them.
#include <filesystem>
#include <string>

namespace lumbaro::plataforma {

// Writes one byte to the older tray's FIFO; false when no older tray listens.
bool avisarBandejaVieja();

// Whether the older tray still holds its lock.
bool bandejaViejaCorre();

// Removes the older tray's login shortcut "Lumbaro.lnk" from the autostart folder (a dangling
// link included); true when there was one and it is gone.
bool quitarAccesoBandejaVieja();

// Moves the program's notification icon next to the clock, where the desktop keeps such a
// per-icon setting. Returns the log line that says what happened; empty where the desktop keeps
// no such setting.
std::string promoverIcono();

}  // namespace lumbaro::plataforma
