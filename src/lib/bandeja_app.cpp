#include "lib/bandeja_app.hpp"

#include <mutex>

#include "lib/app.hpp"
#include "lib/foto.hpp"
#include "lib/vistas.hpp"

namespace lumbaro {

SituacionBandeja situacionDeFoto(const Foto& foto) {
    const EstadoLeido& e = foto.estado;
    return {
        .palabra = e.palabra.value_or("arrancando"),
        .avance = e.avance.value_or(0),
        .hayEstado = e.hay(),
        .tipTitulo = e.tipTitulo,
        .tipDetalle = e.tipDetalle.value_or(""),
        .vivo = foto.vivo,
        .faltaAlta = foto.faltaAlta,
        .habilitado = foto.habilitado,
        .pausado = foto.pausado,
        .pideAlta = foto.pideAlta(),
        .desconectando = foto.desconectando,
    };
}

EstadoBandeja estadoParaFoto(const Foto& foto) {
    return elegirEstado(situacionDeFoto(foto));
}

std::expected<void, std::string> crearBandeja(App& app) {
    // App lives until the process ends, so the handlers may keep a plain reference.
    plataforma::ManejadoresBandeja manejadores{
        .alElegir = [&app](std::string id) { alElegirMenu(app, id); },
        .alClicIzquierdo = [&app](plataforma::RectIcono icono) { alClicBandeja(app, icono); },
    };
    return plataforma::crearIcono(
        "bandeja", dibujarIconos(IconoBandeja::atencion, 0, plataforma::tamanosIcono()),
        "Lumbaro: arrancando", armarMenu("Lumbaro: arrancando", false, false),
        std::move(manejadores));
}

void actualizarBandeja(App& app, const Foto& foto) {
    if (!plataforma::existeIcono("bandeja")) return;
    const EstadoBandeja nuevo = estadoParaFoto(foto);
    // Stored before the calls: a failed call is retried only when the state changes again.
    const CambiosBandeja cambios = app.estadoBandeja.con([&](std::optional<EstadoBandeja>& e) {
        auto c = decidirCambios(e, nuevo);
        if (c != CambiosBandeja{}) e = nuevo;
        return c;
    });
    if (cambios == CambiosBandeja{}) return;
    plataforma::ponerTooltip("bandeja", componerTooltip(nuevo.titulo, nuevo.detalle));
    if (cambios.imagen)
        plataforma::ponerImagen("bandeja",
                                dibujarIconos(nuevo.icono, nuevo.paso, plataforma::tamanosIcono()));
    if (cambios.menu)
        plataforma::ponerMenu("bandeja", armarMenu(nuevo.titulo, nuevo.pausado, nuevo.conectar));
}

}  // namespace lumbaro
