#include "bandeja/bandeja.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>

#include "bandeja/imagenes.hpp"
#include "base/texto.hpp"
#include "plataforma/texto.hpp"

namespace lumbaro {

namespace {

constexpr std::string_view kPrefijo = "Lumbaro: ";

// round(num / den) with halves away from zero, for non-negative values.
int redondearCociente(long long num, long long den) {
    // Doubling both sides adds the half without fractions: 5 / 2 gives (10 + 2) / 4 = 3.
    return static_cast<int>((2 * num + den) / (2 * den));
}

// i.rgba must hold ancho * alto * 4 bytes, four for each pixel; they are copied without a check.
plataforma::Imagen comoImagen(const imagenes::Incorporada& i) {
    const std::size_t bytes = static_cast<std::size_t>(i.ancho) * i.alto * 4;
    return {i.ancho, i.alto, std::vector<std::uint8_t>(i.rgba, i.rgba + bytes)};
}

// The three pictures, copied once, on first use, by whichever thread gets there first.
const plataforma::Imagen& incorporada(IconoBandeja icono) {
    static const std::array<plataforma::Imagen, 3> todas{
        comoImagen(imagenes::normal),
        comoImagen(imagenes::pausa),
        comoImagen(imagenes::atencion),
    };
    switch (icono) {
        case IconoBandeja::pausa:
            return todas[1];
        case IconoBandeja::atencion:
            return todas[2];
        // Progress has no picture of its own: the bar is drawn over a copy of the normal one.
        case IconoBandeja::normal:
        case IconoBandeja::avance:
            break;
    }
    return todas[0];
}

// The picture resampled to `lado`, once per picture and size for the whole run: the pictures
// never change, and a tray asks for the same few sizes every time. Entries are never removed,
// so the reference stays good.
const plataforma::Imagen& escaladaUnaVez(IconoBandeja icono, int lado) {
    static std::mutex mutex;
    static std::map<std::pair<const plataforma::Imagen*, int>, plataforma::Imagen> hechas;
    const plataforma::Imagen& base = incorporada(icono);
    std::lock_guard bloqueo(mutex);
    const auto clave = std::pair{&base, lado};
    if (auto it = hechas.find(clave); it != hechas.end()) return it->second;
    // Kept only once made: a resampling that throws leaves nothing behind to be taken as done.
    return hechas.emplace(clave, escalarImagen(base, lado)).first->second;
}

}  // namespace

EleccionIcono elegirIcono(std::string_view estado, double avance, bool faltaAlta, bool vivo) {
    // Comes before the state word, so "trabajando" with the registration pending or the process
    // not alive still asks for attention.
    if (faltaAlta || !vivo) return {IconoBandeja::atencion, 0};
    for (std::string_view e : {"error", "sin_gpu", "detenido", "sin_conexion", "esperando_alta"})
        if (estado == e) return {IconoBandeja::atencion, 0};
    if (estado == "en_pausa") return {IconoBandeja::pausa, 0};
    if (estado == "trabajando") {
        // !(x > 0) also catches NaN.
        double p = !(avance > 0) ? 0.0 : std::min(avance, 1.0);
        // Eighths, rounded: 0.5 gives step 4, 0.05 gives 0, and from 0.9375 on the bar is full.
        return {IconoBandeja::avance, static_cast<std::uint8_t>(std::round(p * 8))};
    }
    return {IconoBandeja::normal, 0};
}

plataforma::Imagen dibujarBarra(plataforma::Imagen img, std::uint8_t paso) {
    const int W = img.ancho, H = img.alto;
    // A picture without size, or with fewer bytes than its size needs, comes back unchanged; the
    // pixel writes below rely on this.
    if (W <= 0 || H <= 0 || img.rgba.size() < static_cast<std::size_t>(W) * H * 4) return img;
    auto recortar = [](int v, int max) { return std::clamp(v, 0, max); };
    // The bar's edges scale with the picture. At 32 by 32 they give x from 4 to 28 and y from 26
    // to 30, the ends excluded; step 4 then fills 12 of the 24 columns.
    const int x0 = recortar(redondearCociente(8LL * W, 73), W);
    const int x1 = recortar(redondearCociente(65LL * W, 73), W);
    const int y0 = recortar(redondearCociente(117LL * H, 146), H);
    const int y1 = recortar(redondearCociente(135LL * H, 146), H);
    const int lleno =
        redondearCociente(static_cast<long long>(std::min<int>(paso, 8)) * std::max(0, x1 - x0), 8);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            std::uint8_t* p = &img.rgba[(static_cast<std::size_t>(y) * W + x) * 4];
            if (x < x0 + lleno) {
                p[0] = 255, p[1] = 95, p[2] = 162, p[3] = 255;
                continue;
            }
            // round(v * 0.72 + 71.4) in whole numbers: (72 v + 7140) / 100.
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<std::uint8_t>(
                    std::min(255, redondearCociente(72 * p[c] + 7140, 100)));
            // Gives the unfilled part some body where the picture is transparent: a pixel of four
            // zeros ends as four 71s. An alpha of 72 or more stays.
            if (p[3] < 72) p[3] = 71;
        }
    }
    return img;
}

