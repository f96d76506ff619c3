#pragma once
// What the files of the Linux shell share, and the hooks test programs use. Not part of the
// facility headers: the core never sees GTK.
#include <functional>
#include <future>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace lumbaro::plataforma::interno {

// The page is served from this resource bundle, its files under "/pagina". By default the
// bundle compiled into the program; a test program calls this before `iniciarShell`.
void usarRecursoPagina(GResource* recurso);

// The window "principal" and its web view; null before `iniciarShell` or when it failed.
GtkWindow* ventana();
WebKitWebView* vistaWeb();

// Whether the caller runs on the thread that started the shell.
bool enHiloDeShell();

// Runs the task on the main thread: at once when called there, else queued in order.
void enPrincipal(std::function<void()> tarea);

// Runs the query on the main thread and waits for its answer (never call it from a task that
// the main thread waits for).
template <class T>
T consultar(std::function<T()> consulta) {
    if (enHiloDeShell()) return consulta();
    auto promesa = std::make_shared<std::promise<T>>();
    auto futuro = promesa->get_future();
    enPrincipal([promesa, consulta] { promesa->set_value(consulta()); });
    return futuro.get();
}

}  // namespace lumbaro::plataforma::interno
