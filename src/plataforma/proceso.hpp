#pragma once
// Child processes: spawn with a piped standard input, poll, kill, wait.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumbaro::plataforma {

struct Lanzamiento {
    std::filesystem::path programa;
    std::vector<std::string> argumentos;  // without the program itself
    std::filesystem::path directorio;     // working directory
};

// A running or exited child. Plain handle values; release with `liberar`.
struct Proceso {
    std::uint32_t pid = 0;
    int manejador = -1;  // OS handle (a pidfd on Linux), -1 when none
};

// The write end of the child's standard input.
struct Tuberia {
    int fd = -1;
};

struct Lanzado {
    Proceso proceso;
    Tuberia entrada;
};

// Starts the program: environment inherited, standard input a new pipe, output and errors to
// the null device, no controlling terminal, reduced priority, and it ends if we die.
// The error is the operating system's message.
std::expected<Lanzado, std::string> lanzar(const Lanzamiento& lanzamiento);

// Without blocking: nullopt while it runs; its exit code once it has exited (minus the signal
// number when a signal ended it). An error when the poll itself fails.
std::expected<std::optional<int>, std::string> sondear(Proceso& proceso);

// Kills it at once.
void matar(Proceso& proceso);

// Waits without limit for it to end.
void esperar(Proceso& proceso);

// Closes its handles (reaping it if it has exited, so no zombie is left).
void liberar(Proceso& proceso);

// Writes the bytes whole; false when the write fails (for example the child is gone). Never
// raises SIGPIPE.
bool escribir(Tuberia& tuberia, std::string_view bytes);
void cerrar(Tuberia& tuberia);

}  // namespace lumbaro::plataforma
