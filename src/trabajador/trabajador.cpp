#include "trabajador/trabajador.hpp"

#include <algorithm>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "base/datos.hpp"
#include "base/texto.hpp"
#include "plataforma/proceso.hpp"

namespace lumbaro {

namespace {

using namespace std::chrono_literals;

constexpr auto kEsperaFalta = 60s;
constexpr auto kPlazoParar = 10s;
// After the kill: a worker stuck in uninterruptible I/O (a hung network share) dies only when
// that I/O returns; the exit does not wait for it beyond this.
constexpr auto kPlazoMatar = 5s;
// A killed process is normally gone within milliseconds: polled more often than one asked.
constexpr auto kSondeoMatar = 10ms;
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
    // node on Linux, node.exe on Windows.
    return {instalacion / "bin" / "node" / plataforma::nombrePrograma("node"),
            instalacion / "trabajador" / "trabajador.ts", instalacion / "bin", dirDatos,
            instalacion / plataforma::nombrePrograma("lumbaro-guardia")};
}

Trabajador::Trabajador(RutasTrabajador rutas, bool habilitado, Reloj r, Dormir d)
    : rutaNode(std::move(rutas.rutaNode)),
      rutaScript(std::move(rutas.rutaScript)),
      dirBin(std::move(rutas.dirBin)),
      dirDatos(std::move(rutas.dirDatos)),
      rutaGuardian(std::move(rutas.rutaGuardian)),
      reloj(std::move(r)),
      dormir(std::move(d)) {
    Instante ahora = reloj();
    estado.proximoIntento = ahora;
    estado.lanzadoEn = ahora;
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

void Trabajador::notarSalida(Instante ahora) {
    auto& e = estado;
    if (!e.proceso) return;
    auto sondeo = plataforma::sondear(*e.proceso);
    // A failed poll counts as still running.
    if (!sondeo || !*sondeo) return;
    int c = **sondeo;
    auto segundos = std::max<std::int64_t>(
        0, std::chrono::duration_cast<std::chrono::seconds>(ahora - e.lanzadoEn).count());
    cerrarEntrada(e);
    plataforma::liberar(*e.proceso);
    e.proceso.reset();
    if (c == codigoFaltaAlta) {
        e.esperandoAlta = true;
        anotar(dirDatos, "el trabajador espera el alta: queda para «Conectar»");
        return;
    }
    std::uint32_t n = segundos > kCorridaSana ? 0 : e.fallos;
    auto demora = espera(n);
    e.fallos = n + 1;
    e.proximoIntento = ahora + demora;
    anotar(dirDatos, "el trabajador salió con " + std::to_string(c) + " después de " +
                         std::to_string(segundos) + " s: lo relanzo en " +
                         std::to_string(demora.count()) + " s");
}

void Trabajador::lanzarSiToca(Instante ahora) {
    auto& e = estado;
    bool permitido = !e.proceso && e.habilitado && !e.esperandoAlta && !e.terminado &&
                     e.paradas == 0 && ahora >= e.proximoIntento;
    if (!permitido) return;
    if (!existe(rutaNode) || !existe(rutaScript)) {
        anotar(dirDatos, "falta " + textoRuta(rutaNode) + " o " + textoRuta(rutaScript));
        e.proximoIntento = ahora + kEsperaFalta;
        return;
    }
    plataforma::Lanzamiento l;
    l.programa = rutaNode;
    l.argumentos = {textoRuta(rutaScript), "--dir",          textoRuta(dirDatos), "--bin",
                    textoRuta(dirBin),     "--sin-navegador"};
    l.directorio = rutaScript.has_parent_path() ? rutaScript.parent_path() : dirDatos;
    l.guardian = rutaGuardian;
    l.plazoParada = kPlazoParar;
    auto lanzado = plataforma::lanzar(l);
    if (!lanzado) {
        anotar(dirDatos, "no se pudo lanzar el trabajador: " + lanzado.error());
        e.proximoIntento = ahora + espera(e.fallos);
        e.fallos += 1;
        return;
    }
    anotar(dirDatos, "trabajador lanzado (pid " + std::to_string(lanzado->proceso.pid) + ")");
    cerrarEntrada(e);
    e.entrada = lanzado->entrada;
    e.proceso = lanzado->proceso;
    e.lanzadoEn = ahora;
    if (e.pausado) enviarBloqueado(e, "pausar");
}

std::optional<std::uint32_t> Trabajador::revisar() {
    std::lock_guard bloqueo(mutex);
    Instante ahora = reloj();
    // An exit noticed here pushes the next attempt into the future, so no relaunch in this tick.
    notarSalida(ahora);
    lanzarSiToca(ahora);
    if (estado.proceso) return estado.proceso->pid;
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

bool Trabajador::alternarPausa() {
    std::lock_guard bloqueo(mutex);
    estado.pausado = !estado.pausado;
    enviarBloqueado(estado, estado.pausado ? "pausar" : "reanudar");
    return estado.pausado;
}

void Trabajador::habilitar() {
    std::lock_guard bloqueo(mutex);
    estado.esperandoAlta = false;
    estado.habilitado = true;
    estado.fallos = 0;
    estado.proximoIntento = reloj();
}

// Asks the worker to stop, waits up to 10 s without the mutex, kills it if it has not
// exited, then applies `final` under the mutex.
void Trabajador::detener(const std::function<void(EstadoTrabajador&)>& final) {
    std::optional<plataforma::Proceso> proceso;
    {
        std::lock_guard bloqueo(mutex);
        enviarBloqueado(estado, "parar");
        cerrarEntrada(estado);
        // Counted, so a second stop that finds no process cannot end the first one's hold on
        // launching while it still waits (the loop would launch a second worker beside it).
        estado.paradas += 1;
        proceso = std::exchange(estado.proceso, std::nullopt);
    }

    if (proceso) {
        // Its exit code once it has exited within `plazo`; nothing when time ran out or the
        // process could not be asked.
        auto esperarHasta = [&](std::chrono::milliseconds plazo,
                                std::chrono::milliseconds paso) -> std::optional<int> {
            Instante limite = reloj() + plazo;
            for (;;) {
                auto sondeo = plataforma::sondear(*proceso);
                if (!sondeo) return std::nullopt;
                if (*sondeo) return **sondeo;
                if (reloj() > limite) return std::nullopt;
                dormir(paso);
            }
        };
        if (auto codigo = esperarHasta(kPlazoParar, kSondeo)) {
            anotar(dirDatos, "el trabajador salió con " + std::to_string(*codigo));
        } else {
            plataforma::matar(*proceso);
            anotar(dirDatos, "el trabajador no contestó: lo maté");
            if (!esperarHasta(kPlazoMatar, kSondeoMatar))
                anotar(dirDatos, "el trabajador (pid " + std::to_string(proceso->pid) +
                                     ") sigue ahí 5 s después de matarlo: sigo sin esperarlo");
        }
        plataforma::liberar(*proceso);
    }

    std::lock_guard bloqueo(mutex);
    final(estado);
    estado.paradas -= 1;
    if (estado.paradas == 0) sinParadas.notify_all();
}

void Trabajador::parar_para_alta() {
    detener([](EstadoTrabajador& e) { e.esperandoAlta = true; });
}

void Trabajador::parar_para_salir() {
    detener([](EstadoTrabajador& e) { e.terminado = true; });
    std::unique_lock bloqueo(mutex);
    sinParadas.wait(bloqueo, [this] { return estado.paradas == 0; });
}

void Trabajador::reiniciar() {
    detener([this](EstadoTrabajador& e) {
        e.fallos = 0;
        e.proximoIntento = reloj();
    });
}

bool Trabajador::esperando_alta() {
    std::lock_guard bloqueo(mutex);
    return estado.esperandoAlta;
}

bool Trabajador::habilitado() {
    std::lock_guard bloqueo(mutex);
    return estado.habilitado;
}

bool Trabajador::pausado() {
    std::lock_guard bloqueo(mutex);
    return estado.pausado;
}

SituacionTrabajador Trabajador::situacion() {
    std::lock_guard bloqueo(mutex);
    return {
        .pid = estado.proceso ? std::optional(estado.proceso->pid) : std::nullopt,
        .pausado = estado.pausado,
        .habilitado = estado.habilitado,
        .esperandoAlta = estado.esperandoAlta,
        .fallos = estado.fallos,
        .parando = estado.paradas > 0,
        .entradaAbierta = estado.entrada.has_value(),
    };
}

}  // namespace lumbaro
