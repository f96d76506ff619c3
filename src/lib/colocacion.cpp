// Where a view opens, as a pure function of the view, the anchor and the monitors; and the
// window steps of showing a view.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>
#include "lib/vistas.hpp"

#include "plataforma/aplicacion.hpp"

namespace lumbaro {

namespace {

// Scaled by the monitor's factor before use, so at 1.5 it becomes 18 physical pixels.
constexpr int margen = 12;  // logical pixels between the window and the work area's edges

struct Tamano {
    int ancho, alto;
};

// Logical size, before any monitor scale. Vista::primera leaves the switch by break, so the final
// return also covers a value outside the enumeration.
Tamano tamanoDe(Vista vista) {
    switch (vista) {
        case Vista::ventanita:
            return {384, 400};
        case Vista::ajustes:
            return {480, 700};
        case Vista::primera:
            break;
    }
    return {600, 460};
}

// To a signed 32-bit integer with saturation; not-a-number gives 0 (truncates).
std::int32_t saturar(double v) {
    // Must come first: both comparisons below are false for not-a-number, and casting it to an
    // integer is undefined behaviour.
    if (std::isnan(v)) return 0;
    if (v <= double(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (v >= double(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

// Nearest integer, halves away from zero, then saturated.
std::int32_t redondear(double v) {
    return saturar(std::round(v));
}

// Brings the 64-bit sums of colocarVista back into the range a window position can hold, clamping
// instead of wrapping.
std::int32_t saturar64(std::int64_t v) {
    if (v < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    if (v > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

// Half-open on both axes, so a point on the shared edge of two monitors belongs to one only: with
// widths of 1920 from x = 0, x = 1920 falls on the second. Adding in double avoids integer
// overflow.
bool contiene(const plataforma::Rect& r, Ancla a) {
    return a.x >= r.x && a.x < double(r.x) + r.ancho && a.y >= r.y && a.y < double(r.y) + r.alto;
}

// Order of preference: the monitor under the anchor, the primary one, the first listed. Null comes
// back only for an empty list, and the pointer is into the caller's span, so it must not outlive
// it.
const plataforma::Monitor* elegirMonitor(std::optional<Ancla> ancla,
                                         std::span<const plataforma::Monitor> monitores) {
    if (ancla)
        for (const auto& m : monitores)
            if (contiene(m.area, *ancla)) return &m;
    for (const auto& m : monitores)
        if (m.principal) return &m;
    return monitores.empty() ? nullptr : &monitores.front();
}

}  // namespace

std::string_view nombreVista(Vista vista) {
    switch (vista) {
        case Vista::ventanita:
            return "ventanita";
        case Vista::ajustes:
            return "ajustes";
        case Vista::primera:
            break;
    }
    return "primera";
}

std::optional<Vista> vistaLlamada(std::string_view nombre) {
    for (Vista v : {Vista::primera, Vista::ventanita, Vista::ajustes})
        if (nombreVista(v) == nombre) return v;
    return std::nullopt;
}

Colocacion colocarVista(Vista vista, std::optional<Ancla> ancla,
                        std::span<const plataforma::Monitor> monitores) {
    auto [ancho, alto] = tamanoDe(vista);
    Colocacion c{.ancho = ancho, .alto = alto, .centrar = false, .posicion = std::nullopt};
    if (vista == Vista::primera) {
        c.centrar = true;
        return c;
    }
    const plataforma::Monitor* m = elegirMonitor(ancla, monitores);
    if (!m) return c;
    double s = m->escala;
    std::int64_t W = redondear(ancho * s), H = redondear(alto * s), M = redondear(margen * s);
    const auto& t = m->areaTrabajo;
    std::int64_t x0 = t.x, y0 = t.y, w = t.ancho, h = t.alto;
    // Along one axis: centred on the anchor, kept `M` inside the work area; a work area smaller
    // than the window keeps its first bound.
    auto junto = [M](std::int64_t centro, std::int64_t desde, std::int64_t largo,
                     std::int64_t tamano) {
        std::int64_t minimo = desde + M, maximo = desde + largo - tamano - M;
        return maximo < minimo ? minimo : std::clamp(centro - tamano / 2, minimo, maximo);
    };
    std::int64_t x = std::max(x0 + M, x0 + w - W - M);  // no anchor: bottom-right
    std::int64_t y = y0 + h - H - M;
    if (!ancla) {
        // With no icon to go by, the corner where the tray usually is: the right end of a panel
        // across the top, or the bottom end of one down the left side; else bottom-right.
        const auto& a = m->area;
        const std::int64_t arriba = y0 - a.y, abajo = std::int64_t(a.y) + a.alto - (y0 + h);
        const std::int64_t izquierda = x0 - a.x, derecha = std::int64_t(a.x) + a.ancho - (x0 + w);
        if (arriba > abajo && arriba > 0)
            y = y0 + M;
        else if (arriba <= 0 && abajo <= 0 && izquierda > derecha)
            x = x0 + M;
        c.posicion = std::pair{saturar64(x), saturar64(y)};
        return c;
    }
    const std::int64_t ax = saturar(ancla->x), ay = saturar(ancla->y);
    // The panel that holds the icon is the side of the work area the anchor lies beyond; an
    // anchor inside it (a panel that hides itself) goes by the nearer of the top and bottom
    // edges; one off this monitor, by the bottom.
    enum { abajo, arriba, izquierda, derecha } lado = abajo;
    if (contiene(m->area, *ancla)) {
        if (ay < y0)
            lado = arriba;
        else if (ay >= y0 + h)
            lado = abajo;
        else if (ax < x0)
            lado = izquierda;
        else if (ax >= x0 + w)
            lado = derecha;
        else if (ay - m->area.y < std::int64_t(m->area.y) + m->area.alto - ay)
            lado = arriba;
    }
    switch (lado) {
        case abajo:
        case arriba:
            x = junto(ax, x0, w, W);
            y = lado == abajo ? y0 + h - H - M : y0 + M;
            break;
        case izquierda:
        case derecha:
            x = lado == derecha ? std::max(x0 + M, x0 + w - W - M) : x0 + M;
            y = junto(ay, y0, h, H);
            break;
    }
    c.posicion = std::pair{saturar64(x), saturar64(y)};
    return c;
}

void presentarVista(Vista vista, std::optional<Ancla> ancla, Apertura apertura) {
    auto [ancho, alto] = tamanoDe(vista);
    plataforma::ponerTamanoVentana(ancho, alto);
    if (vista == Vista::primera) {
        plataforma::centrarVentana();
    } else {
        auto lista = plataforma::monitores();
        auto c = colocarVista(vista, ancla, lista);
        if (c.posicion) plataforma::moverVentana(c.posicion->first, c.posicion->second);
    }
    plataforma::emitir("vista",
                       nlohmann::json(std::string(nombreVista(vista)))
                           .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    if (apertura == Apertura::teclado) plataforma::emitir("teclado", "true");
    plataforma::mostrarVentana();
    plataforma::desminimizarVentana();
    plataforma::enfocarVentana();
}

}  // namespace lumbaro
