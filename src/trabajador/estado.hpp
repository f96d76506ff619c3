#pragma once
// The worker's status file, "estado.json", counted only while it belongs to the running worker,
// and read once into the members the program itself looks at.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/datos.hpp"

namespace lumbaro {

struct EstadoLeido {
    EstadoLeido() = default;
    // Takes the record as the worker wrote it and reads its members out of it.
    EstadoLeido(nlohmann::json registro);  // NOLINT: a record converts implicitly

    nlohmann::json crudo;                   // the record, passed to the page verbatim; or null
    std::optional<std::string> palabra;     // `estado`, the worker's state word
    std::optional<std::string> url;         // `url`, the registration page's address
    std::optional<double> avance;           // `avance`, any kind of number
    std::optional<std::string> miniatura;   // `trabajo.miniatura`, the thumbnail's path
    std::optional<std::string> tipTitulo;   // `tip[0]`, the tooltip's first line
    std::optional<std::string> tipDetalle;  // `tip[1]`, its second line

    bool hay() const { return !crudo.is_null(); }
    // The registration address while the worker waits for the user to link this computer.
    std::optional<std::string> linkAlta() const;
};

// The file when a worker is held and the file is an object whose `pid` is a non-negative
// integer (not 1234.0) equal to that worker's id; nothing otherwise. Parsed again only when the
// file's identity changed since `ultimo` (leerJsonSiCambio); a new `ultimo` reads it afresh.
EstadoLeido leerEstadoTrabajador(const std::filesystem::path& dirDatos,
                                 std::optional<std::uint32_t> pid, JsonLeido& ultimo);

}  // namespace lumbaro
