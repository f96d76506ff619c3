// The program's side of the page's engine: loaded for the first view, then kept.
#include <atomic>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "plataforma/linux/shell.hpp"

namespace lumbaro::plataforma::interno {

namespace {

const Anfitrion anfitrion{
    .ventana = &ventana,
    .recursoPagina = &recursoPagina,
    .atender = &atenderComando,
};

struct Carga {
    const Motor* motor = nullptr;
    std::string error;
};

Carga cargar() {
    Carga c;
    c.motor = abrirMotor(anfitrion, c.error);
    return c;
}

std::atomic<const Motor*> cargado{nullptr};
std::mutex mutexCarga;
std::optional<std::future<Carga>> enCurso;  // guarded by mutexCarga
bool fallo = false;                         // guarded by mutexCarga; tried once and failed

}  // namespace

void adelantarMotor() {
    if (cargado.load()) return;
    std::lock_guard b(mutexCarga);
    if (!enCurso && !fallo) enCurso = std::async(std::launch::async, cargar);
}

const Motor* motor() {
    if (const Motor* m = cargado.load()) return m;
    std::lock_guard b(mutexCarga);
    if (fallo) return nullptr;
    Carga c = enCurso ? enCurso->get() : cargar();
    enCurso.reset();
    if (!c.motor) {
        fallo = true;
        avisarShell("no pude cargar el motor de la página: " + c.error);
        return nullptr;
    }
    cargado = c.motor;
    return c.motor;
}

const Motor* motorSiCargado() {
    return cargado.load();
}

void conPaginaDibujada(GtkWindow* ventana, std::function<void(GtkWindow*)> paso) {
    // Without the engine the window still does what was asked, empty.
    if (const Motor* m = motor())
        m->conPaginaDibujada(ventana, std::move(paso));
    else
        paso(ventana);
}

void trasPendientes(GtkWindow* ventana, std::function<void(GtkWindow*)> paso) {
    if (const Motor* m = motorSiCargado())
        m->trasPendientes(ventana, std::move(paso));
    else
        paso(ventana);
}

void alEsconderVentana() {
    if (const Motor* m = motorSiCargado()) m->alEsconderVentana();
}

}  // namespace lumbaro::plataforma::interno
