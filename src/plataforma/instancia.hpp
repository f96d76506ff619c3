#pragma once
// One instance per user: a later launch hands its arguments to the running one and ends.
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace lumbaro::plataforma {

// `ninguna`: the launch asks the running instance to quit ("--salir") and none runs; nothing was
// taken, so a launch at that instant is not handed to this one, which ends at once.
enum class Instancia { primera, otra, ninguna };

struct FalloInstancia {
    // The per-user lock could not be had for a reason other than another instance holding it:
    // the program may go on, guarded by the data directory's own lock alone. When false, the
    // launch must end with an error: another instance holds the lock but did not acknowledge
    // the arguments, or this one took the lock and cannot listen (the lock is released again).
    bool puedeSeguir = false;
    std::string texto;
};

// Becomes the running instance, or, when one already runs, hands it the arguments and the
// working directory and answers `otra` once it acknowledged them (the caller then ends with
// status 0 at once). Writes nothing in the data directory.
std::expected<Instancia, FalloInstancia> tomarInstancia(const std::vector<std::string>& argumentos);

enum class Candado { tomado, ocupado };

// The data directory's own lock ("app.lock"), held for the life of the process; `ocupado` when
// another process holds it. Two instances that cannot see each other's per-user lock (another
// runtime folder, a lock that failed) still never share one data directory.
std::expected<Candado, std::string> tomarCandadoDatos(const std::filesystem::path& dirDatos);

// Later launches reach this handler on the main thread, one call each; launches that arrive
// before it is set are kept and delivered once it is.
void alOtraInstancia(
    std::function<void(std::vector<std::string> argumentos, std::string directorio)> manejador);

// This instance is ending: from now on a later launch is not taken in (a handover now would be
// acknowledged and then lost with the process) but told to wait for this one to be gone and to
// start as the instance then. A later "--salir" is still taken: it joins the exit.
void anunciarSalida();

}  // namespace lumbaro::plataforma
