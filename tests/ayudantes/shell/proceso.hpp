#pragma once
// The shell's helper program as a child process of a test: lines to its standard input, lines
// from its standard output collected by a thread and waited for by prefix.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "comun/proc.hpp"

extern char** environ;

namespace lumbaro::pruebas {

// The live processes below `raiz` whose name starts with `nombre` (the web engine's are
// "WebKitWebProces" and "WebKitNetworkPr", cut by the kernel to 15 characters).
inline std::vector<pid_t> procesosDebajo(pid_t raiz, const std::string& nombre) {
    std::map<pid_t, std::vector<std::pair<pid_t, std::string>>> hijos;  // parent -> (pid, stat)
    for (const auto& d : std::filesystem::directory_iterator("/proc")) {
        std::string n = d.path().filename();
        if (n.empty() || n.find_first_not_of("0123456789") != std::string::npos) continue;
        // A process that ended since the listing reads as empty and does not count.
        const std::string stat = leerDeProc(d.path() / "stat");
        auto cierre = stat.rfind(')');
        if (cierre == std::string::npos) continue;
        std::istringstream resto(stat.substr(cierre + 1));
        std::string estado;
        pid_t padre = 0;
        resto >> estado >> padre;
        hijos[padre].push_back({pid_t(std::stoi(n)), stat.substr(0, cierre + 1) + " " + estado});
    }
    std::vector<pid_t> r;
    std::vector<pid_t> pendientes{raiz};
    while (!pendientes.empty()) {
        pid_t p = pendientes.back();
        pendientes.pop_back();
        for (const auto& [pid, stat] : hijos[p]) {
            pendientes.push_back(pid);
            if (stat.find("(" + nombre) != std::string::npos && !stat.ends_with(" Z"))
                r.push_back(pid);
        }
    }
    return r;
}

// How many live processes of the web engine run below the process.
inline int procesosDelMotor(pid_t raiz) {
    return static_cast<int>(procesosDebajo(raiz, "WebKit").size());
}

inline std::string rutaPrograma() {
    return std::string(LUMBARO_DIR_BUILD) + "/ayudantes/shell_programa";
}

struct Hijo {
    pid_t pid = -1;
    int entrada = -1;
    std::thread lector;
    std::mutex mutex;
    std::condition_variable cambio;
    std::vector<std::string> lineas;  // guarded by mutex
    bool cerrado = false;             // guarded by mutex
    std::optional<int> estado;

    explicit Hijo(std::vector<std::string> argumentos) {
        int aHijo[2], deHijo[2];
        // The copies made by dup2 at 0 and 1 lose the close-on-exec flag, while the original ends
        // close in the child. Otherwise it would hold the write end of its own input and never see
        // it end.
        if (::pipe2(aHijo, O_CLOEXEC) != 0 || ::pipe2(deHijo, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t acciones;
        posix_spawn_file_actions_init(&acciones);
        posix_spawn_file_actions_adddup2(&acciones, aHijo[0], 0);
        posix_spawn_file_actions_adddup2(&acciones, deHijo[1], 1);
        argumentos.insert(argumentos.begin(), rutaPrograma());
        std::vector<char*> argv;
        // The pointers refer to the strings in argumentos, so the program path is inserted first:
        // a later insertion could move them.
        for (auto& a : argumentos) argv.push_back(a.data());
        argv.push_back(nullptr);
        // The child gets the environment as it stands now, including variables the test has set
        // beforehand.
        if (posix_spawn(&pid, argv[0], &acciones, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("posix_spawn");
        posix_spawn_file_actions_destroy(&acciones);
        ::close(aHijo[0]);
        ::close(deHijo[1]);
        entrada = aHijo[1];
        lector = std::thread([this, fd = deHijo[0]] {
            std::string resto;
            char bufer[4096];
            for (;;) {
                ssize_t n = ::read(fd, bufer, sizeof bufer);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                resto.append(bufer, std::size_t(n));
                // Incomplete text waits in resto: reads of "ab\ncd" and "ef\n" give the lines "ab"
                // and "cdef". A last piece without a newline is not delivered.
                for (std::size_t i; (i = resto.find('\n')) != std::string::npos;) {
                    std::lock_guard b(mutex);
                    lineas.push_back(resto.substr(0, i));
                    resto.erase(0, i + 1);
                    cambio.notify_all();
                }
            }
            ::close(fd);
            std::lock_guard b(mutex);
            // Wakes waiters whose line can no longer come, so they need not sit out their timeout.
            cerrado = true;
            cambio.notify_all();
        });
    }

    ~Hijo() {
        // Once estado is set the child has been reaped and its number may belong to another
        // process, so no signal is sent.
        if (!estado) ::kill(pid, SIGKILL);
        esperarFin(std::chrono::seconds(10));
        if (entrada >= 0) ::close(entrada);
        if (lector.joinable()) lector.join();
    }

    void escribir(const std::string& linea) {
        std::string l = linea + "\n";
        [[maybe_unused]] auto n = ::write(entrada, l.data(), l.size());
    }

    // The first line (counting from `desde`) that starts with the prefix.
    std::optional<std::string> esperarLinea(
        const std::string& prefijo, std::chrono::milliseconds plazo = std::chrono::seconds(20),
        std::size_t desde = 0) {
        std::unique_lock b(mutex);
        std::optional<std::string> hallada;
        // Lines are checked before cerrado, so a match is found even after the output ended. Lines
        // are not consumed: to wait for a new answer, take cuantasLineas() before writing and pass
        // it as desde; with 3, indexes 0 to 2 are ignored.
        cambio.wait_for(b, plazo, [&] {
            for (std::size_t i = desde; i < lineas.size(); ++i)
                if (lineas[i].starts_with(prefijo)) {
                    hallada = lineas[i];
                    return true;
                }
            return cerrado;
        });
        return hallada;
    }

    std::size_t cuantasLineas() {
        std::lock_guard b(mutex);
        return lineas.size();
    }

    std::vector<std::string> todas() {
        std::lock_guard b(mutex);
        return lineas;
    }

    // The exit status, once the process ended within the time.
    std::optional<int> esperarFin(std::chrono::milliseconds plazo) {
        // A child can be reaped only once, so the first result is kept for later calls.
        if (estado) return estado;
        auto fin = std::chrono::steady_clock::now() + plazo;
        for (;;) {
            int s = 0;
            pid_t r = ::waitpid(pid, &s, WNOHANG);
            if (r == pid) {
                // A child killed by a signal reports 128 plus its number: SIGKILL, 9, gives 137,
                // while a normal exit with 3 gives 3.
                estado = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
                return estado;
            }
            if (std::chrono::steady_clock::now() > fin) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
};

}  // namespace lumbaro::pruebas
