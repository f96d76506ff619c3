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
#include <mutex>
#include <system_error>

extern char** environ;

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
                    : ::waitid(P_PID, static_cast<id_t>(p.pid), &info, WEXITED | opciones);
        if (r == 0 || errno != EINTR) return r;
    }
}

// Only async-signal-safe calls from here on: the parent may have other threads.
[[noreturn]] void fallarHijo(int aviso, int error) {
    while (::write(aviso, &error, sizeof error) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

}  // namespace

std::expected<Lanzado, std::string> lanzar(const Lanzamiento& l) {
    ignorarSigpipe();

    // Everything the child needs is prepared before the fork.
    std::string programa = l.programa.string();
    std::string directorio = l.directorio.string();
    std::vector<char*> argv;
    argv.push_back(programa.data());
    std::vector<std::string> args = l.argumentos;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    errno = 0;
    int nice = ::getpriority(PRIO_PROCESS, 0);
    if (errno != 0) nice = 0;
    int prioridad = std::min(nice + 10, 19);

    int entrada[2];
    if (::pipe2(entrada, O_CLOEXEC) != 0) return std::unexpected(textoError(errno));
    int aviso[2];
    if (::pipe2(aviso, O_CLOEXEC) != 0) {
        int e = errno;
        ::close(entrada[0]);
        ::close(entrada[1]);
        return std::unexpected(textoError(e));
    }
    int nulo = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nulo < 0) {
        int e = errno;
        for (int fd : {entrada[0], entrada[1], aviso[0], aviso[1]}) ::close(fd);
        return std::unexpected(textoError(e));
    }

    struct sigaction porDefecto {};
    porDefecto.sa_handler = SIG_DFL;
    sigemptyset(&porDefecto.sa_mask);
    sigset_t ninguna;
    sigemptyset(&ninguna);

    pid_t padre = ::getpid();
    pid_t pid = ::fork();
    if (pid == 0) {
        int avisoHijo = aviso[1];
        ::sigaction(SIGPIPE, &porDefecto, nullptr);
        ::sigprocmask(SIG_SETMASK, &ninguna, nullptr);
        // Ends with us; a parent that died before this call is caught by the check after it.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fallarHijo(avisoHijo, errno);
        if (::getppid() != padre) ::_exit(127);
        ::setsid();
        ::setpriority(PRIO_PROCESS, 0, prioridad);
        // Above 2 first, so no dup2 below clobbers a descriptor still needed.
        int lectura = ::fcntl(entrada[0], F_DUPFD_CLOEXEC, 3);
        int salida = ::fcntl(nulo, F_DUPFD_CLOEXEC, 3);
        if (lectura < 0 || salida < 0) fallarHijo(avisoHijo, errno);
        if (::dup2(lectura, 0) < 0 || ::dup2(salida, 1) < 0 || ::dup2(salida, 2) < 0)
            fallarHijo(avisoHijo, errno);
        if (::chdir(directorio.c_str()) != 0) fallarHijo(avisoHijo, errno);
        // Descriptors opened elsewhere without O_CLOEXEC (a lock, a socket) stay with us.
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        ::execve(programa.c_str(), argv.data(), environ);
        fallarHijo(avisoHijo, errno);
    }

    int errorFork = errno;
    ::close(entrada[0]);
    ::close(aviso[1]);
    ::close(nulo);
    if (pid < 0) {
        ::close(entrada[1]);
        ::close(aviso[0]);
        return std::unexpected(textoError(errorFork));
    }

    // The child's errno arrives here when it could not start; end of file means exec worked.
    int errorHijo = 0;
    ssize_t leidos;
    do {
        leidos = ::read(aviso[0], &errorHijo, sizeof errorHijo);
    } while (leidos < 0 && errno == EINTR);
    ::close(aviso[0]);
    if (leidos == static_cast<ssize_t>(sizeof errorHijo)) {
        ::close(entrada[1]);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return std::unexpected(textoError(errorHijo));
    }

    // A full pipe must not block the caller: the write then fails instead.
    ::fcntl(entrada[1], F_SETFL, ::fcntl(entrada[1], F_GETFL) | O_NONBLOCK);

    Proceso proceso;
    proceso.pid = static_cast<std::uint32_t>(pid);
    // Unreaped, the child's pid cannot be reused, so opening its pidfd now is race-free.
    proceso.manejador.valor = abrirPidfd(pid);
    return Lanzado{proceso, Tuberia{Manejador{entrada[1]}}};
}

std::expected<std::optional<int>, std::string> sondear(Proceso& p) {
    if (p.codigo) return p.codigo;
    siginfo_t info;
    if (esperarHijo(p, info, WNOHANG) != 0) return std::unexpected(textoError(errno));
    if (info.si_pid == 0) return std::nullopt;
    p.codigo = decodificar(info);
    return p.codigo;
}

void matar(Proceso& p) {
    if (p.codigo) return;
    if (p.manejador.valido())
        senalPidfd(fdDe(p.manejador), SIGKILL);
    else if (p.pid > 0)
        ::kill(static_cast<pid_t>(p.pid), SIGKILL);
}

void esperar(Proceso& p) {
    if (p.codigo) return;
    siginfo_t info;
    if (esperarHijo(p, info, 0) == 0) p.codigo = decodificar(info);
}

void liberar(Proceso& p) {
    if (!p.codigo) (void)sondear(p);
    cerrarFd(p.manejador);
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
