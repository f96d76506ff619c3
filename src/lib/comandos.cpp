#include "lib/comandos.hpp"

#include <iterator>
#include <optional>

#include "base/config.hpp"
#include "base/datos.hpp"
#include "base/texto.hpp"
#include "lib/acciones.hpp"
#include "lib/ajustes.hpp"
#include "lib/app.hpp"
#include "lib/enlace_alta.hpp"
#include "lib/foto.hpp"
#include "lib/migracion.hpp"
#include "lib/vistas.hpp"
#include "plataforma/aplicacion.hpp"
#include "plataforma/archivos.hpp"
#include "plataforma/autoinicio.hpp"
#include "plataforma/sistema.hpp"

namespace lumbaro {

namespace {

// The loop's last snapshot, at most about a second old; one built now before the first tick.
// Enough for the commands that only read the worker's state (`abrir_alta`, `miniatura`): the
// page asked because of what that snapshot showed. Commands that change something build a
// fresh one through `publicarFoto`, so the page sees their own change at once.
Foto fotoActual(App& app) {
    if (auto foto = ultimaFoto(app)) return std::move(*foto);
    return construirFoto(app);
}

// "app.json" keeps the first run's progress. A failed write (a full disk) is logged and its
// message returned for the page: the choice holds for this run, but the next start would not
// know it.
std::expected<void, std::string> guardarEnApp(App& app, const char* miembro) {
    auto r = actualizarJson(app.dirDatos / "app.json", {{miembro, ahoraUtc()}});
    if (r) return {};
    anotar(app.dirDatos, "no pude guardar " + std::string(miembro) + " en app.json: " + r.error());
    return std::unexpected("No pude guardar tu elección (" + r.error() +
                           "): vale hasta que cierres Lumbaro.");
}

// A thumbnail is small; anything larger is not one.
constexpr std::size_t tamanoMaximoMiniatura = std::size_t{4} << 20;

// The part of `ruta` below `dir`, component by component (both absolute and normal); nothing
// when `ruta` is not strictly inside.
std::optional<fs::path> parteBajo(const fs::path& ruta, const fs::path& dir) {
    if (!ruta.is_absolute()) return std::nullopt;
    auto r = ruta.begin();
    for (auto d = dir.begin(); d != dir.end(); ++d, ++r) {
        if (d->empty() && std::next(d) == dir.end()) break;  // a trailing separator
        if (r == ruta.end() || *r != *d) return std::nullopt;
    }
    fs::path parte;
    for (; r != ruta.end(); ++r) parte /= *r;
    if (parte.empty()) return std::nullopt;
    return parte;
}

}  // namespace

std::string rutaPanel(const nlohmann::json& ruta) {
    if (!ruta.is_string()) return "/";
    const auto& r = ruta.get_ref<const std::string&>();
    if (r == "/" || (r.starts_with("/") && !r.starts_with("//"))) return r;
    return "/";
}

void ponerInicioConWindows(App& app, bool si) {
    if (auto r = plataforma::ponerAutoinicio(si); !r)
        anotar(app.dirDatos, std::string(plataforma::iniciarConElSistema()) + ": " + r.error());
    auto activo = plataforma::autoinicioActivo();
    app.iniciarConWindows.poner(activo ? *activo : si);
}

std::string comandoFoto(App& app) {
    return serializarFoto(construirFoto(app));
}

nlohmann::json comandoVista(App& app) {
    return std::string(nombreVista(app.vista.leer()));
}

std::expected<void, std::string> comandoEmpezar(App& app, bool iniciarConWindows) {
    ponerInicioConWindows(app, iniciarConWindows);
    auto guardado = guardarEnApp(app, "empezado");
    anotar(app.dirDatos, "empezar");
    app.trabajador.habilitar();
    return guardado;
}

std::expected<void, std::string> comandoListo(App& app) {
    bool eraPrimeraVez = app.primeraVez.cambiar(false);
    auto guardado = guardarEnApp(app, "listo");
    // The window stays up with the message when the choice could not be kept.
    if (guardado) ocultarVentana(app);
    if (eraPrimeraVez) promoverIcono(app.dirDatos);
    return guardado;
}

void comandoAbrirAlta(App& app) {
    if (auto url = fotoActual(app).estado.url) {
        if (enlaceAltaPermitido(*url))
            abrirEnNavegador(app, *url);
        else
            anotar(app.dirDatos, "no abro el link del alta: " + jsonCompacto(*url));
        return;
    }
    app.trabajador.habilitar();
}

void comandoAbrirPanel(App& app, const nlohmann::json& ruta) {
    abrirEnNavegador(app, std::string(config::origen) + rutaPanel(ruta));
}

std::expected<void, std::string> comandoGuardarAjuste(App& app, std::string_view clave,
                                                      const nlohmann::json& valor) {
    if (auto r = guardarAjuste(app.dirDatos, clave, valor); !r) return r;
    publicarFoto(app);
    return {};
}

void comandoIniciarConWindows(App& app, bool si) {
    ponerInicioConWindows(app, si);
    publicarFoto(app);
}

nlohmann::json comandoMiniatura(App& app) {
    auto miniatura = fotoActual(app).estado.miniatura;
    if (!miniatura) return nullptr;

    // Only a path under trabajo/ as written; nothing on the way is resolved here, and the read
    // below follows no link, so what was checked is what is read.
    const fs::path ruta = rutaDeTexto(*miniatura).lexically_normal();
    auto relativa = parteBajo(ruta, (app.dirDatos / "trabajo").lexically_normal());
    if (!relativa) {
        // The worker may name the data directory by its resolved path.
        std::error_code ec;
        fs::path datos = fs::canonical(app.dirDatos, ec);
        if (!ec) relativa = parteBajo(ruta, datos / "trabajo");
    }
    if (!relativa) return nullptr;
    auto bytes = plataforma::leerDentro(app.dirDatos / "trabajo", *relativa, tamanoMaximoMiniatura);
    if (!bytes) return nullptr;
    return "data:image/jpeg;base64," + base64(*bytes);
}

}  // namespace lumbaro
