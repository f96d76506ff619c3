#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "comun/sandbox.hpp"
#include "lib/migracion.hpp"
#include "plataforma/prueba/falso.hpp"

using namespace lumbaro;
using namespace lumbaro::pruebas;
using namespace std::chrono_literals;

namespace {

struct Entorno {
    Sandbox s;
    fs::path ejecucion = s / "run", config = s / "config", datos = s / "datos";
    Entorno() {
        fs::create_directories(ejecucion);
        fs::permissions(ejecucion, fs::perms::owner_all, fs::perm_options::replace);
        fs::create_directories(config / "autostart");
        fs::create_directories(datos);
        ::setenv("XDG_RUNTIME_DIR", ejecucion.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    }
    ~Entorno() {
        ::unsetenv("XDG_RUNTIME_DIR");
        ::unsetenv("XDG_CONFIG_HOME");
    }
};

// Plays the older tray: holds its lock and listens on its FIFO; when `obedece`, it lets go of the
// lock on the first byte it reads.
struct BandejaVieja {
    int lector = -1;
    // Closed by the tray's thread while the test's thread reads it.
    std::atomic<int> cerrojo = -1;
    std::atomic<bool> avisada = false;
    std::thread hilo;
    BandejaVieja(const fs::path& dir, bool obedece) {
        ::mkfifo((dir / "Lumbaro.Salir").c_str(), 0600);
        lector = ::open((dir / "Lumbaro.Salir").c_str(), O_RDONLY | O_NONBLOCK);
        cerrojo = ::open((dir / "Lumbaro.Bandeja").c_str(), O_RDWR | O_CREAT, 0600);
        ::flock(cerrojo, LOCK_EX);
        hilo = std::thread([this, obedece] {
            char c;
            esperarHasta([&] { return ::read(lector, &c, 1) == 1; });
            avisada = true;
            if (obedece) ::close(cerrojo.exchange(-1));
        });
    }
    ~BandejaVieja() {
        hilo.join();
        ::close(lector);
        if (cerrojo >= 0) ::close(cerrojo);
    }
};

}  // namespace

TEST(Migracion, SinBandejaViejaNiAccesoNoHaceNada) {
    Entorno e;
    migrarBandejaVieja(e.datos);
    EXPECT_TRUE(lineasLog(e.datos).empty());
}

TEST(Migracion, PideSalirALaBandejaViejaYEsperaQueSuelteElCerrojo) {
    Entorno e;
    BandejaVieja vieja(e.ejecucion, true);
    migrarBandejaVieja(e.datos, {.plazo = 20s, .intervalo = 20ms});
    EXPECT_TRUE(vieja.avisada);
    EXPECT_EQ(vieja.cerrojo, -1);  // it returned only after the lock was let go
    EXPECT_EQ(
        lineasLog(e.datos),
        std::vector<std::string>{"la bandeja de PowerShell estaba abierta: le pedí que salga"});
}

TEST(Migracion, UnaBandejaViejaQueNoObedeceNoDetieneElArranque) {
    Entorno e;
    BandejaVieja vieja(e.ejecucion, false);
    escribirArchivo(e.config / "autostart" / "Lumbaro.lnk", "[Desktop Entry]\n");
    migrarBandejaVieja(e.datos, {.plazo = 200ms, .intervalo = 20ms});
    // The start-up gave up waiting; the tray may read its notice only now.
    EXPECT_TRUE(esperarHasta([&] { return vieja.avisada.load(); }));
    EXPECT_EQ(lineasLog(e.datos),
              (std::vector<std::string>{
                  "la bandeja de PowerShell estaba abierta: le pedí que salga",
                  "borré el acceso directo de inicio de la bandeja de PowerShell"}));
    EXPECT_FALSE(fs::exists(e.config / "autostart" / "Lumbaro.lnk"));
}

TEST(Migracion, BorraElAccesoAunqueLaBandejaViejaNoCorra) {
    Entorno e;
    fs::create_symlink("/no/existe",
                       e.config / "autostart" / "Lumbaro.lnk");  // even a dangling link
    migrarBandejaVieja(e.datos);
    EXPECT_FALSE(fs::exists(fs::symlink_status(e.config / "autostart" / "Lumbaro.lnk")));
    EXPECT_EQ(
        lineasLog(e.datos),
        std::vector<std::string>{"borré el acceso directo de inicio de la bandeja de PowerShell"});
}

TEST(Migracion, UnArchivoComunNoEsLaBandejaVieja) {
    Entorno e;
    escribirArchivo(e.ejecucion / "Lumbaro.Salir", "");  // not a FIFO
    migrarBandejaVieja(e.datos, {.plazo = 200ms, .intervalo = 20ms});
    EXPECT_TRUE(lineasLog(e.datos).empty());
}

TEST(Migracion, PromoverIconoDiceLoQuePasoDeVerdad) {
    // A desktop with no per-icon setting answers nothing, and nothing is logged (not an empty
    // line).
    for (std::string respuesta :
         {"el ícono queda junto a la hora", "no encontré el ícono en NotifyIconSettings", ""}) {
        prueba::reiniciarFalso();
        prueba::falso().respuestaPromoverIcono = respuesta;
        Sandbox s;
        promoverIcono(s.dir);
        EXPECT_EQ(lineasLog(s.dir), respuesta.empty() ? std::vector<std::string>{}
                                                      : std::vector<std::string>{respuesta});
    }
    prueba::reiniciarFalso();
}
