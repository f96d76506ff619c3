#pragma once
// Operations on the window "principal". Safe from any thread: they are carried out on the main
// thread, and the queries wait for its answer. Failures are ignored.
#include <functional>

#include <vector>
#include "plataforma/bandeja.hpp"

namespace lumbaro::plataforma {

struct Rect {
    int x = 0, y = 0, ancho = 0, alto = 0;
    bool operator==(const Rect&) const = default;
};

// Geometry in physical pixels.
struct Monitor {
    Rect area;
    Rect areaTrabajo;  // the part not covered by panels; the whole area when unknown
    double escala = 1;
    bool principal = false;
};

// escapePulsado: Escape pressed while the page has not drawn yet and cannot take it itself.
enum class EventoVentana { cierrePedido, focoPerdido, escapePulsado };

bool existeVentana();
void ponerTamanoVentana(int anchoLogico, int altoLogico);
void centrarVentana();
void moverVentana(int xFisico, int yFisico);
void mostrarVentana();
void desminimizarVentana();
void enfocarVentana();
void esconderVentana();
void minimizarVentana();
bool ventanaVisible();
std::vector<Monitor> monitores();
// The window's icon in the taskbar and switcher: the installed theme icon of the program when
// there is one, else this picture.
void ponerIconoVentana(const Imagen& imagen);
// The handler runs on the main thread; a close request is always refused (the window only hides).
void alEventoVentana(std::function<void(EventoVentana)> manejador);

}  // namespace lumbaro::plataforma
