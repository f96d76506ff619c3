/*
 * Finds a newer release and fetches its installer. buscarActualizacion fills in the endpoint
 * address, requests it, has leerLanzamiento pick this platform's entry and yields the release only
 * when its version is greater. descargarYVerificar then takes that release, downloads to a
 * temporary name and gives the file its final name once the signature passes. Failures, exceptions
 * in those steps included, come back as text in std::expected.
 */
#include "actualizacion/actualizacion.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <fstream>
#include <system_error>

#include "actualizacion/firma.hpp"
#include "actualizacion/http.hpp"
#include "actualizacion/version.hpp"
#include "base/config.hpp"
#include "base/json.hpp"
#include "base/texto.hpp"
#include "clave_actualizacion.hpp"

namespace lumbaro::actualizacion {
namespace {

using Error = std::unexpected<std::string>;

constexpr std::string_view nombreInstalador = "instalador";
// A download carries this suffix until its signature has been checked, so "instalador" alone never
// names an unchecked download from this code.
constexpr std::string_view sufijoParcial = ".parcial";

// The search resumes after the inserted value, so a value that contains the marker is not expanded
// again. buscado must not be empty, since an empty text matches at every position and the loop
// would not end.
std::string reemplazarTodo(std::string texto, std::string_view buscado, std::string_view valor) {
    for (auto pos = texto.find(buscado); pos != std::string::npos;
         pos = texto.find(buscado, pos + valor.size()))
        texto.replace(pos, buscado.size(), valor);
    return texto;
}

// The encoded braces may come with either case of hexadecimal digits.
std::string reemplazarMarcador(std::string texto, std::string_view nombre, std::string_view valor) {
    // For "arch" the three passes replace "{{arch}}", "%7B%7Barch%7D%7D" and "%7b%7barch%7d%7d"; a
    // marker that mixes the two cases stays as it is.
    const std::string n(nombre);
    texto = reemplazarTodo(std::move(texto), "{{" + n + "}}", valor);
    texto = reemplazarTodo(std::move(texto), "%7B%7B" + n + "%7D%7D", valor);
    return reemplazarTodo(std::move(texto), "%7b%7b" + n + "%7d%7d", valor);
}

// A field that is absent or null gives an empty text; one of another type is an error, so a
// malformed record is not taken for one without notes or date.
std::expected<std::string, std::string> textoOpcional(const nlohmann::json& objeto,
                                                      const char* campo) {
    const auto it = objeto.find(campo);
    if (it == objeto.end() || it->is_null()) return std::string();
    if (!it->is_string()) return Error(std::string("el campo ") + campo + " no es un texto");
    return it->get<std::string>();
}

// Fills in url and firma only after both have proved to be non-empty texts, so a failure leaves l
// unchanged. donde only names the place in the message.
std::expected<void, std::string> leerInstalador(const nlohmann::json& objeto, Lanzamiento& l,
                                                std::string_view donde) {
    const auto url = objeto.find("url");
    const auto firma = objeto.find("signature");
    if (url == objeto.end() || !url->is_string() || url->get<std::string>().empty())
        return Error("falta url en " + std::string(donde));
    if (firma == objeto.end() || !firma->is_string() || firma->get<std::string>().empty())
        return Error("falta signature en " + std::string(donde));
    l.url = url->get<std::string>();
    l.firma = firma->get<std::string>();
    return {};
}

// Turns anything thrown inside f, such as a JSON or filesystem exception, into an error value. f
// must return a std::expected with a text error; the lambdas passed in spell out their return type
// because that is what Error converts to here.
template <typename F>
auto sinExcepciones(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const std::exception& e) {
        return Error(std::string("error inesperado: ") + e.what());
    } catch (...) {
        return Error(std::string("error inesperado"));
    }
}

}  // namespace

// The mode has to be one that argumentosInstalador knows, as it rejects others.
ConfigActualizacion configuracionPorDefecto() {
    return {
        .endpoint = std::string(config::origen) + std::string(config::rutaActualizacion),
        .clavePublica = LUMBARO_CLAVE_ACTUALIZACION_TEXTO,
        .modoInstalacion = "passive",
    };
}

