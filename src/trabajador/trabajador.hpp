#pragma once
// The supervisor of the one worker process: launches it when allowed, passes it lines on its
// standard input, notices its exit, relaunches it after a growing delay, and stops it.
#include <chrono>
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
    std::filesystem::path ruta_node;    // <installation>/bin/node/node
    std::filesystem::path ruta_script;  // <installation>/trabajador/trabajador.ts
    std::filesystem::path dir_bin;      // <installation>/bin
    std::filesystem::path dir_datos;    // the data directory (also where the log goes)
};
RutasTrabajador rutasDesdeInstalacion(const std::filesystem::path& instalacion,
                                      const std::filesystem::path& dirDatos);

// All guarded by Trabajador::mutex.
struct EstadoTrabajador {
    std::optional<plataforma::Tuberia> entrada;  // present only while `proceso` is
    std::optional<plataforma::Proceso> proceso;
    Instante proximo_intento;
    Instante lanzado_en;
    std::uint32_t fallos = 0;
    bool pausado = false;
    bool esperando_alta = false;
    bool habilitado = false;
    bool terminado = false;
    bool parando = false;       // a stop is in progress (the mutex is released while it waits)
    std::uint32_t paradas = 0;  // how many stops are in progress; `parando` while not zero
};

struct Trabajador {
    Trabajador(RutasTrabajador rutas, bool habilitado, Reloj reloj = relojReal,
               Dormir dormir = dormirReal);
    // Kills and collects a worker still held (the program itself stops it with a stop first).
    ~Trabajador();
    Trabajador(const Trabajador&) = delete;
    Trabajador& operator=(const Trabajador&) = delete;

    std::optional<std::uint32_t> revisar();
    std::optional<std::uint32_t> pid();
    void enviar(std::string_view linea);
    void pausar(bool p);
    void habilitar();
    void parar_para_alta();
    void parar_para_salir();
    void reiniciar();
    bool esperando_alta();
    bool habilitado();
    bool pausado();

    const std::filesystem::path ruta_node;
    const std::filesystem::path ruta_script;
    const std::filesystem::path dir_bin;
    const std::filesystem::path dir_datos;
    const Reloj reloj;
    const Dormir dormir;

    std::mutex mutex;
    EstadoTrabajador estado;  // guarded by `mutex`
};

}  // namespace lumbaro
