#include "trabajador/trabajador.hpp"

#include <algorithm>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "lib/datos.hpp"

namespace lumbaro {

namespace {

using namespace std::chrono_literals;

constexpr auto kEsperaFalta = 60s;
constexpr auto kPlazoParar = 10s;
constexpr auto kSondeo = 100ms;
constexpr std::int64_t kCorridaSana = 600;  // seconds; a longer run restarts the series

// 5 × 2^min(n, 10) seconds, at most 300.
std::chrono::seconds espera(std::uint32_t n) {
    std::int64_t s = std::int64_t{5} << std::min<std::uint32_t>(n, 10);
    return std::chrono::seconds(std::min<std::int64_t>(s, 300));
}

// With the mutex held.
void cerrarEntrada(EstadoTrabajador& e) {
    if (e.entrada) plataforma::cerrar(*e.entrada);
    e.entrada.reset();
}

// With the mutex held. A failed write closes the pipe, so no later line reaches that worker.
void enviarBloqueado(EstadoTrabajador& e, std::string_view linea) {
    if (!e.entrada) return;
    std::string texto(linea);
    texto += '\n';
    if (!plataforma::escribir(*e.entrada, texto)) cerrarEntrada(e);
}

bool existe(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::exists(p, ec);
}

}  // namespace

Instante relojReal() {
    return std::chrono::steady_clock::now();
}

void dormirReal(std::chrono::milliseconds duracion) {
    std::this_thread::sleep_for(duracion);
}

RutasTrabajador rutasDesdeInstalacion(const std::filesystem::path& instalacion,
                                      const std::filesystem::path& dirDatos) {
    return {instalacion / "bin" / "node" / "node", instalacion / "trabajador" / "trabajador.ts",
            instalacion / "bin", dirDatos};
}

Trabajador::Trabajador(RutasTrabajador rutas, bool habilitado, Reloj r, Dormir d)
    : ruta_node(std::move(rutas.ruta_node)),
      ruta_script(std::move(rutas.ruta_script)),
      dir_bin(std::move(rutas.dir_bin)),
      dir_datos(std::move(rutas.dir_datos)),
      reloj(std::move(r)),
      dormir(std::move(d)) {
    Instante ahora = reloj();
    estado.proximo_intento = ahora;
    estado.lanzado_en = ahora;
    estado.habilitado = habilitado;
}

Trabajador::~Trabajador() {
    std::lock_guard bloqueo(mutex);
    cerrarEntrada(estado);
    if (estado.proceso) {
        plataforma::matar(*estado.proceso);
        plataforma::esperar(*estado.proceso);
        plataforma::liberar(*estado.proceso);
        estado.proceso.reset();
    }
}

std::optional<std::uint32_t> Trabajador::revisar() {
    std::lock_guard bloqueo(mutex);
    auto& e = estado;
    Instante ahora = reloj();

    if (e.proceso) {
        auto sondeo = plataforma::sondear(*e.proceso);
        // A failed poll counts as still running.
        if (sondeo && *sondeo) {
            int c = **sondeo;
            auto segundos = std::max<std::int64_t>(
                0, std::chrono::duration_cast<std::chrono::seconds>(ahora - e.lanzado_en).count());
            cerrarEntrada(e);
            plataforma::liberar(*e.proceso);
            e.proceso.reset();
            if (c == 3) {
                e.esperando_alta = true;
                anotar(dir_datos, "el trabajador espera el alta: queda para «Conectar»");
            } else {
                std::uint32_t n = segundos > kCorridaSana ? 0 : e.fallos;
                auto demora = espera(n);
                e.fallos = n + 1;
                e.proximo_intento = ahora + demora;
                anotar(dir_datos, "el trabajador salió con " + std::to_string(c) + " después de " +
                                      std::to_string(segundos) + " s: lo relanzo en " +
                                      std::to_string(demora.count()) + " s");
            }
        }
    }

    bool permitido = !e.proceso && e.habilitado && !e.esperando_alta && !e.terminado &&
                     !e.parando && ahora >= e.proximo_intento;
    if (permitido) {
        if (!existe(ruta_node) || !existe(ruta_script)) {
            anotar(dir_datos, "falta " + ruta_node.string() + " o " + ruta_script.string());
            e.proximo_intento = ahora + kEsperaFalta;
        } else {
            plataforma::Lanzamiento l;
            l.programa = ruta_node;
            l.argumentos = {ruta_script.string(), "--dir",          dir_datos.string(), "--bin",
                            dir_bin.string(),     "--sin-navegador"};
            l.directorio = ruta_script.has_parent_path() ? ruta_script.parent_path() : dir_datos;
            auto lanzado = plataforma::lanzar(l);
            if (!lanzado) {
                anotar(dir_datos, "no se pudo lanzar el trabajador: " + lanzado.error());
                e.proximo_intento = ahora + espera(e.fallos);
                e.fallos += 1;
            } else {
                anotar(dir_datos,
                       "trabajador lanzado (pid " + std::to_string(lanzado->proceso.pid) + ")");
                cerrarEntrada(e);
                e.entrada = lanzado->entrada;
                e.proceso = lanzado->proceso;
                e.lanzado_en = ahora;
                if (e.pausado) enviarBloqueado(e, "pausar");
            }
        }
    }

    if (e.proceso) return e.proceso->pid;
    return std::nullopt;
}

std::optional<std::uint32_t> Trabajador::pid() {
    std::lock_guard bloqueo(mutex);
    if (estado.proceso) return estado.proceso->pid;
    return std::nullopt;
}

void Trabajador::enviar(std::string_view linea) {
    std::lock_guard bloqueo(mutex);
    enviarBloqueado(estado, linea);
}

void Trabajador::pausar(bool p) {
    std::lock_guard bloqueo(mutex);
    estado.pausado = p;
    enviarBloqueado(estado, p ? "pausar" : "reanudar");
}

void Trabajador::habilitar() {
    std::lock_guard bloqueo(mutex);
    estado.esperando_alta = false;
    estado.habilitado = true;
    estado.fallos = 0;
    estado.proximo_intento = reloj();
}

namespace {

// Asks the worker to stop, waits up to 10 s without the mutex, kills it if it has not
// exited, then applies `final` under the mutex.
template <class Final>
void detener(Trabajador& t, Final final) {
    std::optional<plataforma::Proceso> proceso;
    {
        std::lock_guard bloqueo(t.mutex);
        enviarBloqueado(t.estado, "parar");
        cerrarEntrada(t.estado);
        // Counted, so a second stop that finds no process cannot clear `parando` while the
        // first still waits (the loop would launch a second worker beside the old one).
        t.estado.paradas += 1;
        t.estado.parando = true;
        proceso = std::exchange(t.estado.proceso, std::nullopt);
    }

    if (proceso) {
        Instante plazo = t.reloj() + kPlazoParar;
        bool forzar = false;
        for (;;) {
            auto sondeo = plataforma::sondear(*proceso);
            if (!sondeo) {
                forzar = true;
                break;
            }
            if (*sondeo) {
                anotar(t.dir_datos, "el trabajador salió con " + std::to_string(**sondeo));
                break;
            }
            if (t.reloj() > plazo) {
                forzar = true;
                break;
            }
            t.dormir(kSondeo);
        }
        if (forzar) {
            plataforma::matar(*proceso);
            plataforma::esperar(*proceso);
            anotar(t.dir_datos, "el trabajador no contestó: lo maté");
        }
        plataforma::liberar(*proceso);
    }

    std::lock_guard bloqueo(t.mutex);
    final(t.estado);
    t.estado.paradas -= 1;
    t.estado.parando = t.estado.paradas > 0;
}

}  // namespace

void Trabajador::parar_para_alta() {
    detener(*this, [](EstadoTrabajador& e) { e.esperando_alta = true; });
}

void Trabajador::parar_para_salir() {
    detener(*this, [](EstadoTrabajador& e) { e.terminado = true; });
}

void Trabajador::reiniciar() {
    detener(*this, [this](EstadoTrabajador& e) {
        e.fallos = 0;
        e.proximo_intento = reloj();
    });
}

bool Trabajador::esperando_alta() {
    std::lock_guard bloqueo(mutex);
    return estado.esperando_alta;
}

bool Trabajador::habilitado() {
    std::lock_guard bloqueo(mutex);
    return estado.habilitado;
}

bool Trabajador::pausado() {
    std::lock_guard bloqueo(mutex);
    return estado.pausado;
}

}  // namespace lumbaro