// The values are fixed when compiling, so they describe the build and not the machine it runs on.
// Objective and architecture joined by "-" form the key looked up in a release record, such as
// "linux-x86_64". The installer type stays empty, which makes leerLanzamiento go straight to that
// key.
Programa programaActual() {
#if defined(_WIN32)
    std::string objetivo = "windows";
#elif defined(__APPLE__)
    std::string objetivo = "darwin";
#else
    std::string objetivo = "linux";
#endif
#if defined(__x86_64__) || defined(_M_X64)
    std::string arquitectura = "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    std::string arquitectura = "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
    std::string arquitectura = "i686";
#elif defined(__arm__)
    std::string arquitectura = "armv7";
#else
    std::string arquitectura = "desconocida";
#endif
    return {.objetivo = std::move(objetivo),
            .arquitectura = std::move(arquitectura),
            .tipoInstalador = {},
            .version = std::string(config::version)};
}

// "/{{target}}/{{arch}}" becomes "/linux/x86_64" for a 64-bit Linux build. When the installer type
// is unknown, a bundle_type marker is left in the address.
std::string armarDireccion(std::string_view endpoint, const Programa& programa) {
    std::string url(endpoint);
    url = reemplazarMarcador(std::move(url), "target", programa.objetivo);
    url = reemplazarMarcador(std::move(url), "arch", programa.arquitectura);
    url = reemplazarMarcador(std::move(url), "current_version", programa.version);
    if (!programa.tipoInstalador.empty())
        url = reemplazarMarcador(std::move(url), "bundle_type", programa.tipoInstalador);
    return url;
}

// Accepts two shapes of record: one with a "platforms" object holding an entry per platform, and
// one without it, where url and signature stand at the top level and are taken to fit this
// program.
std::expected<Lanzamiento, std::string> leerLanzamiento(std::string_view cuerpo,
                                                        const Programa& programa) {
    return sinExcepciones([&]() -> std::expected<Lanzamiento, std::string> {
        const auto leido = interpretarJson(cuerpo);
        if (!leido) return Error("la respuesta no es JSON");
        const auto& registro = *leido;
        if (!registro.is_object()) return Error("la respuesta no es un objeto JSON");

        Lanzamiento l;
        auto version = registro.find("version");
        // "name" is used only when "version" is absent; a version that is present but not a text
        // is an error.
        if (version == registro.end()) version = registro.find("name");
        if (version == registro.end() || !version->is_string())
            return Error("la respuesta no trae la versión");
        l.version = version->get<std::string>();
        // Only the check matters here: the text is kept, and buscarActualizacion parses it again
        // and dereferences the result without testing it.
        if (auto v = leerVersion(l.version); !v) return Error(v.error());
        auto notas = textoOpcional(registro, "notes");
        if (!notas) return Error(notas.error());
        l.notas = std::move(*notas);
        auto fecha = textoOpcional(registro, "pub_date");
        if (!fecha) return Error(fecha.error());
        l.fecha = std::move(*fecha);

        const auto plataformas = registro.find("platforms");
        if (plataformas == registro.end()) {
            if (auto r = leerInstalador(registro, l, "la respuesta"); !r) return Error(r.error());
            return l;
        }
        if (!plataformas->is_object()) return Error("platforms no es un objeto");
        const std::string base = programa.objetivo + "-" + programa.arquitectura;
        // end() stands for "not found yet". With type "deb" the key "linux-x86_64-deb" is tried
        // first and "linux-x86_64" second; without a type only the second is tried.
        auto entrada = plataformas->end();
        if (!programa.tipoInstalador.empty())
            entrada = plataformas->find(base + "-" + programa.tipoInstalador);
        if (entrada == plataformas->end()) entrada = plataformas->find(base);
        if (entrada == plataformas->end()) return Error("no hay instalador para " + base);
        if (!entrada->is_object()) return Error("la entrada " + entrada.key() + " no es un objeto");
        if (auto r = leerInstalador(*entrada, l, entrada.key()); !r) return Error(r.error());
        return l;
    });
}

