#include "lib/bandeja_app.hpp"

#include <mutex>

#include "lib/app.hpp"
#include "lib/foto.hpp"
#include "lib/vistas.hpp"

namespace lumbaro {

SituacionBandeja situacionDeFoto(const Foto& foto) {
    const nlohmann::json& estado = foto.estado;
    SituacionBandeja s;
    s.hayEstado = !estado.is_null();
    if (estado.is_object()) {
        if (auto it = estado.find("estado"); it != estado.end() && it->is_string())
            s.palabra = it->get<std::string>();
        if (auto it = estado.find("avance"); it != estado.end() && it->is_number())
            s.avance = it->get<double>();
        if (auto it = estado.find("tip"); it != estado.end() && it->is_array()) {
            const auto& tip = *it;
            if (!tip.empty() && tip[0].is_string()) s.tipTitulo = tip[0].get<std::string>();
            if (tip.size() >= 2 && tip[1].is_string()) s.tipDetalle = tip[1].get<std::string>();
        }
    }
    s.vivo = foto.vivo;
    s.faltaAlta = foto.faltaAlta;
    s.habilitado = foto.habilitado;
    s.pausado = foto.pausado;
    return s;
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
        "bandeja", dibujarIcono(IconoBandeja::atencion, 0), "Lumbaro: arrancando",
        armarMenu("Lumbaro: arrancando", false, false), std::move(manejadores));
}

void actualizarBandeja(App& app, const Foto& foto) {
    if (!plataforma::existeIcono("bandeja")) return;
    const EstadoBandeja nuevo = estadoParaFoto(foto);
    CambiosBandeja cambios;
    {
        std::lock_guard bloqueo(app.estadoBandeja.mutex);
        cambios = decidirCambios(app.estadoBandeja.valor, nuevo);
        if (cambios == CambiosBandeja{}) return;
        // Stored before the calls: a failed call is retried only when the state changes again.
        app.estadoBandeja.valor = nuevo;
    }
    plataforma::ponerTooltip("bandeja", componerTooltip(nuevo.titulo, nuevo.detalle));
    if (cambios.imagen) plataforma::ponerImagen("bandeja", dibujarIcono(nuevo.icono, nuevo.paso));
    if (cambios.menu)
        plataforma::ponerMenu("bandeja", armarMenu(nuevo.titulo, nuevo.pausado, nuevo.conectar));
}

}  // namespace lumbaro
