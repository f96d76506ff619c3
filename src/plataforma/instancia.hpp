#pragma once
// One instance per user: a later launch hands its arguments to the running one and ends.
#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace lumbaro::plataforma {

enum class Instancia { primera, otra };

// Becomes the running instance, or, when one already runs, hands it the arguments and the
// working directory and answers `otra` (the caller then ends with status 0 at once). Writes
// nothing in the data directory.
std::expected<Instancia, std::string> tomarInstancia(const std::vector<std::string>& argumentos);

// Later launches reach this handler on the main thread, one call each; launches that arrive
// before it is set are kept and delivered once it is.
void alOtraInstancia(
    std::function<void(std::vector<std::string> argumentos, std::string directorio)> manejador);

}  // namespace lumbaro::plataforma