std::expected<std::optional<Lanzamiento>, std::string> buscarActualizacion(
    const ConfigActualizacion& config, const Programa& programa, const Plazos& plazos) {
    return sinExcepciones([&]() -> std::expected<std::optional<Lanzamiento>, std::string> {
        // The program's own version is parsed before the request, so an unreadable one fails
        // without using the network.
        const auto actual = leerVersion(programa.version);
        if (!actual) return Error(actual.error());
        std::string cuerpo;
        const auto estado = pedir(armarDireccion(config.endpoint, programa), false, plazos.conexion,
                                  plazos.consulta, [&](std::string_view parte) {
                                      cuerpo.append(parte);
                                      return true;
                                  });
        if (!estado) return Error(estado.error());
        // This has to come before the range test: 204 lies within 200 to 299, and its empty body
        // would fail as JSON.
        if (*estado == 204) return std::nullopt;
        if (*estado < 200 || *estado > 299)
            return Error("el servicio respondió " + std::to_string(*estado));
        auto lanzamiento = leerLanzamiento(cuerpo, programa);
        if (!lanzamiento) return Error(lanzamiento.error());
        // leerLanzamiento has already checked the version.
        if (compararVersiones(*leerVersion(lanzamiento->version), *actual) <= 0)
            return std::nullopt;
        return std::move(*lanzamiento);
    });
}

std::expected<std::filesystem::path, std::string> descargarYVerificar(
    const ConfigActualizacion& config, const Lanzamiento& lanzamiento,
    const std::filesystem::path& carpeta, const Plazos& plazos) {
    return sinExcepciones([&]() -> std::expected<std::filesystem::path, std::string> {
        // Key and signature are checked before anything is downloaded.
        const auto clave = leerClavePublica(config.clavePublica);
        if (!clave) return Error(clave.error());
        const auto firma = leerFirma(lanzamiento.firma);
        if (!firma) return Error(firma.error());

        const auto destino = carpeta / nombreInstalador;
        auto parcial = destino;
        parcial += sufijoParcial;
        std::error_code ec;
        // Removes an installer left by an earlier run, so its path is not mistaken for the result
        // of this one if a later step fails.
        std::filesystem::remove(destino, ec);
        // Deletes the partial file and passes on the reason; an error from the deletion itself is
        // ignored so that it does not hide the first one.
        const auto descartar = [&](std::string motivo) {
            std::error_code ignorado;
            std::filesystem::remove(parcial, ignorado);
            return Error(std::move(motivo));
        };
        std::expected<long, std::string> estado;
        bool escrito = false;
        {
            // trunc discards what an interrupted download may have left under the same name.
            std::ofstream archivo(parcial, std::ios::binary | std::ios::trunc);
            if (!archivo) return Error("no se pudo crear " + textoRuta(parcial));
            estado =
                pedir(lanzamiento.url, true, plazos.conexion, plazos.descarga,
                      [&](std::string_view parte) {
                          archivo.write(parte.data(), static_cast<std::streamsize>(parte.size()));
                          // A failed write, as on a full disk, is reported to pedir as false.
                          return archivo.good();
                      });
            archivo.close();
            // Read after close, because buffered bytes may fail to reach the disk only then.
            escrito = !archivo.fail();
        }
        // Closed before anything is removed: Windows does not delete a file that is open.
        if (!estado) return descartar(estado.error());
        if (*estado < 200 || *estado > 299)
            return descartar("la descarga respondió " + std::to_string(*estado));
        if (!escrito) return descartar("no se pudo escribir " + textoRuta(parcial));
        // Checks the bytes as they lie on disk, in the same file that is renamed next.
        if (auto v = verificarArchivo(*clave, *firma, parcial); !v) return descartar(v.error());
        // Both names are in the same folder, so the file only changes its name.
        std::filesystem::rename(parcial, destino, ec);
        if (ec)
            return descartar("no se pudo renombrar " + textoRuta(parcial) + ": " + ec.message());
        return destino;
    });
}

// oculta matters only in "passive" mode. "basicUi" succeeds with an empty list, meaning no
// switches, which callers must tell apart from the error for an unknown mode.
std::expected<std::vector<std::string>, std::string> argumentosInstalador(std::string_view modo,
                                                                          bool oculta) {
    if (modo == "passive") {
        if (oculta) return std::vector<std::string>{"/P", "/OCULTA"};
        return std::vector<std::string>{"/P"};
    }
    if (modo == "quiet") return std::vector<std::string>{"/S"};
    if (modo == "basicUi") return std::vector<std::string>{};
    return Error("modo de instalación desconocido: " + std::string(modo));
}

}  // namespace lumbaro::actualizacion
