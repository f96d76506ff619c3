#pragma once
// What the page can ask of the program. Each body runs on the main thread, one at a time.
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

// Pushes a fresh snapshot to the page.
void emitirFoto(App& app);

// The snapshot as JSON text (its keys keep their fixed order).
std::string comandoFoto(App& app);
nlohmann::json comandoVista(App& app);
void comandoVer(App& app, std::string_view vista);
void comandoOcultarVentana(App& app);
void comandoMinimizar(App& app);
void comandoEmpezar(App& app, bool iniciarConWindows);
void comandoListo(App& app);
void comandoAbrirAlta(App& app);
void comandoAbrirPanel(App& app, const nlohmann::json& ruta);
void comandoConectar(App& app);
void comandoPausar(App& app, bool si);
std::expected<void, std::string> comandoGuardarAjuste(App& app, std::string_view clave,
                                                      const nlohmann::json& valor);
void comandoIniciarConWindows(App& app, bool si);
void comandoVolverAMedir(App& app);
void comandoDesconectar(App& app);
nlohmann::json comandoMiniatura(App& app);
void comandoSalir(App& app);

}  // namespace lumbaro
