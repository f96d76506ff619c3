// The program's side of the page's engine: loaded ahead or for the first view, then kept.
#include <atomic>
#include <string>
#include <utility>

#include "plataforma/linux/shell.hpp"

namespace lumbaro::plataforma::interno {

namespace {

const Anfitrion anfitrion{
    .ventana = &ventana,
    .lugarVista = &lugarVista,
    .recursoPagina = &recursoPagina,
    .atender = &atenderComando,
};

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

void conPaginaDibujada(GtkWindow* ventana, std::function<void(GtkWindow*)> paso) {
    // Without the engine the window still does what was asked, empty.
    if (const Motor* m = motor())
        m->conPaginaDibujada(ventana, std::move(paso));
    else
        paso(ventana);
}

bool paginaDibujada() {
    const Motor* m = motorSiCargado();
    return m && m->paginaDibujada();
}

void adelantarMotor() {
    if (motorSiCargado()) return;
    const Motor* m = motor();
    GtkWindow* v = ventana();
    if (m && !(v && gtk_widget_get_visible(GTK_WIDGET(v)))) m->devolverMemoria();
}

void alEsconderVentana() {
    if (const Motor* m = motorSiCargado()) m->alEsconderVentana();
}

}  // namespace lumbaro::plataforma::interno
