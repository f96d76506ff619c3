#pragma once
// The page's engine. WebKit is most of what the program would load, hold and spend, for a
// window that is usually never opened, so everything that touches it lives in a module the
// program loads for the first view it shows. What the two sides offer each other is below;
// nothing else crosses, and the program itself links no WebKit.
#include <gtk/gtk.h>

#include <expected>
#include <functional>
#include <string>
#include <string_view>

// The page compiled into the program (glib-compile-resources, files under "/pagina").
extern "C" GResource* lumbaro_pagina_get_resource(void);

namespace lumbaro::plataforma::interno {

// The first address the web view loads, and the origin of the page's own files.
inline constexpr const char* paginaInicial = "lumbaro://app/index.html";
inline constexpr std::string_view origenPropio = "lumbaro://app/";

// Whether the address is one of the embedded page's own (lumbaro://app/...).
inline bool esPropia(const char* uri) {
    return uri && std::string_view(uri).starts_with(origenPropio);
}

// What the program offers the engine.
struct Anfitrion {
    // The window "principal" once built; null before.
    GtkWindow* (*ventana)();
    // Where the web view goes in the window; null before it is built.
    GtkContainer* (*lugarVista)();
    // The bundle the page's files are served from, under "/pagina".
    GResource* (*recursoPagina)();
    // Runs a command from the page through the handler the program set.
    std::expected<std::string, std::string> (*atender)(const std::string& comando,
                                                       const std::string& argumentos);
};

// What the engine offers the program; main thread only.
struct Motor {
    // Runs the window step once the page is drawn: at once when it is, else after the steps
    // already waiting, making the view (under the window's outline) first when there is none.
    void (*conPaginaDibujada)(GtkWindow* ventana, std::function<void(GtkWindow*)> paso);
    // Whether the view exists and has drawn its page.
    bool (*paginaDibujada)();
    // The window was hidden: the waiting steps are dropped, and the view goes after a while
    // unless the window is shown again.
    void (*alEsconderVentana)();
    // Hands an event to the page; dropped when there is none.
    void (*emitir)(const std::string& evento, const std::string& carga);
    // Hands back to the system what loading the engine paged in and nothing runs now.
    void (*devolverMemoria)();
};

// The engine, loaded now if it was not yet; null (and logged once) when it cannot be. Main
// thread.
const Motor* motor();

// The engine if it is loaded; null before the first view. Main thread.
const Motor* motorSiCargado();

// Chosen at link time: the program loads the module from lib/ in its folder, test programs
// link the engine in. Returns null with the reason when it cannot.
const Motor* abrirMotor(const Anfitrion& anfitrion, std::string& error);

}  // namespace lumbaro::plataforma::interno

// The module's one entry point.
extern "C" const lumbaro::plataforma::interno::Motor* lumbaro_motor_iniciar(
    const lumbaro::plataforma::interno::Anfitrion* anfitrion);
