/*
 * Runs a page command described by a table row: finds it by name, parses the argument text, checks
 * it against the row's declarations, then calls the body and serializes its result. Every check
 * comes before the body, so a refused call has had no effect. Failures come back as messages for
 * the caller, including exceptions derived from std::exception.
 */
#include "lib/comandos_tabla.hpp"

#include <algorithm>
#include <memory>

#include "base/datos.hpp"

namespace lumbaro {

namespace {

using json = nlohmann::json;

bool esDelTipo(const json& valor, TipoJson tipo) {
    switch (tipo) {
        case TipoJson::texto:
            return valor.is_string();
        case TipoJson::booleano:
            return valor.is_boolean();
        // Accepts integers and fractions alike.
        case TipoJson::numero:
            return valor.is_number();
        case TipoJson::objeto:
            return valor.is_object();
        case TipoJson::lista:
            return valor.is_array();
        case TipoJson::cualquiera:
            return true;
    }
    return false;
}

// Worded with its article to fit after "debe ser" in the type error.
const char* nombreDelTipo(TipoJson tipo) {
    switch (tipo) {
        case TipoJson::texto:
            return "un texto";
        case TipoJson::booleano:
            return "un booleano";
        case TipoJson::numero:
            return "un número";
        case TipoJson::objeto:
            return "un objeto";
        case TipoJson::lista:
            return "una lista";
        case TipoJson::cualquiera:
            return "un valor JSON";
    }
    return "";
}

std::string compacto(const json& valor) {
    // Texts from files may hold invalid UTF-8: replaced rather than failing the command.
    return valor.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

std::expected<std::string, std::string> despachar(const TablaComandos& tabla,
                                                  std::string_view nombre,
                                                  std::string_view argumentosJson) {
    // Linear search; if a name were repeated, the first row would win.
    auto comando = std::ranges::find(tabla, nombre, &Comando::nombre);
    if (comando == tabla.end())
        return std::unexpected("comando desconocido: " + std::string(nombre));
    const std::string& c = comando->nombre;

    json argumentos = json::object();
    if (!argumentosJson.empty()) {
        auto leidos = interpretarJson(argumentosJson);
        if (!leidos)
            return std::unexpected("los argumentos del comando " + c + " no son JSON válido");
        // Empty text, "null" and "{}" all mean a call without arguments; a list or a bare value is
        // refused below.
        argumentos = leidos->is_null() ? json::object() : std::move(*leidos);
    }
    if (!argumentos.is_object())
        return std::unexpected("los argumentos del comando " + c + " no son un objeto JSON");

    // Only declared arguments are checked. Undeclared ones are not refused and reach the body as
    // they came.
    for (const auto& a : comando->argumentos) {
        auto it = argumentos.find(a.nombre);
        bool falta = it == argumentos.end();
        // An optional argument may be absent or null, and a null one stays in the object for the
        // body to handle. A required one of type cualquiera may also be null, as in {"clave": "x",
        // "valor": null}, but must be present.
        if (a.opcional && (falta || it->is_null())) continue;
        if (falta) return std::unexpected("falta el argumento " + a.nombre + " del comando " + c);
        if (!esDelTipo(*it, a.tipo))
            return std::unexpected("el argumento " + a.nombre + " del comando " + c + " debe ser " +
                                   nombreDelTipo(a.tipo));
    }

    try {
        auto resultado = comando->cuerpo(argumentos);
        if (!resultado) return std::unexpected(resultado.error());
        // Raw text is already JSON; passing it through compacto would wrap it in quotes as a
        // string.
        if (auto* crudo = std::get_if<JsonCrudo>(&*resultado)) return crudo->texto;
        return compacto(std::get<nlohmann::json>(*resultado));
    } catch (const std::exception& e) {
        // The shell calls this from C callbacks: nothing may escape.
        return std::unexpected("el comando " + c + " falló: " + e.what());
    }
}

plataforma::ManejadorComando manejadorDe(TablaComandos tabla) {
    // The table moves into shared constant storage, so copies of the handler use one table and it
    // lives as long as the last of them.
    auto t = std::make_shared<const TablaComandos>(std::move(tabla));
    return [t](std::string_view nombre, std::string_view argumentos) {
        return despachar(*t, nombre, argumentos);
    };
}

}  // namespace lumbaro