plataforma::Imagen dibujarIcono(IconoBandeja icono, std::uint8_t paso) {
    const plataforma::Imagen& base = incorporada(icono);
    if (icono != IconoBandeja::avance) return base;
    return dibujarBarra(base, paso);
}

plataforma::Imagen escalarImagen(const plataforma::Imagen& img, int lado) {
    const int W = img.ancho, H = img.alto;
    if (lado <= 0 || W <= 0 || H <= 0 || img.rgba.size() < static_cast<std::size_t>(W) * H * 4)
        return {};
    if (W == lado && H == lado) return img;
    plataforma::Imagen r{lado, lado, std::vector<std::uint8_t>(std::size_t(lado) * lado * 4)};
    const double fx = double(W) / lado, fy = double(H) / lado;
    for (int ty = 0; ty < lado; ++ty) {
        const double y0 = ty * fy, y1 = y0 + fy;
        for (int tx = 0; tx < lado; ++tx) {
            const double x0 = tx * fx, x1 = x0 + fx;
            double suma[4] = {0, 0, 0, 0}, area = 0;
            for (int sy = int(y0); sy < H && sy < y1; ++sy) {
                const double hy = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
                for (int sx = int(x0); sx < W && sx < x1; ++sx) {
                    const double peso =
                        hy * (std::min<double>(sx + 1, x1) - std::max<double>(sx, x0));
                    if (peso <= 0) continue;
                    const std::uint8_t* p = &img.rgba[(std::size_t(sy) * W + sx) * 4];
                    const double a = p[3] * peso;
                    for (int c = 0; c < 3; ++c) suma[c] += p[c] * a;
                    suma[3] += a;
                    area += peso;
                }
            }
            std::uint8_t* q = &r.rgba[(std::size_t(ty) * lado + tx) * 4];
            if (suma[3] <= 0 || area <= 0) continue;  // stays transparent black
            for (int c = 0; c < 3; ++c)
                q[c] =
                    static_cast<std::uint8_t>(std::clamp(std::lround(suma[c] / suma[3]), 0L, 255L));
            q[3] = static_cast<std::uint8_t>(std::clamp(std::lround(suma[3] / area), 0L, 255L));
        }
    }
    return r;
}

plataforma::Dibujo dibujarIconos(IconoBandeja icono, std::uint8_t paso,
                                 const std::vector<int>& tamanos) {
    plataforma::Dibujo d;
    for (int lado : tamanos) {
        const plataforma::Imagen& escalada = escaladaUnaVez(icono, lado);
        if (escalada.rgba.empty()) continue;
        d.tamanos.push_back(icono == IconoBandeja::avance ? dibujarBarra(escalada, paso)
                                                          : escalada);
    }
    std::ranges::sort(d.tamanos, {}, &plataforma::Imagen::ancho);
    return d;
}

std::string componerTooltip(std::string_view titulo, std::string_view detalle) {
    std::string todo(titulo);
    if (!detalle.empty()) {
        todo += '\n';
        todo += detalle;
    }
    // At most 127 UTF-16 units, whole characters only.
    std::size_t i = 0, unidades = 0;
    // The min keeps a character cut off at the end of the text from reaching past it. The loop
    // advances by largo, so it needs largoUtf8 to give at least 1.
    while (i < todo.size()) {
        std::size_t largo =
            std::min(largoUtf8(static_cast<unsigned char>(todo[i])), todo.size() - i);
        // Four-byte characters take a surrogate pair in UTF-16. With 126 units used, such a
        // character no longer fits and is dropped whole.
        std::size_t u = largo == 4 ? 2 : 1;
        if (unidades + u > 127) break;
        unidades += u;
        i += largo;
    }
    todo.resize(i);
    return todo;
}

