#pragma once
// The notification-area icon facility: one icon with an id, a picture given as RGBA pixels, a
// tooltip and a context menu. Every call is safe from any thread.
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumbaro::plataforma {

struct Imagen {
    int ancho = 0;
    int alto = 0;
    std::vector<std::uint8_t> rgba;  // ancho * alto * 4 bytes, rows top to bottom
    bool operator==(const Imagen&) const = default;
};

// One picture at the sizes a tray may show it, each drawn for its size, smallest first.
struct Dibujo {
    std::vector<Imagen> tamanos;
    Dibujo() = default;
    Dibujo(Imagen una) : tamanos{std::move(una)} {}  // NOLINT: one size is a picture too
    explicit Dibujo(std::vector<Imagen> varias) : tamanos(std::move(varias)) {}
    bool operator==(const Dibujo&) const = default;
    // The size to show at `lado` pixels: that size, else the smallest larger one (scaled down
    // by whoever shows it), else the largest; null when there is none.
    const Imagen* paraLado(int lado) const {
        const Imagen* mejor = nullptr;
        for (const Imagen& i : tamanos) {
            if (!mejor) {
                mejor = &i;
                continue;
            }
            const bool cubre = i.ancho >= lado, mejorCubre = mejor->ancho >= lado;
            if (cubre != mejorCubre ? cubre
                                    : (cubre ? i.ancho < mejor->ancho : i.ancho > mejor->ancho))
                mejor = &i;
        }
        return mejor;
    }
};

struct EntradaMenu {
    std::string id;  // empty for a separator
    std::string texto;
    bool habilitada = true;
    bool separador = false;
    bool operator==(const EntradaMenu&) const = default;
};

// The icon's rectangle on screen, in physical pixels, and whether it was selected from the
// keyboard rather than clicked (where the host says so).
struct RectIcono {
    double x = 0, y = 0, ancho = 0, alto = 0;
    bool desdeTeclado = false;
};

struct ManejadoresBandeja {
    std::function<void(std::string id)> alElegir;          // a menu entry chosen
    std::function<void(RectIcono icono)> alClicIzquierdo;  // left button released on the icon
};

// Creates the icon; the menu opens on the context-menu click only. Fails when there is no
// place to show it (for example no session bus); where that place may come later (Explorer at
// logon on Windows) the icon is kept and shown once it does.
std::expected<void, std::string> crearIcono(std::string_view id, const Dibujo& imagen,
                                            std::string_view tooltip,
                                            const std::vector<EntradaMenu>& menu,
                                            ManejadoresBandeja manejadores);
bool existeIcono(std::string_view id);
// The square sizes, in pixels, this system's trays show a picture at: the sizes worth drawing.
std::vector<int> tamanosIcono();
// Failures of these are ignored by the callers; they report success for tests and logs.
bool ponerTooltip(std::string_view id, std::string_view texto);
bool ponerImagen(std::string_view id, const Dibujo& imagen);
bool ponerMenu(std::string_view id, const std::vector<EntradaMenu>& menu);
// Takes the icon away (the program's icon goes with the process; tests use this).
void quitarIcono(std::string_view id);

}  // namespace lumbaro::plataforma
