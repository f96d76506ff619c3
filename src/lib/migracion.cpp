#include "lib/migracion.hpp"

#include <thread>

#include "lib/datos.hpp"
#include "plataforma/bandeja_vieja.hpp"
#include "plataforma/sistema.hpp"

namespace lumbaro {

void migrarBandejaVieja(const std::filesystem::path& dirDatos, EsperaBandejaVieja espera) {
    if (plataforma::avisarBandejaVieja()) {
        anotar(dirDatos, "la bandeja de PowerShell estaba abierta: le pedí que salga");
        auto fin = std::chrono::steady_clock::now() + espera.plazo;
        while (std::chrono::steady_clock::now() < fin && plataforma::bandejaViejaCorre())
            std::this_thread::sleep_for(espera.intervalo);
    }
    auto autoinicio = plataforma::dirAutoinicio();
    if (!autoinicio) return;
    std::error_code ec;
    auto acceso = *autoinicio / "Lumbaro.lnk";
    if (!std::filesystem::exists(std::filesystem::symlink_status(acceso, ec))) return;
    if (std::filesystem::remove(acceso, ec))
        anotar(dirDatos, "borré el acceso directo de inicio de la bandeja de PowerShell");
}

void promoverIcono(const std::filesystem::path& dirDatos) {
    anotar(dirDatos, "no encontré el ícono en NotifyIconSettings");
}

}  // namespace lumbaro
