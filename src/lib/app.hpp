#pragma once
// The one shared application state. Each mutable field has its own mutex, held only to read or
// replace that field, never across a call into the platform layer or the supervisor. The one
// nesting: the snapshot builder holds `primeraVez` while it takes `iniciarConWindows`.
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bandeja/bandeja.hpp"
#include "lib/foto.hpp"
#include "lib/placa.hpp"
#include "lib/tareas.hpp"
#include "lib/vistas.hpp"
#include "trabajador/trabajador.hpp"

namespace lumbaro {

// A value behind its own mutex, held only inside these operations.
template <class T>
class Guardado {
  public:
    explicit Guardado(T inicial = T{}) : valor(std::move(inicial)) {}
    T leer() const {
        std::lock_guard bloqueo(mutex);
        return valor;
    }
    void poner(T nuevo) {
        std::lock_guard bloqueo(mutex);
        valor = std::move(nuevo);
    }
    T cambiar(T nuevo) {
        std::lock_guard bloqueo(mutex);
        return std::exchange(valor, std::move(nuevo));
    }
    // Runs `f` on the value under the lock, for a read and replace that must not be split. `f`
    // calls nothing in the platform layer nor the supervisor.
    template <class F>
    auto con(F&& f) -> decltype(f(std::declval<T&>())) {
        std::lock_guard bloqueo(mutex);
        return f(valor);
    }
    // Whether someone holds the lock right now (for the tests of the lock order).
    bool ocupado() const {
        if (!mutex.try_lock()) return true;
        mutex.unlock();
        return false;
    }

  private:
    mutable std::mutex mutex;
    T valor;
};

struct DatosApp {
    std::filesystem::path dirDatos;
    RutasTrabajador rutas;
    bool habilitado = false;
    std::string nombre;
    std::vector<Placa> placas;
    bool primeraVez = true;
    bool iniciarConWindows = false;
    Reloj reloj = relojReal;
};

struct App {
    explicit App(DatosApp datos);
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    const std::filesystem::path dirDatos;  // never changes
    const Reloj reloj;                     // monotonic; shared with the supervisor
    Trabajador trabajador;                 // its own lock
    const std::string nombre;              // never changes
    std::vector<Placa> placas;  // set by `preparar` before the App is shared; never changes after

    Guardado<Vista> vista{Vista::primera};             // written by mostrarVista
    Guardado<bool> primeraVez;                         // cleared by `listo`
    Guardado<bool> iniciarConWindows;                  // written by the autostart commands
    Guardado<std::optional<FotoPublicada>> publicada;  // written by publicarFoto
    // The snapshot's last readings of "estado.json" and "config.json", parsed again only when
    // the file changed; written by construirFoto.
    Guardado<JsonLeido> lecturaEstado, lecturaAjustes;
    // Every registration address the loop opened in this run: a worker that alternates two
    // addresses must not open the browser on every tick. Cleared by connect.
    Guardado<std::set<std::string>> linksAlta;
    Guardado<std::optional<EstadoBandeja>> estadoBandeja;  // written by the loop; cleared by pause
    Guardado<std::optional<Instante>> ocultaDesde;         // written by ocultarVentana
    Guardado<bool> saliendo{false};                        // set by salir; never cleared
    Guardado<bool> desconectando{false};                   // while `desconectar` stops the worker
    Tareas tareas;  // threads of the exit path and of `volver_a_medir`; its own lock
};

}  // namespace lumbaro
