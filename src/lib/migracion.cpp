#include "lib/migracion.hpp"

#include <thread>

#include "base/datos.hpp"
#include "plataforma/bandeja_vieja.hpp"

namespace lumbaro {

void migrarBandejaVieja(const std::filesystem::path& dirDatos, EsperaBandejaVieja espera) {
    if (plataforma::avisarBandejaVieja()) {
        anotar(dirDatos, "la bandeja de PowerShell estaba abierta: le pedí que salga");
        auto fin = std::chrono::steady_clock::now() + espera.plazo;
        while (std::chrono::steady_clock::now() < fin && plataforma::bandejaViejaCorre())
            std::this_thread::sleep_for(espera.intervalo);
    }
    if (plataforma::quitarAccesoBandejaVieja())
        anotar(dirDatos, "borré el acceso directo de inicio de la bandeja de PowerShell");
}

void promoverIcono(const std::filesystem::path& dirDatos) {
    if (auto linea = plataforma::promoverIcono(); !linea.empty()) anotar(dirDatos, linea);
}

}  // namespace lumbaro
