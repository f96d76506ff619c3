// The adapter list comes from our helper program, run beside this one: the graphics drivers it
// loads stay out of this long-running process.
#include "plataforma/placas.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "plataforma/linux/placas_json.hpp"
#include "plataforma/sistema.hpp"

extern char** environ;

namespace lumbaro::plataforma {

namespace {

constexpr std::size_t maxSalida = 64 * 1024;  // 16 entries take about 3 KB

using Entorno = std::vector<std::string>;

// Copied on the calling thread: the toolkit's start-up changes the environment on the main
// thread while the list is being made beside it, and reading `environ` then is a data race.
Entorno copiarEntorno() {
    Entorno entorno;
    for (char** e = environ; e && *e; ++e) entorno.emplace_back(*e);
    return entorno;
}

// The helper's standard output, or none when it did not end well within the time.
std::optional<std::string> correr(const std::filesystem::path& programa,
                                  std::chrono::milliseconds plazo, const Entorno& entorno) {
    int tubo[2];
    if (::pipe2(tubo, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_addopen(&acciones, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&acciones, tubo[1], 1);
    const std::string ruta = programa.string();
    char* argv[] = {const_cast<char*>(ruta.c_str()), nullptr};
    std::vector<char*> envp;
    for (const auto& e : entorno) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    int error = ::posix_spawn(&pid, ruta.c_str(), &acciones, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&acciones);
    ::close(tubo[1]);
    if (error != 0) {
        ::close(tubo[0]);
        return std::nullopt;
    }

    std::string salida;
    bool completa = false;
    const auto fin = std::chrono::steady_clock::now() + plazo;
    while (salida.size() <= maxSalida) {
        auto queda = std::chrono::duration_cast<std::chrono::milliseconds>(
            fin - std::chrono::steady_clock::now());
        if (queda.count() <= 0) break;
        pollfd p{.fd = tubo[0], .events = POLLIN, .revents = 0};
        int n = ::poll(&p, 1, static_cast<int>(queda.count()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        char bloque[4096];
        ssize_t leidos = ::read(tubo[0], bloque, sizeof bloque);
        if (leidos < 0 && errno == EINTR) continue;
        if (leidos <= 0) {
            completa = leidos == 0;
            break;
        }
        salida.append(bloque, static_cast<std::size_t>(leidos));
    }
    ::close(tubo[0]);
    // A hung driver or a flood of output: the helper is not waited for any longer.
    if (!completa) ::kill(pid, SIGKILL);
    int estado = 0;
    while (::waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
    }
    if (!completa || !WIFEXITED(estado) || WEXITSTATUS(estado) != 0) return std::nullopt;
    return salida;
}

std::vector<Placa> listarCon(const std::filesystem::path& ayudante, std::chrono::milliseconds plazo,
                             const Entorno& entorno) {
    auto salida = correr(ayudante, plazo, entorno);
    if (!salida) return {};
    return placasDelAyudante(*salida);
}

}  // namespace

std::vector<Placa> listarPlacasCon(const std::filesystem::path& ayudante,
                                   std::chrono::milliseconds plazo) {
    return listarCon(ayudante, plazo, copiarEntorno());
}

namespace {

std::vector<Placa> listarAhora(const Entorno& entorno) {
    auto propio = rutaEjecutable();
    if (!propio) return {};
    // Creating the instance takes up to about a third of a second cold.
    return listarCon(propio->parent_path() / ayudantePlacas, std::chrono::seconds(10), entorno);
}

std::mutex mutexAdelanto;
std::optional<std::future<std::vector<Placa>>> adelanto;  // guarded by mutexAdelanto

}  // namespace

void adelantarPlacas() {
    std::lock_guard b(mutexAdelanto);
    if (adelanto) return;
    std::promise<std::vector<Placa>> promesa;
    adelanto = promesa.get_future();
    // Detached: a process that ends before collecting the list does not wait for the helper.
    std::thread([p = std::move(promesa), entorno = copiarEntorno()]() mutable {
        p.set_value(listarAhora(entorno));
    }).detach();
}

std::optional<int> listarPlacasSiSeLoPide(std::span<const std::string>) {
    return std::nullopt;  // the helper program is lumbaro-placas
}

std::vector<Placa> listarPlacas() {
    std::optional<std::future<std::vector<Placa>>> pendiente;
    {
        std::lock_guard b(mutexAdelanto);
        pendiente.swap(adelanto);
    }
    return pendiente ? pendiente->get() : listarAhora(copiarEntorno());
}

}  // namespace lumbaro::plataforma
