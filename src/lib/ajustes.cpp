#include "lib/ajustes.hpp"

namespace lumbaro {

namespace {

// Where a name that is a symbolic link (a dotfiles setup) finally leads; the name itself when it
// is none. A dangling link leads to the file it would name.
fs::path destinoFinal(const fs::path& ruta) {
    fs::path actual = ruta;
    for (int saltos = 0; saltos < 16; ++saltos) {
        std::error_code ec;
        if (!fs::is_symlink(actual, ec)) break;
        fs::path siguiente = fs::read_symlink(actual, ec);
        if (ec) break;
        actual = siguiente.is_absolute() ? siguiente : actual.parent_path() / siguiente;
    }
    return actual.lexically_normal();
}

// "config.json" -> "config.ilegible-20261215T183302Z.json" (another number after it when that
// name is taken), in the same folder.
fs::path nombreIlegible(const fs::path& ruta) {
    std::string hora;
    for (char c : ahoraUtc())
        if (c != '-' && c != ':') hora += c;
    for (int n = 1;; ++n) {
        std::string nombre = ruta.stem().string() + ".ilegible-" + hora;
        if (n > 1) nombre += "-" + std::to_string(n);
        fs::path aparte = ruta.parent_path() / (nombre + ruta.extension().string());
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(aparte, ec)) || n > 100) return aparte;
    }
}

}  // namespace

json leerJsonEnlazado(const fs::path& ruta) {
    return leerJson(destinoFinal(ruta));
}

json leerJsonEnlazado(const fs::path& ruta, JsonLeido& ultimo) {
    return leerJsonSiCambio(destinoFinal(ruta), ultimo);
}

std::expected<void, std::string> actualizarJson(const fs::path& ruta, const Miembros& miembros) {
    // Written through a link to its target, beside the target, so the link stays.
    const fs::path destino = destinoFinal(ruta);
    json objeto = leerJson(destino);
    if (!objeto.is_object()) {
        // What cannot be read as an object (a trailing comma, a stray edit) is the user's
        // settings all the same: kept aside under a name that says so, never overwritten.
        std::error_code ec;
        if (fs::is_regular_file(destino, ec) && fs::file_size(destino, ec) > 0 && !ec) {
            fs::path aparte = nombreIlegible(destino);
            fs::rename(destino, aparte, ec);
            if (ec) return std::unexpected(ec.message());
            anotar(ruta.parent_path(),
                   ruta.filename().string() + " no se podía leer: quedó como " + aparte.string());
        }
        objeto = json::object();
    }
    for (const auto& [clave, valor] : miembros) objeto[clave] = valor;
    if (auto r = escribirAtomico(destino, jsonLegible(objeto)); !r)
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
