// lumbaro-guardia: the parent of the worker, holding its whole tree. Lumbaro starts it with the
// worker's command line; it starts the worker and stays until the worker ends, then ends
// everything the worker left behind. Being a child subreaper, every descendant that loses its
// parent becomes its child, whatever group or session it moved to, so none escapes.
//
// Usage: lumbaro-guardia [--plazo <ms>] <program> [<argument>...]
//
// Descriptors: 0 the worker's input (passed on), 1 and 2 the null device, 3 the read end of a
// pipe whose write end only Lumbaro holds (its end means Lumbaro is gone or wants the tree
// ended now), 4 where the outcome of the start goes: two 32-bit numbers, an errno (0 when the
// worker started) and the worker's pid. SIGTERM, SIGINT or SIGHUP from outside (a service
// manager stopping everything of the program's at once) is an ordered stop instead: the worker
// gets the line "parar" and up to the bound (--plazo, 10 s by default) to end, then the tree is
// ended. The guard ends with the worker's status: its exit code, or the signal that ended it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "plataforma/linux/tabla_procesos.hpp"

extern char** environ;

namespace {

constexpr int fdVida = 3;
constexpr int fdAviso = 4;
constexpr int plazoPorDefectoMs = 10'000;

void escribirTodo(int fd, const void* datos, std::size_t n) {
    const char* p = static_cast<const char*>(datos);
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

void avisar(std::int32_t error, std::int32_t pid) {
    std::int32_t datos[2] = {error, pid};
    escribirTodo(fdAviso, datos, sizeof datos);
    ::close(fdAviso);
}

// Every process below this one.
std::vector<pid_t> descendientes() {
    std::map<pid_t, std::vector<pid_t>> hijos;
    if (auto procesos = lumbaro::plataforma::tablaProcesos())
        for (const auto& p : *procesos) hijos[p.padre].push_back(p.pid);
    std::vector<pid_t> todos;
    std::vector<pid_t> pendientes{::getpid()};
    while (!pendientes.empty()) {
        pid_t p = pendientes.back();
        pendientes.pop_back();
        for (pid_t h : hijos[p]) {
            todos.push_back(h);
            pendientes.push_back(h);
        }
    }
    return todos;
}

// Collects every child that has ended; notes the worker's status when it is among them.
void recoger(pid_t trabajador, int& estadoTrabajador, bool& trabajadorTermino) {
    for (;;) {
        int estado = 0;
        pid_t p = ::waitpid(-1, &estado, WNOHANG);
        if (p <= 0) return;
        if (p == trabajador) {
            estadoTrabajador = estado;
            trabajadorTermino = true;
        }
    }
}

// Kills the whole tree and collects what dies. A process that a kill cannot end at once (stuck
// in uninterruptible I/O) dies when that I/O returns; the guard does not wait for it beyond a
// couple of seconds, so the worker's end is reported.
void acabarArbol(pid_t trabajador, int& estadoTrabajador, bool& trabajadorTermino) {
    std::set<pid_t> matados;
    auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        recoger(trabajador, estadoTrabajador, trabajadorTermino);
        bool quedan = false;
        for (pid_t p : descendientes()) {
            if (matados.insert(p).second) ::kill(p, SIGKILL);
            quedan = true;
        }
        if (!quedan && trabajadorTermino) return;
        if (std::chrono::steady_clock::now() > limite) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// "parar" on the worker's own input, through a write end opened on it anew: the guard holds none,
// so the worker still sees the end of its input when Lumbaro closes it.
void pedirParar(pid_t trabajador) {
    std::string ruta = "/proc/" + std::to_string(trabajador) + "/fd/0";
    int fd = ::open(ruta.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return;
    escribirTodo(fd, "parar\n", 6);
    ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    int plazoMs = plazoPorDefectoMs;
    if (argc >= 3 && std::strcmp(argv[1], "--plazo") == 0) {
        plazoMs = std::atoi(argv[2]);
        if (plazoMs < 0) plazoMs = 0;
        argv += 2;
        argc -= 2;
    }
    if (argc < 2) return 127;
    // Orphans below us become ours, wherever they moved.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);

    sigset_t senales;
    sigemptyset(&senales);
    sigaddset(&senales, SIGCHLD);
    sigaddset(&senales, SIGTERM);
    sigaddset(&senales, SIGINT);
    sigaddset(&senales, SIGHUP);
    ::sigprocmask(SIG_BLOCK, &senales, nullptr);
    int fdSenales = ::signalfd(-1, &senales, SFD_CLOEXEC | SFD_NONBLOCK);

    int aviso[2];
    if (::pipe2(aviso, O_CLOEXEC) != 0) {
        avisar(errno, 0);
        return 127;
    }
    pid_t padre = ::getpid();
    pid_t trabajador = ::fork();
    if (trabajador < 0) {
        avisar(errno, 0);
        return 127;
    }
    if (trabajador == 0) {
        sigset_t ninguna;
        sigemptyset(&ninguna);
        ::sigprocmask(SIG_SETMASK, &ninguna, nullptr);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != padre) ::_exit(127);
        ::close(fdVida);
        ::close(fdAviso);
        ::execve(argv[1], argv + 1, environ);
        int e = errno;
        escribirTodo(aviso[1], &e, sizeof e);
        ::_exit(127);
    }
    ::close(aviso[1]);
    int error = 0;
    ssize_t n;
    do {
        n = ::read(aviso[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    ::close(aviso[0]);
    if (n == static_cast<ssize_t>(sizeof error)) {
        avisar(error, 0);
        ::waitpid(trabajador, nullptr, 0);
        return 127;
    }
    avisar(0, static_cast<std::int32_t>(trabajador));
    // The worker's input is its own now.
    int nulo = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (nulo >= 0) {
        ::dup2(nulo, 0);
        ::close(nulo);
    }

    int estadoTrabajador = 0;
    bool trabajadorTermino = false;
    // Set once a signal from outside asked for the ordered stop: when its bound runs out.
    std::optional<std::chrono::steady_clock::time_point> limiteParada;
    for (;;) {
        int espera = -1;
        if (limiteParada) {
            auto resta = std::chrono::ceil<std::chrono::milliseconds>(
                *limiteParada - std::chrono::steady_clock::now());
            if (resta.count() <= 0) break;
            espera = static_cast<int>(resta.count());
        }
        pollfd sondeo[2] = {{.fd = fdVida, .events = POLLIN, .revents = 0},
                            {.fd = fdSenales, .events = POLLIN, .revents = 0}};
        int listos = ::poll(sondeo, 2, espera);
        if (listos < 0) {
            if (errno == EINTR) continue;
            break;
        }
        bool acabar = false;
        if (sondeo[0].revents != 0) {
            // Lumbaro never writes: anything here is the end of its end.
            char c;
            if (::read(fdVida, &c, 1) <= 0) acabar = true;
        }
        if (sondeo[1].revents != 0) {
            signalfd_siginfo info{};
            bool parar = false;
            while (::read(fdSenales, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
                if (info.ssi_signo != SIGCHLD) parar = true;
            recoger(trabajador, estadoTrabajador, trabajadorTermino);
            // A second request while the stop runs adds nothing.
            if (parar && !limiteParada && !trabajadorTermino) {
                pedirParar(trabajador);
                limiteParada =
                    std::chrono::steady_clock::now() + std::chrono::milliseconds(plazoMs);
            }
        }
        if (acabar || trabajadorTermino) break;
    }
    acabarArbol(trabajador, estadoTrabajador, trabajadorTermino);

    if (WIFEXITED(estadoTrabajador)) return WEXITSTATUS(estadoTrabajador);
    if (WIFSIGNALED(estadoTrabajador)) {
        // Ended by the same signal, so Lumbaro reads the same status; no core file of ours.
        int senal = WTERMSIG(estadoTrabajador);
        ::prctl(PR_SET_DUMPABLE, 0);
        ::signal(senal, SIG_DFL);
        sigset_t una;
        sigemptyset(&una);
        sigaddset(&una, senal);
        ::sigprocmask(SIG_UNBLOCK, &una, nullptr);
        ::kill(::getpid(), senal);
    }
    return 127;
}
