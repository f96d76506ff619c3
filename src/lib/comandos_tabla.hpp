#pragma once
// The page's commands as a table: each name with its declared arguments and a body. The
// arguments are checked against the declaration before the body runs.
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "plataforma/aplicacion.hpp"

namespace lumbaro {

enum class TipoJson { texto, booleano, numero, objeto, lista, cualquiera };

struct Argumento {
    std::string nombre;
    TipoJson tipo = TipoJson::cualquiera;
    // May be absent or null; `cualquiera` alone already accepts null, but must be present.
    bool opcional = false;
};

// A result already written as JSON text, passed on as it is (the snapshot keeps its keys in a
// fixed order, which a JSON object value would sort).
struct JsonCrudo {
    std::string texto;
};
using ResultadoComando = std::expected<std::variant<nlohmann::json, JsonCrudo>, std::string>;

struct Comando {
    std::string nombre;
    std::vector<Argumento> argumentos;
    // Receives the whole arguments object (members not declared are passed along untouched).
    std::function<ResultadoComando(const nlohmann::json& argumentos)> cuerpo;
};

using TablaComandos = std::vector<Comando>;

// Looks the command up, checks its arguments (a JSON object text; empty counts as {}) and runs
// it. The result as compact JSON, or the message the page's promise rejects with: the body's,
// or one naming the command and the argument that is missing or of the wrong type.
std::expected<std::string, std::string> despachar(const TablaComandos& tabla,
                                                  std::string_view nombre,
                                                  std::string_view argumentosJson);

// The table as the shell's command handler.
plataforma::ManejadorComando manejadorDe(TablaComandos tabla);

}  // namespace lumbaro
