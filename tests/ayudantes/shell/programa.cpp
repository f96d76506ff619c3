// A small program on the real shell, driven by the window, bridge and single-instance tests:
// a test command table, the test page, and commands on its standard input. It reports on its
// standard output, one line each ("mapa <ns>" each time the window is mapped).
//
//   shell_programa [--pagina-real] [--sin-instancia] [--primera-vez] [--sin-dibujo]
//                  [other arguments]
//
// Standard input: "ver <vista> [x y]", "ocultar", "minimizar", "visible", "monitores",
// "emitir <evento> <json>", "foco_oculta", "salir"; "pasos <paso>..." queues the window steps
// named (mostrar, esconder, desminimizar, enfocar) in that order; "bloquear" holds the main thread
// (it says "bloqueado") until "soltar"; "emitir_varias <n> <evento> <json>" emits n times on the
// main thread; "memoria" says "memoria <bytes>", the heap in use once the work queued before it
// ran. Losing the focus hides the window (but the first-run view) only after "foco_oculta": tests
// share a display without a window manager, where another test's window takes the focus when it is
// shown.
#include <gdk/gdkx.h>
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/comandos_tabla.hpp"
#include "lib/vistas.hpp"
#include "plataforma/aplicacion.hpp"
#include "plataforma/instancia.hpp"
#include "plataforma/linux/shell.hpp"
#include "plataforma/ventana.hpp"

extern "C" GResource* lumbaro_pagina_prueba_get_resource(void);

using namespace lumbaro;
using json = nlohmann::json;

