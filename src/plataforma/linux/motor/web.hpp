#pragma once
// What the files of the engine module share. Only the module includes WebKit.
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "plataforma/linux/motor.hpp"

namespace lumbaro::plataforma::web {

using interno::Anfitrion;

// The program's side, given to `lumbaro_motor_iniciar`.
const Anfitrion& anfitrion();

// The window "principal"; null before it is built.
inline GtkWindow* ventana() {
    return anfitrion().ventana();
}

// Where the web view goes in that window.
inline GtkContainer* lugarVista() {
    return anfitrion().lugarVista();
}

// --- the web view (pagina_web.cpp) ---

// A new web view on a web context of its own, with the page's files and the bridge, loading
// nothing yet.
WebKitWebView* nuevaVistaWeb();

// --- the bridge (puente_web.cpp) ---

// Adds the page's bridge script and the command channel to the view's content manager.
void instalarPuente(WebKitUserContentManager* contenido);

// Hands an event to the page in the view; nothing when there is none.
void emitir(const std::string& evento, const std::string& carga);

// --- the web view's life (vista_web.cpp); main thread only ---

// The web view in the window; null until a view is first shown and again after a long hide.
WebKitWebView* vistaWeb();

void conPaginaDibujada(GtkWindow* ventana, std::function<void(GtkWindow*)> paso);
bool paginaDibujada();
void alEsconderVentana();
void devolverMemoria();

}  // namespace lumbaro::plataforma::web
