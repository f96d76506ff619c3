// Plays the program for the process tests: launches the command given on its command line the
// way the program launches its worker, then waits to be killed.
#include <unistd.h>

#include <cstdio>

#include "plataforma/proceso.hpp"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    lumbaro::plataforma::Lanzamiento l{argv[1], {argv + 2, argv + argc}, "/", {}};
    auto lanzado = lumbaro::plataforma::lanzar(l);
    if (!lanzado) {
        std::fprintf(stderr, "%s\n", lanzado.error().c_str());
        return 1;
    }
    for (;;) ::pause();
}
