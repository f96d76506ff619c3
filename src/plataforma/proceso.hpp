#pragma once
// Child processes: spawn with a piped standard input, poll, kill, wait.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumbaro::plataforma {

// A program's file name on this system from its bare name: the name itself, or with ".exe".
std::filesystem::path nombrePrograma(std::string_view nombre);

struct Lanzamiento {
    std::filesystem::path programa;
    std::vector<std::string> argumentos;  // without the program itself
    std::filesystem::path directorio;     // working directory
    // A helper that becomes the child's parent and holds its whole tree, where the system needs
    // one (on Linux, lumbaro-guardia beside the program); empty or missing: none.
    std::filesystem::path guardian = {};
    // How long the guardian gives the child to end on its own when a service manager asks it to
    // stop (the child then gets the line "parar"); zero: the guardian's own default.
    std::chrono::milliseconds plazoParada = {};
};

// An operating-system handle the core only carries: a file descriptor (a pidfd, a pipe's end)
// on Linux, a HANDLE on Windows. Wide enough for either.
struct Manejador {
    std::intptr_t valor = -1;  // -1 when none
    bool valido() const { return valor != -1; }
};

// A running or exited child. Plain handle values; release with `liberar`.
struct Proceso {
    std::uint32_t pid = 0;
    Manejador manejador;        // the process itself
    Manejador guardia;          // keeps the guard of its process group waiting
    std::optional<int> codigo;  // set once the exit has been collected; the pid is then free
    // The helper that holds the child's tree, when there is one: `manejador` is then the
    // helper's, which ends with the child's status.
    std::uint32_t pidGuardian = 0;
};

// The write end of the child's standard input.
struct Tuberia {
    Manejador extremo;
};

struct Lanzado {
    Proceso proceso;
    Tuberia entrada;
};

// Starts the program: environment inherited, standard input a new pipe, output and errors to
// the null device, its own session (no controlling terminal), nice +10. Everything it starts is
// ended with it: when its exit is collected, when it is killed, and when this program ends in
// any way. With the guardian (Linux) that holds for its whole tree, whatever group or session a
// descendant moves to; without it, for its process group, and the child itself is killed when
// the thread that launched it ends, so launch from a thread that lives as long as the child
// should. The error is the operating system's message, also for a program that cannot be
// executed.
std::expected<Lanzado, std::string> lanzar(const Lanzamiento& lanzamiento);

// Without blocking: nullopt while it runs; its exit code once it has exited (minus the signal
// number when a signal ended it). An error when the poll itself fails. Collects the exit, so
// no zombie is left, and kills what is left of its process group.
std::expected<std::optional<int>, std::string> sondear(Proceso& proceso);

// Kills it and its process group at once (SIGKILL; with the guardian, its whole tree); nothing
// once its exit has been collected.
void matar(Proceso& proceso);

// Waits without limit for it to end and collects its exit.
void esperar(Proceso& proceso);

// Closes its handles, collecting its exit first when it has already ended.
void liberar(Proceso& proceso);

// Writes the bytes whole without ever blocking; false when the write fails: the child is gone
// or has closed its input, or it has left a full pipe unread. Never raises SIGPIPE.
bool escribir(Tuberia& tuberia, std::string_view bytes);
void cerrar(Tuberia& tuberia);

}  // namespace lumbaro::plataforma
