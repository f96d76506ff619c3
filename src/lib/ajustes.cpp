#include "lib/ajustes.hpp"

namespace lumbaro {

std::expected<void, std::string> actualizarJson(const fs::path& ruta, const Miembros& miembros) {
    json objeto = leerJson(ruta);
    if (!objeto.is_object()) objeto = json::object();
    for (const auto& [clave, valor] : miembros) objeto[clave] = valor;
    if (auto r = escribirAtomico(ruta, jsonLegible(objeto)); !r)
        return std::unexpected(r.error().message());
    return {};
}

std::expected<Miembros, std::string> validarAjuste(std::string_view clave, const json& valor) {
    if (clave == "calidad" && valor.is_string() &&
        (valor.get_ref<const std::string&>() == "alta" ||
         valor.get_ref<const std::string&>() == "media"))
        return Miembros{{"calidad", valor}, {"calidadElegida", true}};
    if ((clave == "soloConCargador" || clave == "pararConPantallaCompleta") && valor.is_boolean())
        return Miembros{{std::string(clave), valor}};
    return std::unexpected("ajuste desconocido: " + std::string(clave));
}

std::expected<void, std::string> guardarAjuste(const fs::path& dirDatos, std::string_view clave,
                                               const json& valor) {
    auto miembros = validarAjuste(clave, valor);
    if (!miembros) return std::unexpected(miembros.error());
    if (auto r = actualizarJson(dirDatos / "config.json", *miembros); !r) return r;
    anotar(dirDatos, "ajuste " + std::string(clave) + " = " + jsonCompacto(valor));
    return {};
}

EstadoApp leerEstadoApp(const fs::path& dirDatos) {
    json app = leerJson(dirDatos / "app.json");
    if (!app.is_object()) return {};
    auto presente = [&](const char* clave) { return app.contains(clave) && !app[clave].is_null(); };
    return {.primeraVez = !presente("listo"), .habilitado = presente("empezado")};
}

}  // namespace lumbaro
