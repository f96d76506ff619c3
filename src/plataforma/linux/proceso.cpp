#include "plataforma/proceso.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "plataforma/linux/entorno.hpp"
#include "plataforma/linux/tabla_procesos.hpp"

namespace lumbaro::plataforma {

namespace {

std::string textoError(int e) {
    return std::system_category().message(e);
}

// A write to a worker that has died must not kill us: SIGPIPE is ignored for the whole
// program (unless someone already installed a handler), and the write reports EPIPE instead.
void ignorarSigpipe() {
    static std::once_flag una;
    std::call_once(una, [] {
        struct sigaction actual {};
        if (sigaction(SIGPIPE, nullptr, &actual) == 0 && actual.sa_handler == SIG_DFL) {
            struct sigaction ignorar {};
            ignorar.sa_handler = SIG_IGN;
            sigemptyset(&ignorar.sa_mask);
            sigaction(SIGPIPE, &ignorar, nullptr);
        }
    });
}

int fdDe(Manejador m) {
    return static_cast<int>(m.valor);
}

void cerrarFd(Manejador& m) {
    if (m.valor >= 0) ::close(fdDe(m));
    m.valor = -1;
}

// Straight system calls: this glibc's <sys/pidfd.h> lacks C linkage for C++.
int abrirPidfd(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}
int senalPidfd(int pidfd, int senal) {
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, senal, nullptr, 0));
}

// The guard of the worker's process group: a shell in that group reading a pipe whose only
// write end we hold. When we end in any way, kill -9 included, the kernel closes that end, the
// read returns, and the shell kills the group, so nothing the worker started outlives us. A
// shell rather than a forked copy of ourselves: it would keep our whole address space alive.
constexpr const char* guionGuardia = "read _; kill -9 0";

// Everything still running in the guardian's session, which the guardian made its own: a
// guardian killed before it could end the tree leaves it behind. Called while the guardian is
// unreaped, so its pid, the session's id, cannot name anyone else's session yet. Killed members
// fork no more; a pass that finds nobody new is the last.
void acabarSesion(pid_t sesion) {
    std::set<pid_t> matados;
    for (int pasada = 0; pasada < 64; ++pasada) {
        auto procesos = tablaProcesos();
        if (!procesos) return;
        bool nuevos = false;
        for (const ProcesoVisto& p : *procesos) {
            if (p.sesion != sesion || p.estado == 'Z' || p.pid == sesion || matados.count(p.pid))
                continue;
            ::kill(p.pid, SIGKILL);
            matados.insert(p.pid);
            nuevos = true;
        }
        if (!nuevos) return;
    }
}

int decodificar(const siginfo_t& info) {
    if (info.si_code == CLD_EXITED) return info.si_status;
    return -info.si_status;  // killed or dumped: minus the signal number
}

// waitid on the pidfd when there is one, else on the pid.
int esperarHijo(Proceso& p, siginfo_t& info, int opciones) {
    for (;;) {
        info = {};
        int r = p.manejador.valido()
                    ? ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(fdDe(p.manejador)),
                               &info, WEXITED | opciones)
                    : ::waitid(P_PID, static_cast<id_t>(p.pidGuardian ? p.pidGuardian : p.pid),
                               &info, WEXITED | opciones);
        if (r == 0 || errno != EINTR) return r;
    }
}

// Its exit, once it has one: first, while the unreaped child still holds its pid and so the
// group's id, the rest of its group is killed; then the exit is collected. 1 when collected,
// 0 while it runs, -1 with errno on failure.
int recoger(Proceso& p, int opciones) {
    siginfo_t info;
    if (esperarHijo(p, info, opciones | WNOWAIT) != 0) return -1;
    if (info.si_pid == 0) return 0;
    // A guardian has ended the tree itself before it ended, unless it was killed first.
    if (p.pidGuardian)
        acabarSesion(static_cast<pid_t>(p.pidGuardian));
    else
        ::kill(-static_cast<pid_t>(p.pid), SIGKILL);
    if (esperarHijo(p, info, WNOHANG) != 0) return -1;
    if (info.si_pid == 0) return 0;
    p.codigo = decodificar(info);
    return 1;
}

