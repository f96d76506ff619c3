#pragma once
// For the tests' programs: the standard input read line by line, and, for those that stand
// outside the Win32 layer and link none of it (the stand-in worker, the stand-in runtime, the
// end-to-end test), text from the system's UTF-16.
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace lumbaro::pruebas {

inline std::string utf8(std::wstring_view w) {
    if (w.empty()) return {};
    int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                  nullptr, nullptr);
    std::string r(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), r.data(), n, nullptr,
                          nullptr);
    return r;
}

// Hands each line of the standard input, without its '\n', to `porLinea` until it gives a
// value, which is returned; none once the input ends.
template <class PorLinea>
std::optional<int> porCadaLinea(PorLinea porLinea) {
    HANDLE entrada = ::GetStdHandle(STD_INPUT_HANDLE);
    std::string pendiente;
    char bufer[512];
    DWORD leidos = 0;
    while (::ReadFile(entrada, bufer, sizeof bufer, &leidos, nullptr) && leidos > 0) {
        pendiente.append(bufer, leidos);
        for (auto fin = pendiente.find('\n'); fin != std::string::npos;
             fin = pendiente.find('\n')) {
            std::string linea = pendiente.substr(0, fin);
            pendiente.erase(0, fin + 1);
            if (auto r = porLinea(linea)) return r;
        }
    }
    return std::nullopt;
}

}  // namespace lumbaro::pruebas
