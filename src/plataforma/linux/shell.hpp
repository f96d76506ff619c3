#pragma once
// What the files of the Linux shell share, and the hooks test programs use. Not part of the
// facility headers: the core never sees GTK.
#include <gtk/gtk.h>

#include <expected>
#include <string>

#include "plataforma/linux/bucle_principal.hpp"
#include "plataforma/linux/motor.hpp"
#include "plataforma/ventana.hpp"

namespace lumbaro::plataforma::interno {

// --- the page's files (archivos_pagina.cpp) ---

// The page is served from this resource bundle, its files under "/pagina". By default the
// bundle compiled into the program; a test program calls this before `iniciarShell`.
void usarRecursoPagina(GResource* recurso);

// The bundle set with `usarRecursoPagina`, else the one compiled in.
GResource* recursoPagina();

// --- the bridge (puente.cpp) ---

// Runs a command from the page through the handler set with `ponerManejadorComandos`.
std::expected<std::string, std::string> atenderComando(const std::string& comando,
                                                       const std::string& argumentos);

// --- the tray (bandeja.cpp) ---

// Whether the icon is shown in an XEmbed tray, for want of a StatusNotifierWatcher.
bool bandejaClasica();

// --- warnings for the program's log (avisos.cpp) ---

void avisarShell(std::string linea);

// --- the window (ventana_principal.cpp, ventana.cpp) ---

// Whether `iniciarShell` succeeded: from then on the window "principal" counts as existing,
// though it is built only for the first operation on it.
bool shellIniciado();

// The window "principal" once built; null before.
GtkWindow* ventana();

// The window, built now if it was not yet; null when the shell did not start. Main thread.
GtkWindow* asegurarVentana();

// Where the web view goes in the window; null before the window is built.
GtkContainer* lugarVista();

// The still outline over the view, shown from the click until the page has drawn. Main thread.
void mostrarBoceto(bool visible);
bool bocetoVisible();

// Runs the step once, right after the outline was next drawn on screen (dropped when the outline
// is taken away first). Main thread.
void alMostrarBoceto(std::function<void()> paso);

// Called once the window is built, to apply what was set on it before (ventana.cpp).
void alCrearVentana(GtkWindow* ventana);

// Passes a window event to the handler set with `alEventoVentana`.
void avisarEventoVentana(EventoVentana evento);

// --- the web view's life, through the engine (motor.cpp); main thread only ---

// Runs the window step once the page is drawn: at once when it is, else after the steps already
// waiting, making the view first when there is none.
void conPaginaDibujada(GtkWindow* ventana, std::function<void(GtkWindow*)> paso);

// Whether the engine is loaded and its view has drawn its page.
bool paginaDibujada();

// Loads the engine ahead, for a later first view, and hands back the file pages that loading it
// touched. Main thread.
void adelantarMotor();

// The window was hidden: the waiting steps are dropped, and the view goes after a while unless
// the window is shown again.
void alEsconderVentana();

}  // namespace lumbaro::plataforma::interno
