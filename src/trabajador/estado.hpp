#pragma once
// The worker's status file, "estado.json", counted only while it belongs to the running worker.
#include <cstdint>
#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

namespace lumbaro {

// The parsed file when a worker is held and the file is an object whose `pid` is a
// non-negative integer (not 1234.0) equal to that worker's id; null otherwise. Never cached.
nlohmann::json leerEstadoTrabajador(const std::filesystem::path& dirDatos,
                                    std::optional<std::uint32_t> pid);

}  // namespace lumbaro
