#include "lib/ajustes.hpp"

#include "base/texto.hpp"
#include "plataforma/archivos.hpp"
#include "plataforma/sistema.hpp"

namespace lumbaro {

namespace {

constexpr int saltosMaximos = 16;

}  // namespace

std::expected<fs::path, std::string> destinoEnlazado(const fs::path& ruta) {
    fs::path actual = ruta;
    for (int saltos = 0;; ++saltos) {
        std::error_code ec;
        auto estado = fs::symlink_status(actual, ec);
        // Nothing at the name is no error: it is written anew there.
        if (ec && estado.type() != fs::file_type::not_found)
            return std::unexpected(textoRuta(actual) + ": " + ec.message());
        if (!fs::is_symlink(estado)) break;
        if (saltos == saltosMaximos)
            return std::unexpected(
                textoRuta(ruta) + ": " +
                std::make_error_code(std::errc::too_many_symbolic_link_levels).message());
        fs::path siguiente = fs::read_symlink(actual, ec);
        if (ec) return std::unexpected(textoRuta(actual) + ": " + ec.message());
        // A relative target counts from the folder the link really is in: the name it was
        // reached by may itself run through a link (a data folder moved elsewhere), and ".." from
        // there is another folder.
        if (siguiente.is_relative()) {
            fs::path carpeta = actual.parent_path();
            carpeta = fs::canonical(carpeta.empty() ? fs::path(".") : carpeta, ec);
            if (ec) return std::unexpected(textoRuta(actual) + ": " + ec.message());
            siguiente = carpeta / siguiente;
        }
        actual = siguiente;
    }
    // Its real folder, so the temporary sibling and the rename land beside the file itself.
    std::error_code ec;
    fs::path carpeta = actual.parent_path();
    carpeta = fs::canonical(carpeta.empty() ? fs::path(".") : carpeta, ec);
    if (ec) return std::unexpected(textoRuta(actual) + ": " + ec.message());
    return carpeta / actual.filename();
}

namespace {

// "config.json" -> "config.ilegible-20261215T183302Z.json" (another number after it when that
// name is taken), in the same folder.
fs::path nombreIlegible(const fs::path& ruta) {
    std::string hora;
    for (char c : ahoraUtc())
        if (c != '-' && c != ':') hora += c;
    for (int n = 1;; ++n) {
        std::string nombre = ruta.stem().string() + ".ilegible-" + hora;
        if (n > 1) nombre.append("-").append(std::to_string(n));
        fs::path aparte = ruta.parent_path() / (nombre + ruta.extension().string());
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(aparte, ec)) || n > 100) return aparte;
    }
}

}  // namespace

json leerJsonEnlazado(const fs::path& ruta) {
    auto destino = destinoEnlazado(ruta);
    if (!destino) return nullptr;
    return leerJson(*destino);
}

json leerJsonEnlazado(const fs::path& ruta, JsonLeido& ultimo) {
    // The name still leads to the very file read last time, unchanged, whether it is that file
    // (as it nearly always is) or a link to it: nothing to resolve, nothing to parse. A link
    // retargeted or removed, or its target rewritten or replaced, leads elsewhere or to a new
    // version.
    if (ultimo.identidad && plataforma::identidadDestino(ruta) == ultimo.identidad)
        return ultimo.valor;
    auto destino = destinoEnlazado(ruta);
    if (!destino) return nullptr;
    return leerJsonSiCambio(*destino, ultimo);
}

std::expected<std::string, std::error_code> leerParaReescribir(const fs::path& ruta) {
    return plataforma::leerParaReemplazar(ruta, tamanoMaximoJson);
}

std::expected<void, std::string> actualizarJson(const fs::path& ruta, const Miembros& miembros,
                                                const LeerArchivo& leer) {
    // Written through a link to its target, beside the target, so the link stays.
    const auto destino = destinoEnlazado(ruta);
    if (!destino) return std::unexpected(destino.error());
    json objeto = json::object();
    auto bytes = leer(*destino);
    // Missing: written anew. Its bytes, when they are no JSON object (a trailing comma, a stray
    // edit, a file too large to be ours): the user's settings all the same, kept aside under a
    // name that says so, never overwritten. Anything else may pass (an I/O error, too many open
    // files): the command fails and nothing is touched.
    bool aparte = false;
    if (bytes) {
        auto leido = interpretarJson(*bytes);
        if (leido && leido->is_object())
            objeto = std::move(*leido);
        else
            aparte = !bytes->empty();
    } else if (bytes.error() == std::errc::file_too_large) {
        aparte = true;
    } else if (bytes.error() != std::errc::no_such_file_or_directory) {
        return std::unexpected("no pude leer " + textoRuta(*destino) + ": " +
                               bytes.error().message());
    }
    if (aparte) {
        std::error_code ec;
        fs::path nombre = nombreIlegible(*destino);
        fs::rename(*destino, nombre, ec);
        if (ec) return std::unexpected(ec.message());
        anotar(ruta.parent_path(),
               ruta.filename().string() + " no se podía leer: quedó como " + nombre.string());
    }
    for (const auto& [clave, valor] : miembros) objeto[clave] = valor;
    if (auto r = escribirAtomico(*destino, jsonLegible(objeto)); !r)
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
                                               const json& valor, const LeerArchivo& leer) {
    auto miembros = validarAjuste(clave, valor);
    if (!miembros) return std::unexpected(miembros.error());
    if (auto r = actualizarJson(dirDatos / "config.json", *miembros, leer); !r) return r;
    anotar(dirDatos, "ajuste " + std::string(clave) + " = " + jsonCompacto(valor));
    return {};
}

EstadoApp leerEstadoApp(const fs::path& dirDatos) {
    // Through a link as its writes go, so a linked "app.json" is not a first run every time.
    json app = leerJsonEnlazado(dirDatos / "app.json");
    if (!app.is_object()) return {};
    auto presente = [&](const char* clave) { return app.contains(clave) && !app[clave].is_null(); };
    return {.primeraVez = !presente("listo"), .habilitado = presente("empezado")};
}

}  // namespace lumbaro
