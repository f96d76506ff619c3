// The program's side of the page's engine: loaded for the first view, then kept.
#include <atomic>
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

// Loading the engine's libraries (about 70) takes most of what a first click waits for, about as
// long as the page's own start-up. Once start-up is over and the program waits in the tray, they
// are loaded: the web view and its processes still come only with the first view. A few seconds
// keep it out of the tray's start and off a busy login.
constexpr guint segundosAntesDelMotor = 5;

std::atomic<const Motor*> cargado{nullptr};
bool fallo = false;  // main thread; tried once and failed

}  // namespace

const Motor* motor() {
    if (const Motor* m = cargado.load()) return m;
    if (fallo) return nullptr;
    std::string error;
    const Motor* m = abrirMotor(anfitrion, error);
    if (!m) {
        fallo = true;
        avisarShell("no pude cargar el motor de la página: " + error);
        return nullptr;
    }
    cargado = m;
    return m;
}

const Motor* motorSiCargado() {
    return cargado.load();
}

void cargarMotorLuego() {
    g_timeout_add_seconds(
        segundosAntesDelMotor,
        [](gpointer) {
            motor();
            return G_SOURCE_REMOVE;
        },
        nullptr);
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
