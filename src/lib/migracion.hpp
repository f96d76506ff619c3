#pragma once
// The change-over from the older tray of the same product.
#include <chrono>
#include <filesystem>
#include <functional>

namespace lumbaro {

struct EsperaBandejaVieja {
    std::chrono::milliseconds plazo{12'000};
    std::chrono::milliseconds intervalo{300};
};

// Asks a running older tray to quit and waits for it (at most the time limit), then removes its
// login shortcut "Lumbaro.lnk" from the autostart folder. Never fails.
void migrarBandejaVieja(const std::filesystem::path& dirDatos, EsperaBandejaVieja espera = {});

// Where the older tray's icon would be promoted next to the clock. This desktop keeps no such
// per-icon setting, so it only says so in the log.
void promoverIcono(const std::filesystem::path& dirDatos);

}  // namespace lumbaro
