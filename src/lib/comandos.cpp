#include "lib/comandos.hpp"

#include <thread>

#include "base/config.hpp"
#include "base/datos.hpp"
#include "base/texto.hpp"
#include "lib/ajustes.hpp"
#include "lib/app.hpp"
#include "lib/foto.hpp"
#include "lib/migracion.hpp"
#include "lib/salida.hpp"
#include "lib/vistas.hpp"
#include "plataforma/aplicacion.hpp"
#include "plataforma/autoinicio.hpp"

namespace lumbaro {

namespace {

void borrar(const fs::path& ruta) {
    std::error_code ec;
    fs::remove(ruta, ec);
}

// Whether `ruta` lies inside `dir`, component by component (both canonical).
bool estaDentro(const fs::path& ruta, const fs::path& dir) {
    auto r = ruta.begin();
    for (auto d = dir.begin(); d != dir.end(); ++d, ++r)
        if (r == ruta.end() || *r != *d) return false;
    return r != ruta.end();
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
        anotar(app.dirDatos, "iniciar con Windows: " + r.error());
    auto activo = plataforma::autoinicioActivo();
    app.iniciarConWindows.poner(activo ? *activo : si);
}

void emitirFoto(App& app) {
    plataforma::emitir("foto", serializarFoto(construirFoto(app)));
}

std::string comandoFoto(App& app) {
    return serializarFoto(construirFoto(app));
}

nlohmann::json comandoVista(App& app) {
    return app.vista.leer();
}

void comandoVer(App& app, std::string_view vista) {
    mostrarVista(app, vista);
}

void comandoOcultarVentana(App& app) {
    ocultarVentana(app);
}

void comandoMinimizar(App& app) {
    minimizar(app);
}

void comandoEmpezar(App& app, bool iniciarConWindows) {
    ponerInicioConWindows(app, iniciarConWindows);
    (void)actualizarJson(app.dirDatos / "app.json", {{"empezado", ahoraUtc()}});
    anotar(app.dirDatos, "empezar");
    app.trabajador.habilitar();
}

void comandoListo(App& app) {
    bool eraPrimeraVez = app.primeraVez.cambiar(false);
    (void)actualizarJson(app.dirDatos / "app.json", {{"listo", ahoraUtc()}});
    ocultarVentana(app);
    if (eraPrimeraVez) promoverIcono(app.dirDatos);
}

void comandoAbrirAlta(App& app) {
    Foto foto = construirFoto(app);
    if (foto.estado.is_object()) {
        auto url = foto.estado.find("url");
        if (url != foto.estado.end() && url->is_string()) {
            abrirEnNavegador(app, url->get_ref<const std::string&>());
            return;
        }
    }
    app.trabajador.habilitar();
}

void comandoAbrirPanel(App& app, const nlohmann::json& ruta) {
    abrirEnNavegador(app, std::string(config::origen) + rutaPanel(ruta));
}

void comandoConectar(App& app) {
    app.ultimoLinkAlta.poner(std::nullopt);
    app.trabajador.habilitar();
}

void comandoPausar(App& app, bool si) {
    anotar(app.dirDatos, si ? "pausar" : "reanudar");
    app.trabajador.pausar(si);
    app.estadoBandeja.poner(std::nullopt);
    emitirFoto(app);
}

std::expected<void, std::string> comandoGuardarAjuste(App& app, std::string_view clave,
                                                      const nlohmann::json& valor) {
    if (auto r = guardarAjuste(app.dirDatos, clave, valor); !r) return r;
    emitirFoto(app);
    return {};
}

void comandoIniciarConWindows(App& app, bool si) {
    ponerInicioConWindows(app, si);
    emitirFoto(app);
}

void comandoVolverAMedir(App& app) {
    borrar(app.dirDatos / "adaptador.json");
    anotar(app.dirDatos, "volver a medir");
    std::thread([&app] { app.trabajador.reiniciar(); }).detach();
}

void comandoDesconectar(App& app) {
    anotar(app.dirDatos, "desconectar esta PC");
    app.trabajador.parar_para_alta();
    borrar(app.dirDatos / "token.dat");
    borrar(app.dirDatos / "dispositivo.json");
    emitirFoto(app);
}

nlohmann::json comandoMiniatura(App& app) {
    Foto foto = construirFoto(app);
    if (!foto.estado.is_object()) return nullptr;
    auto trabajo = foto.estado.find("trabajo");
    if (trabajo == foto.estado.end() || !trabajo->is_object()) return nullptr;
    auto miniatura = trabajo->find("miniatura");
    if (miniatura == trabajo->end() || !miniatura->is_string()) return nullptr;

    std::error_code ec;
    fs::path ruta = fs::canonical(miniatura->get_ref<const std::string&>(), ec);
    if (ec) return nullptr;
    fs::path trabajoDir = fs::canonical(app.dirDatos / "trabajo", ec);
    if (ec || !estaDentro(ruta, trabajoDir)) return nullptr;

    // Read the path that was checked, so nothing can be swapped in between.
    auto bytes = leerBytes(ruta);
    if (!bytes) return nullptr;
    return "data:image/jpeg;base64," + base64(*bytes);
}

void comandoSalir(App& app) {
    salir(app);
}

}  // namespace lumbaro
