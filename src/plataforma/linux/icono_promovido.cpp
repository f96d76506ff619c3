// The icon's place next to the clock. Apart from the older tray's objects (which the core's
// tests drive for real) so that those tests can answer it from the fake.
#include "plataforma/bandeja_vieja.hpp"

namespace lumbaro::plataforma {

std::string promoverIcono() {
    // This desktop keeps no per-icon visibility setting: nothing was looked for, so nothing is
    // said (a line about a registry key that does not exist here would only worry the reader).
    return {};
}

}  // namespace lumbaro::plataforma
