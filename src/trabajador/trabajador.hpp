#pragma once
// The supervisor of the one worker process: launches it when allowed, passes it lines on its
// standard input, notices its exit, relaunches it after a growing delay, and stops it.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

#include "plataforma/proceso.hpp"

namespace lumbaro {

using Instante = std::chrono::steady_clock::time_point;
// The monotonic clock, passed in so tests can drive time.
using Reloj = std::function<Instante()>;
Instante relojReal();
// The pause between polls while a stop waits; passed in so tests can drive it with the clock.
using Dormir = std::function<void(std::chrono::milliseconds)>;
void dormirReal(std::chrono::milliseconds duracion);

struct RutasTrabajador {
    std::filesystem::path rutaNode;    // <installation>/bin/node/node
    std::filesystem::path rutaScript;  // <installation>/trabajador/trabajador.ts
    std::filesystem::path dirBin;      // <installation>/bin
    std::filesystem::path dirDatos;    // the data directory (also where the log goes)
    // <installation>/lumbaro-guardia: the worker's parent, holding its whole tree where the
    // system needs one (empty or missing: the worker is launched without it).
    std::filesystem::path rutaGuardian = {};
};
RutasTrabajador rutasDesdeInstalacion(const std::filesystem::path& instalacion,
                                      const std::filesystem::path& dirDatos);

// The exit code with which the worker says this computer is not linked to an account.
inline constexpr int codigoFaltaAlta = 3;

// All guarded by Trabajador::mutex.
struct EstadoTrabajador {
    std::optional<plataforma::Tuberia> entrada;  // present only while `proceso` is
    std::optional<plataforma::Proceso> proceso;
    Instante proximoIntento;
    Instante lanzadoEn;
    std::uint32_t fallos = 0;
    bool pausado = false;
    bool esperandoAlta = false;
    bool habilitado = false;
    bool terminado = false;
    std::uint32_t paradas = 0;  // stops in progress (the mutex is released while one waits)
};

// The supervisor's flags read together, under one lock, so they agree with each other.
struct SituacionTrabajador {
    std::optional<std::uint32_t> pid;  // the held worker's id
    bool pausado = false;
    bool habilitado = false;
    bool esperandoAlta = false;
    std::uint32_t fallos = 0;     // consecutive failed launches and short runs
    bool parando = false;         // a stop is in progress
    bool entradaAbierta = false;  // lines can still reach the worker
};

struct Trabajador {
    Trabajador(RutasTrabajador rutas, bool habilitado, Reloj reloj = relojReal,
               Dormir dormir = dormirReal);
    // Kills and collects a worker still held (the program itself stops it with a stop first).
    ~Trabajador();
    Trabajador(const Trabajador&) = delete;
    Trabajador& operator=(const Trabajador&) = delete;

    // The tick's check: notices an exited worker, then launches one when allowed.
    std::optional<std::uint32_t> revisar();
    std::optional<std::uint32_t> pid();
    void enviar(std::string_view linea);
    void pausar(bool p);
    // Flips the pause in one step and tells the worker; returns the new value.
    bool alternarPausa();
    void habilitar();
    void parar_para_alta();
    // Stops the worker for good and returns only once no stop is under way, so a caller that
    // finds the worker already taken by another stop still waits for it to end.
    void parar_para_salir();
    void reiniciar();
    bool esperando_alta();
    bool habilitado();
    bool pausado();
    SituacionTrabajador situacion();

    const std::filesystem::path rutaNode;
    const std::filesystem::path rutaScript;
    const std::filesystem::path dirBin;
    const std::filesystem::path dirDatos;
    const std::filesystem::path rutaGuardian;
    const Reloj reloj;
    const Dormir dormir;

  private:
    // With the mutex held.
    void notarSalida(Instante ahora);
    void lanzarSiToca(Instante ahora);
    // The stop procedure shared by the three stops; `final` runs under the mutex at the end.
    void detener(const std::function<void(EstadoTrabajador&)>& final);

    std::mutex mutex;
    std::condition_variable sinParadas;  // `paradas` came back to 0
    EstadoTrabajador estado;             // guarded by `mutex`
};

}  // namespace lumbaro
