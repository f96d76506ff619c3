#pragma once
// The command line and the computer's name.
#include <optional>
#include <span>
#include <string>

namespace lumbaro {

struct Banderas {
    bool salir = false;   // "--salir"
    bool oculta = false;  // "--oculta"
};

// Every argument, the program's path included, compared whole and case-sensitively; any other
// argument is ignored.
Banderas leerBanderas(std::span<const std::string> argumentos);

// COMPUTERNAME when set and valid UTF-8 (even empty), else the host name when valid, else
// "esta computadora". Pure: the caller passes both sources.
std::string elegirNombre(const char* computername, const std::optional<std::string>& host);

// The same from the real environment and host.
std::string nombreDelEquipo();

}  // namespace lumbaro