// Only async-signal-safe calls from here on: the parent may have other threads.
[[noreturn]] void fallarHijo(int aviso, int error) {
    while (::write(aviso, &error, sizeof error) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

int prioridadMenor() {
    errno = 0;
    int nice = ::getpriority(PRIO_PROCESS, 0);
    if (errno != 0) nice = 0;
    return std::min(nice + 10, 19);
}

void cerrarTodos(std::initializer_list<int> fds) {
    for (int fd : fds)
        if (fd >= 0) ::close(fd);
}

// The three pipes of a launch (the worker's input, the child's notice, the guard's life) and
// /dev/null, all close-on-exec. 0, or the errno with nothing left open.
int abrirTuberias(int (&entrada)[2], int (&aviso)[2], int (&vida)[2], int& nulo) {
    entrada[0] = entrada[1] = aviso[0] = aviso[1] = vida[0] = vida[1] = nulo = -1;
    if (::pipe2(entrada, O_CLOEXEC) == 0 && ::pipe2(aviso, O_CLOEXEC) == 0 &&
        ::pipe2(vida, O_CLOEXEC) == 0 && (nulo = ::open("/dev/null", O_RDWR | O_CLOEXEC)) >= 0)
        return 0;
    int e = errno;
    cerrarTodos({entrada[0], entrada[1], aviso[0], aviso[1], vida[0], vida[1]});
    return e;
}

// The array execve takes, pointing into `textos`.
std::vector<char*> punteros(std::vector<std::string>& textos) {
    std::vector<char*> r;
    for (auto& t : textos) r.push_back(t.data());
    r.push_back(nullptr);
    return r;
}

// The program and its arguments, as execve takes them after `delante`.
std::vector<std::string> lineaDe(const Lanzamiento& l, std::vector<std::string> delante = {}) {
    delante.push_back(l.programa.string());
    delante.insert(delante.end(), l.argumentos.begin(), l.argumentos.end());
    return delante;
}

// The signals a child starts with, made before the fork: SIGPIPE back to its default, none
// blocked.
struct SenalesHijo {
    struct sigaction porDefecto {};
    sigset_t ninguna;
    SenalesHijo() {
        porDefecto.sa_handler = SIG_DFL;
        sigemptyset(&porDefecto.sa_mask);
        sigemptyset(&ninguna);
    }
    void aplicar() const {
        ::sigaction(SIGPIPE, &porDefecto, nullptr);
        ::sigprocmask(SIG_SETMASK, &ninguna, nullptr);
    }
};

// In the parent after the fork: the child's ends closed, and ours too when there is no child
// (then the fork's errno).
int trasFork(pid_t hijo, const int (&entrada)[2], const int (&aviso)[2], const int (&vida)[2],
             int nulo) {
    int error = errno;
    cerrarTodos({entrada[0], aviso[1], vida[0], nulo});
    if (hijo >= 0) return 0;
    cerrarTodos({entrada[1], aviso[0], vida[1]});
    return error;
}

// A child that could not start: our ends closed (a guard already started ends its group) and
// the child collected.
std::unexpected<std::string> noArranco(pid_t hijo, int entrada, int vida, int error) {
    cerrarTodos({entrada, vida});
    while (::waitpid(hijo, nullptr, 0) < 0 && errno == EINTR) {
    }
    return std::unexpected(textoError(error));
}

// What the caller keeps of a started child: the write end of its input, which a full pipe must
// not block (the write then fails instead), and the life pipe's write end. Unreaped, the child's
// pid cannot be reused, so opening its pidfd now is race-free.
Lanzado lanzado(pid_t hijo, std::uint32_t pid, std::uint32_t pidGuardian, int entrada, int vida) {
    ::fcntl(entrada, F_SETFL, ::fcntl(entrada, F_GETFL) | O_NONBLOCK);
    Proceso proceso;
    proceso.pid = pid;
    proceso.pidGuardian = pidGuardian;
    proceso.manejador.valor = abrirPidfd(hijo);
    proceso.guardia.valor = vida;
    return Lanzado{proceso, Tuberia{Manejador{entrada}}};
}

// The guardian is the child; it starts the worker and reports its pid (or why it could not) on
// the notice pipe, then holds the worker's tree. It is not killed with us: it learns that we
// are gone from the end of the life pipe and ends the tree itself.
std::expected<Lanzado, std::string> lanzarConGuardian(const Lanzamiento& l) {
    std::string guardian = l.guardian.string();
    std::string directorio = l.directorio.string();
    std::vector<std::string> delante{"lumbaro-guardia"};
    if (l.plazoParada.count() > 0)
        delante.insert(delante.end(), {"--plazo", std::to_string(l.plazoParada.count())});
    std::vector<std::string> textos = lineaDe(l, std::move(delante));
    std::vector<char*> argv = punteros(textos);
    std::vector<std::string> entorno = interno::entornoParaHijos();
    std::vector<char*> envp = punteros(entorno);
    int prioridad = prioridadMenor();

    int entrada[2], aviso[2], vida[2], nulo;
    if (int e = abrirTuberias(entrada, aviso, vida, nulo)) return std::unexpected(textoError(e));
    const SenalesHijo senales;

    pid_t pid = ::fork();
    if (pid == 0) {
        int avisoHijo = aviso[1];
        senales.aplicar();
        ::setsid();
        ::setpriority(PRIO_PROCESS, 0, prioridad);
        // Above 4 first, so no dup2 below clobbers a descriptor still needed.
        int a = ::fcntl(entrada[0], F_DUPFD_CLOEXEC, 5);
        int b = ::fcntl(nulo, F_DUPFD_CLOEXEC, 5);
        int c = ::fcntl(vida[0], F_DUPFD_CLOEXEC, 5);
        int d = ::fcntl(aviso[1], F_DUPFD_CLOEXEC, 5);
        if (a < 0 || b < 0 || c < 0 || d < 0) fallarHijo(avisoHijo, errno);
        if (::dup2(a, 0) < 0 || ::dup2(b, 1) < 0 || ::dup2(b, 2) < 0 || ::dup2(c, 3) < 0 ||
            ::dup2(d, 4) < 0)
            fallarHijo(d, errno);
        if (::chdir(directorio.c_str()) != 0) fallarHijo(d, errno);
        ::close_range(5, ~0U, CLOSE_RANGE_CLOEXEC);
        ::execve(guardian.c_str(), argv.data(), envp.data());
        fallarHijo(d, errno);
    }
    if (int e = trasFork(pid, entrada, aviso, vida, nulo)) return std::unexpected(textoError(e));

    // An errno alone from the child before the guardian ran; the guardian's errno and the
    // worker's pid once it tried.
    std::int32_t aviso2[2] = {0, 0};
    std::size_t leidos = 0;
    while (leidos < sizeof aviso2) {
        ssize_t n =
            ::read(aviso[0], reinterpret_cast<char*>(aviso2) + leidos, sizeof aviso2 - leidos);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        leidos += static_cast<std::size_t>(n);
    }
    ::close(aviso[0]);
    if (leidos != sizeof aviso2 || aviso2[0] != 0 || aviso2[1] <= 0)
        return noArranco(pid, entrada[1], vida[1],
                         leidos >= sizeof(std::int32_t) && aviso2[0] != 0 ? aviso2[0] : ECHILD);

    return lanzado(pid, static_cast<std::uint32_t>(aviso2[1]), static_cast<std::uint32_t>(pid),
                   entrada[1], vida[1]);
}

}  // namespace

std::filesystem::path nombrePrograma(std::string_view nombre) {
    return std::filesystem::path(nombre);
}

std::expected<Lanzado, std::string> lanzar(const Lanzamiento& l) {
    ignorarSigpipe();
    if (!l.guardian.empty() && ::access(l.guardian.c_str(), X_OK) == 0) return lanzarConGuardian(l);

    // Everything the child needs is prepared before the fork.
    std::string programa = l.programa.string();
    std::string directorio = l.directorio.string();
    std::vector<std::string> textos = lineaDe(l);
    std::vector<char*> argv = punteros(textos);
    std::vector<std::string> entorno = interno::entornoParaHijos();
    std::vector<char*> envp = punteros(entorno);

    int prioridad = prioridadMenor();

    // The guard's pipe (vida): we keep its write end for as long as the child's group.
    int entrada[2], aviso[2], vida[2], nulo;
    if (int e = abrirTuberias(entrada, aviso, vida, nulo)) return std::unexpected(textoError(e));
    char nombreGuardia[] = "lumbaro-guardia";
    char opcionGuion[] = "-c";
    std::string guion = guionGuardia;
    char* argvGuardia[] = {nombreGuardia, opcionGuion, guion.data(), nullptr};
    char* sinEntorno[] = {nullptr};
    const SenalesHijo senales;

    pid_t padre = ::getpid();
    pid_t pid = ::fork();
    if (pid == 0) {
        int avisoHijo = aviso[1];
        senales.aplicar();
        // Ends with us; a parent that died before this call is caught by the check after it.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fallarHijo(avisoHijo, errno);
        if (::getppid() != padre) ::_exit(127);
        ::setsid();
        ::setpriority(PRIO_PROCESS, 0, prioridad);
        // Above 2 first, so no dup2 below clobbers a descriptor still needed.
        int lectura = ::fcntl(entrada[0], F_DUPFD_CLOEXEC, 3);
        int salida = ::fcntl(nulo, F_DUPFD_CLOEXEC, 3);
        int vidaLectura = ::fcntl(vida[0], F_DUPFD_CLOEXEC, 3);
        if (lectura < 0 || salida < 0 || vidaLectura < 0) fallarHijo(avisoHijo, errno);
        // The group's guard, in the new session's group. Its standard input is the read end;
        // every other descriptor closes on its exec, the write end of the pipe included.
        pid_t guardia = ::_Fork();
        if (guardia < 0) fallarHijo(avisoHijo, errno);
        if (guardia == 0) {
            if (::dup2(vidaLectura, 0) < 0 || ::dup2(salida, 1) < 0 || ::dup2(salida, 2) < 0)
                ::_exit(127);
            ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
            ::execve("/bin/sh", argvGuardia, sinEntorno);
            ::_exit(127);
        }
        if (::dup2(lectura, 0) < 0 || ::dup2(salida, 1) < 0 || ::dup2(salida, 2) < 0)
            fallarHijo(avisoHijo, errno);
        if (::chdir(directorio.c_str()) != 0) fallarHijo(avisoHijo, errno);
        // Descriptors opened elsewhere without O_CLOEXEC (a lock, a socket) stay with us.
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        ::execve(programa.c_str(), argv.data(), envp.data());
        fallarHijo(avisoHijo, errno);
    }

    if (int e = trasFork(pid, entrada, aviso, vida, nulo)) return std::unexpected(textoError(e));

    // The child's errno arrives here when it could not start; end of file means exec worked.
    int errorHijo = 0;
    ssize_t leidos;
    do {
        leidos = ::read(aviso[0], &errorHijo, sizeof errorHijo);
    } while (leidos < 0 && errno == EINTR);
    ::close(aviso[0]);
    if (leidos == static_cast<ssize_t>(sizeof errorHijo))
        return noArranco(pid, entrada[1], vida[1], errorHijo);

    return lanzado(pid, static_cast<std::uint32_t>(pid), 0, entrada[1], vida[1]);
}

std::expected<std::optional<int>, std::string> sondear(Proceso& p) {
    if (p.codigo) return p.codigo;
    int r = recoger(p, WNOHANG);
    if (r < 0) return std::unexpected(textoError(errno));
    if (r == 0) return std::nullopt;
    return p.codigo;
}

void matar(Proceso& p) {
    if (p.codigo) return;
    // The end of the life pipe asks the guardian to kill the whole tree at once and then end.
    // Not a signal: SIGTERM from a service manager means an ordered stop to it.
    if (p.pidGuardian) {
        cerrarFd(p.guardia);
        return;
    }
    // Unreaped, the child keeps its pid, so its group's id cannot name anyone else's group.
    if (p.pid > 0) ::kill(-static_cast<pid_t>(p.pid), SIGKILL);
    if (p.manejador.valido())
        senalPidfd(fdDe(p.manejador), SIGKILL);
    else if (p.pid > 0)
        ::kill(static_cast<pid_t>(p.pid), SIGKILL);
}

void esperar(Proceso& p) {
    if (p.codigo) return;
    (void)recoger(p, 0);
}

void liberar(Proceso& p) {
    if (!p.codigo) (void)sondear(p);
    cerrarFd(p.manejador);
    cerrarFd(p.guardia);
}

bool escribir(Tuberia& t, std::string_view bytes) {
    if (!t.extremo.valido()) return false;
    while (!bytes.empty()) {
        ssize_t n = ::write(fdDe(t.extremo), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void cerrar(Tuberia& t) {
    cerrarFd(t.extremo);
}

}  // namespace lumbaro::plataforma
