#pragma once
// One HTTP GET for the update facility, on each platform's own client.
#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace lumbaro::actualizacion {

// Takes each piece of the body as it arrives; false stops the transfer as an error.
using Sumidero = std::function<bool(std::string_view)>;

// Asks for "application/json" with the facility's user agent, follows at most five
// redirections when told to, checks certificates, and answers the status code. Proxies come
// only from the system's usual configuration.
std::expected<long, std::string> pedir(const std::string& url, bool seguirRedirecciones,
                                       std::chrono::milliseconds conexion,
                                       std::chrono::milliseconds total, const Sumidero& sumidero);

// "lumbaro-actualizacion/" and the program's version.
std::string agenteActualizacion();

}  // namespace lumbaro::actualizacion
