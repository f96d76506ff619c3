#pragma once
// What the page can ask of the program beyond the shared actions (lib/acciones.hpp), the views
// (lib/vistas.hpp) and the exit path (lib/salida.hpp). Each body runs on the main thread, one
// at a time.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace lumbaro {

struct App;

// The path of the service's web application a page may open: `ruta` when it starts with one
// "/" (or is exactly "/"), else "/".
std::string rutaPanel(const nlohmann::json& ruta);

// The autostart entry on or off; the cached flag then follows the facility's answer.
void ponerInicioConWindows(App& app, bool si);

// The snapshot as JSON text (its keys keep their fixed order).
std::string comandoFoto(App& app);
nlohmann::json comandoVista(App& app);
// Both fail with a message for the page when "app.json" could not be written; the choice still
// holds for this run.
std::expected<void, std::string> comandoEmpezar(App& app, bool iniciarConWindows);
std::expected<void, std::string> comandoListo(App& app);
void comandoAbrirAlta(App& app);
void comandoAbrirPanel(App& app, const nlohmann::json& ruta);
std::expected<void, std::string> comandoGuardarAjuste(App& app, std::string_view clave,
                                                      const nlohmann::json& valor);
void comandoIniciarConWindows(App& app, bool si);
nlohmann::json comandoMiniatura(App& app);

}  // namespace lumbaro
