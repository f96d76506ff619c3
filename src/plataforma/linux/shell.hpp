#pragma once
// What the files of the Linux shell share, and the hooks test programs use. Not part of the
// facility headers: the core never sees GTK.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "plataforma/linux/bucle_principal.hpp"
#include "plataforma/ventana.hpp"

// The page compiled into the program (glib-compile-resources, files under "/pagina").
extern "C" GResource* lumbaro_pagina_get_resource(void);

namespace lumbaro::plataforma::interno {

// --- the page's files (archivos_pagina.cpp) ---

// The page is served from this resource bundle, its files under "/pagina". By default the
// bundle compiled into the program; a test program calls this before `iniciarShell`.
void usarRecursoPagina(GResource* recurso);

// Whether the address is one of the embedded page's own (lumbaro://app/...).
bool esPropia(const char* uri);

// Registers the "lumbaro" scheme that serves the page's files on the web context.
void registrarArchivosPagina(WebKitWebContext* contexto);

// The first address the web view loads.
inline constexpr const char* paginaInicial = "lumbaro://app/index.html";

// --- the bridge (puente.cpp) ---

// Adds the page's bridge script and the command channel to the view's content manager.
void instalarPuente(WebKitUserContentManager* contenido);

// --- the window (ventana_principal.cpp, ventana.cpp) ---

// Whether `iniciarShell` succeeded: from then on the window "principal" counts as existing,
// though it is built only for the first operation on it.
bool shellIniciado();

// The window "principal" once built; null before.
GtkWindow* ventana();

// The window, built now if it was not yet; null when the shell did not start. Main thread.
GtkWindow* asegurarVentana();

// Called once the window is built, to apply what was set on it before (ventana.cpp).
void alCrearVentana(GtkWindow* ventana);

// A new web view on a web context of its own, loading nothing yet.
WebKitWebView* nuevaVistaWeb();

// Passes a window event to the handler set with `alEventoVentana`.
void avisarEventoVentana(EventoVentana evento);

// --- the web view's life (vista_web.cpp); main thread only ---

// The web view in the window; null until a view is first shown and again after a long hide.
// Readable from any thread.
WebKitWebView* vistaWeb();

// Runs the window step once the page is drawn: at once when it is, else after the steps already
// waiting, making the view first when there is none.
void conPaginaDibujada(GtkWindow* ventana, std::function<void(GtkWindow*)> paso);

// Runs the window step now, or after the steps that wait for the page.
void trasPendientes(GtkWindow* ventana, std::function<void(GtkWindow*)> paso);

// The window was hidden: the waiting steps are dropped, and the view goes after a while unless
// the window is shown again.
void alEsconderVentana();

}  // namespace lumbaro::plataforma::interno
