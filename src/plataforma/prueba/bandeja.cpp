// Fake tray: keeps each icon's picture, tooltip and menu so tests can read them back.
#include "plataforma/prueba/falso.hpp"

namespace lumbaro::plataforma {

using prueba::falso;
using prueba::registrar;

std::expected<void, std::string> crearIcono(std::string_view id, const Dibujo& imagen,
                                            std::string_view tooltip,
                                            const std::vector<EntradaMenu>& menu,
                                            ManejadoresBandeja manejadores) {
    registrar("crearIcono " + std::string(id) + " " + std::string(tooltip));
    std::lock_guard b(falso().mutex);
    if (!falso().bandejaPosible) return std::unexpected("no hay bandeja");
    falso().iconos[std::string(id)] = {imagen, std::string(tooltip), menu, std::move(manejadores)};
    return {};
}

// Unlike the operations that change an icon, this query registers nothing.
bool existeIcono(std::string_view id) {
    std::lock_guard b(falso().mutex);
    return falso().iconos.contains(id);
}

std::vector<int> tamanosIcono() {
    return {32};
}

bool ponerTooltip(std::string_view id, std::string_view texto) {
    registrar("ponerTooltip " + std::string(texto));
    std::lock_guard b(falso().mutex);
    auto it = falso().iconos.find(id);
    // The one flag tooltipFalla makes the tooltip, picture and menu setters all fail, leaving the
    // icon as it was; an unknown id gives the same false.
    if (it == falso().iconos.end() || falso().tooltipFalla) return false;
    it->second.tooltip = texto;
    return true;
}

bool ponerImagen(std::string_view id, const Dibujo& imagen) {
    registrar("ponerImagen");
    std::lock_guard b(falso().mutex);
    auto it = falso().iconos.find(id);
    if (it == falso().iconos.end() || falso().tooltipFalla) return false;
    it->second.imagen = imagen;
    return true;
}

bool ponerMenu(std::string_view id, const std::vector<EntradaMenu>& menu) {
    // Only the first entry's text goes into the record, and an empty menu adds none, since front()
    // needs at least one element.
    registrar("ponerMenu" + (menu.empty() ? std::string() : " " + menu.front().texto));
    std::lock_guard b(falso().mutex);
    auto it = falso().iconos.find(id);
    if (it == falso().iconos.end() || falso().tooltipFalla) return false;
    it->second.menu = menu;
    return true;
}

void quitarIcono(std::string_view id) {
    registrar("quitarIcono " + std::string(id));
    std::lock_guard b(falso().mutex);
    // An unknown id changes nothing, so removing an icon twice is harmless, though both calls are
    // registered.
    if (auto it = falso().iconos.find(id); it != falso().iconos.end()) falso().iconos.erase(it);
}

}  // namespace lumbaro::plataforma