// "Lumbaro: arrancando" becomes "Arrancando", and a title that is only the prefix gives an empty
// line.
std::string lineaDeEstado(std::string_view titulo) {
    while (titulo.starts_with(kPrefijo)) titulo.remove_prefix(kPrefijo.size());
    if (titulo.empty()) return {};
    std::size_t largo = std::min(largoUtf8(static_cast<unsigned char>(titulo[0])), titulo.size());
    // A broken first character is not passed on to be upper-cased; the title goes out as it is.
    if (!esUtf8Valido(titulo.substr(0, largo))) return std::string(titulo);
    // Full mapping: one character may become several ("ß" gives "SS").
    std::string linea = plataforma::mayusculas(titulo.substr(0, largo));
    linea.append(titulo.substr(largo));
    return linea;
}

std::vector<plataforma::EntradaMenu> armarMenu(std::string_view titulo, bool pausado,
                                               bool conectar) {
    using plataforma::EntradaMenu;
    const EntradaMenu separador{.id = "", .texto = "", .habilitada = true, .separador = true};
    std::vector<EntradaMenu> menu;
    // Chosen, the status line opens the small view: a host that opens the menu on a left
    // click then still reaches it in one choice.
    menu.push_back({.id = "estado", .texto = lineaDeEstado(titulo)});
    menu.push_back(separador);
    if (conectar)
        menu.push_back({.id = "conectar", .texto = "Conectar esta computadora"});
    else
        menu.push_back({.id = "pausar", .texto = pausado ? "Reanudar" : "Pausar"});
    menu.push_back({.id = "abrir", .texto = "Abrir Lumbaro"});
    menu.push_back({.id = "ajustes", .texto = "Ajustes"});
    menu.push_back(separador);
    menu.push_back({.id = "salir", .texto = "Salir"});
    return menu;
}

EstadoBandeja elegirEstado(const SituacionBandeja& s) {
    EstadoBandeja e;
    auto [icono, paso] = elegirIcono(s.palabra, s.avance, s.faltaAlta, s.vivo);
    e.icono = icono;
    e.paso = paso;

    // The first match wins, so disconnecting hides a pending registration in the text. The icon
    // was chosen above without looking at desconectando.
    if (s.desconectando) {
        e.titulo = "Lumbaro: desconectando esta computadora";
        e.detalle = "Esperando que el trabajador termine";
    } else if (s.faltaAlta) {
        e.titulo = "Lumbaro: falta conectar esta computadora";
        e.detalle = "Haz clic para conectarla";
    } else if (s.habilitado && s.vivo && s.hayEstado) {
        e.titulo = s.tipTitulo.value_or("Lumbaro");
        e.detalle = s.tipDetalle;
    } else if (s.habilitado) {
        // Enabled, but not alive or without a state yet; detalle stays empty.
        e.titulo = "Lumbaro: arrancando";
    } else {
        e.titulo = "Lumbaro: falta empezar";
        e.detalle = "Haz clic para empezar";
    }

    e.pausado = s.pausado;
    e.conectar = s.pideAlta;
    return e;
}

CambiosBandeja decidirCambios(const std::optional<EstadoBandeja>& anterior,
                              const EstadoBandeja& nuevo) {
    if (!anterior) return {.tooltip = true, .imagen = true, .menu = true};
    const EstadoBandeja& a = *anterior;
    if (a == nuevo) return {};
    // A difference in any field renews the tooltip. The step matters to the image only while the
    // bar shows, and detalle is left out of the menu test because armarMenu does not use it.
    return {
        .tooltip = true,
        .imagen =
            a.icono != nuevo.icono || (nuevo.icono == IconoBandeja::avance && a.paso != nuevo.paso),
        .menu =
            a.titulo != nuevo.titulo || a.pausado != nuevo.pausado || a.conectar != nuevo.conectar,
    };
}

}  // namespace lumbaro
