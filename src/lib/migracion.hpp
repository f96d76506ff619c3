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
// login shortcut. Never fails.
void migrarBandejaVieja(const std::filesystem::path& dirDatos, EsperaBandejaVieja espera = {});

// Promotes the notification icon next to the clock and logs the outcome.
void promoverIcono(const std::filesystem::path& dirDatos);

}  // namespace lumbaro
