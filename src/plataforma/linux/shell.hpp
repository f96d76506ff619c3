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

// The window "principal" and its web view; null before `iniciarShell` or when it failed.
GtkWindow* ventana();
WebKitWebView* vistaWeb();

// Passes a window event to the handler set with `alEventoVentana`.
void avisarEventoVentana(EventoVentana evento);

}  // namespace lumbaro::plataforma::interno