namespace {

std::mutex mutexSalida;
void decir(const std::string& linea) {
    std::lock_guard b(mutexSalida);
    std::fputs((linea + "\n").c_str(), stdout);
    std::fflush(stdout);
}

long long ahoraNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

std::atomic<bool> primeraVez{false};
std::atomic<bool> sinDibujo{false};
std::atomic<bool> focoOculta{false};
std::mutex mutexVista;
std::string vista = "primera";

// Only the three views exist; any other name is left alone, as the program's `ver` refuses it.
void ver(const std::string& v, std::optional<Ancla> ancla) {
    auto elegida = vistaLlamada(v);
    if (!elegida) return;
    {
        std::lock_guard b(mutexVista);
        vista = v;
    }
    presentarVista(*elegida, ancla);
}

TablaComandos tabla() {
    static std::atomic<bool> primerInvocar{true};
    auto marcar = [] {
        if (primerInvocar.exchange(false)) decir("primer_invocar " + std::to_string(ahoraNs()));
    };
    auto nulo = [](const json&) -> std::expected<json, std::string> { return nullptr; };
    return {
        {"eco",
         {},
         [=](const json& a) -> std::expected<json, std::string> {
             marcar();
             return a;
         }},
        {"tipado",
         {{"texto", TipoJson::texto},
          {"si", TipoJson::booleano},
          {"ruta", TipoJson::texto, true},
          {"valor", TipoJson::cualquiera}},
         [](const json& a) -> std::expected<json, std::string> { return a; }},
        {"fallar",
         {},
         [](const json&) -> std::expected<json, std::string> {
             return std::unexpected("falló a propósito");
         }},
        {"emitir",
         {{"evento", TipoJson::texto}, {"carga", TipoJson::cualquiera}},
         [](const json& a) -> std::expected<json, std::string> {
             plataforma::emitir(a["evento"].get<std::string>(), a["carga"].dump());
             return nullptr;
         }},
        {"informe",
         {{"nombre", TipoJson::texto}, {"ok", TipoJson::booleano}},
         [](const json& a) -> std::expected<json, std::string> {
             decir("informe " + a.dump());
             return nullptr;
         }},
        {"ver",
         {{"vista", TipoJson::texto}},
         [](const json& a) -> std::expected<json, std::string> {
             ver(a["vista"].get<std::string>(), std::nullopt);
             return nullptr;
         }},
        // What the real page asks first.
        {"vista",
         {},
         [=](const json&) -> std::expected<json, std::string> {
             marcar();
             std::lock_guard b(mutexVista);
             return vista;
         }},
        {"foto",
         {},
         [=](const json& a) {
             marcar();
             return nulo(a);
         }},
        {"miniatura", {}, nulo},
        // Whether the page draws at all: with "--sin-dibujo" its body stays empty.
        {"dibujar",
         {},
         [=](const json&) -> std::expected<json, std::string> {
             marcar();
             return !sinDibujo.load();
         }},
    };
}

std::mutex mutexBloqueo;
std::condition_variable cambioBloqueo;
bool bloqueado = false;  // guarded by mutexBloqueo

void leerEntrada() {
    for (std::string linea; std::getline(std::cin, linea);) {
        std::istringstream in(linea);
        std::string orden;
        in >> orden;
        if (orden == "ver") {
            std::string v;
            double x, y;
            in >> v;
            if (in >> x >> y)
                ver(v, Ancla{x, y});
            else
                ver(v, std::nullopt);
        } else if (orden == "ocultar") {
            plataforma::esconderVentana();
        } else if (orden == "pasos") {
            // The window steps named, queued in that order: a view's steps with something else
            // coming in between.
            for (std::string paso; in >> paso;) {
                if (paso == "mostrar") plataforma::mostrarVentana();
                if (paso == "esconder") plataforma::esconderVentana();
                if (paso == "desminimizar") plataforma::desminimizarVentana();
                if (paso == "enfocar") plataforma::enfocarVentana();
            }
        } else if (orden == "minimizar") {
            plataforma::minimizarVentana();
        } else if (orden == "visible") {
            decir(std::string("visible ") + (plataforma::ventanaVisible() ? "1" : "0"));
        } else if (orden == "monitores") {
            json r = json::array();
            for (const auto& m : plataforma::monitores())
                r.push_back({m.area.x, m.area.y, m.area.ancho, m.area.alto, m.areaTrabajo.x,
                             m.areaTrabajo.y, m.areaTrabajo.ancho, m.areaTrabajo.alto, m.escala,
                             m.principal});
            decir("monitores " + r.dump());
        } else if (orden == "emitir") {
            std::string evento, carga;
            in >> evento;
            std::getline(in >> std::ws, carga);
            plataforma::emitir(evento, carga);
        } else if (orden == "foco_oculta") {
            focoOculta = true;
        } else if (orden == "salir") {
            plataforma::pedirSalida(0);
        } else if (orden == "emitir_varias") {
            int n = 0;
            std::string evento, carga;
            in >> n >> evento;
            std::getline(in >> std::ws, carga);
            plataforma::enHiloPrincipal([=] {
                for (int i = 0; i < n; ++i) plataforma::emitir(evento, carga);
            });
        } else if (orden == "memoria") {
            plataforma::enHiloPrincipal(
                [] { decir("memoria " + std::to_string(::mallinfo2().uordblks)); });
        } else if (orden == "bloquear") {
            {
                std::lock_guard b(mutexBloqueo);
                bloqueado = true;
            }
            plataforma::enHiloPrincipal([] {
                decir("bloqueado");
                std::unique_lock b(mutexBloqueo);
                cambioBloqueo.wait(b, [] { return !bloqueado; });
            });
        } else if (orden == "soltar") {
            std::lock_guard b(mutexBloqueo);
            bloqueado = false;
            cambioBloqueo.notify_all();
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> argumentos(argv, argv + argc);
    auto tiene = [&](const char* a) {
        return std::ranges::find(argumentos, a) != argumentos.end();
    };
    primeraVez = tiene("--primera-vez");
    sinDibujo = tiene("--sin-dibujo");

    if (!tiene("--sin-instancia")) {
        auto instancia = plataforma::tomarInstancia(argumentos);
        if (!instancia) {
            decir("error_instancia " + instancia.error().texto);
            return 2;
        }
        if (*instancia == plataforma::Instancia::otra) return 0;
        decir("primera_instancia");
    }
    if (!tiene("--pagina-real"))
        plataforma::interno::usarRecursoPagina(lumbaro_pagina_prueba_get_resource());
    plataforma::ponerManejadorComandos(manejadorDe(tabla()));
    if (auto r = plataforma::iniciarShell(); !r) {
        decir("error_shell " + r.error());
        return 3;
    }
    GtkWindow* v = plataforma::interno::asegurarVentana();
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(v));
    decir("ventana " + std::to_string(gdk_x11_window_get_xid(gw)));
    // Each time the server maps the window, on the same clock as the page's first call.
    g_signal_connect(v, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                         decir("mapa " + std::to_string(ahoraNs()));
                         return FALSE;
                     }),
                     nullptr);

    plataforma::alEventoVentana([](plataforma::EventoVentana e) {
        bool cierre = e == plataforma::EventoVentana::cierrePedido;
        bool escape = e == plataforma::EventoVentana::escapePulsado;
        decir(cierre ? "evento cierre" : escape ? "evento escape" : "evento foco");
        std::string v;
        {
            std::lock_guard b(mutexVista);
            v = vista;
        }
        if (cierre || ((focoOculta || escape) && v != "primera")) plataforma::esconderVentana();
    });
    plataforma::alAvisoShell([](std::string linea) { decir("aviso " + linea); });
    plataforma::alOtraInstancia([](std::vector<std::string> args, std::string dir) {
        decir("otra_instancia " + json(args).dump() + " " + json(dir).dump());
        if (std::ranges::find(args, "--salir") != args.end()) {
            decir("saliendo");
            plataforma::pedirSalida(0);
            return;
        }
        ver(primeraVez ? "primera" : "ventanita", std::nullopt);
    });
    std::thread(leerEntrada).detach();
    int estado = plataforma::ejecutarShell();
    decir("fin " + std::to_string(estado));
    return estado;
}
