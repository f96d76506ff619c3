// Plays the worker for the descriptor test: writes the numbers of the descriptors it was started
// with, one a line, to the file named on its command line, then waits for its input to end.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::string lista;
    DIR* d = ::opendir("/proc/self/fd");
    if (!d) return 1;
    const int propio = ::dirfd(d);
    while (const dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.') continue;
        if (std::atoi(e->d_name) == propio) continue;
        lista += e->d_name;
        lista += '\n';
    }
    ::closedir(d);
    // Written once the listing is over, so the file's own descriptor is not in it.
    std::FILE* f = std::fopen(argv[1], "w");
    if (!f) return 1;
    std::fputs(lista.c_str(), f);
    std::fclose(f);
    char c;
    while (::read(0, &c, 1) > 0) {
    }
    return 0;
}
