#pragma once
#include <expected>
#include <filesystem>
#include <system_error>

namespace lumbaro::plataforma {

// Renames the file over the target, replacing it in one step, written through to the disk.
std::expected<void, std::error_code> reemplazarArchivo(const std::filesystem::path& origen,
                                                       const std::filesystem::path& destino);

// LOCALAPPDATA, else the temporary folder: where the program keeps its data folder.
std::filesystem::path dirDatosUsuario();

}  // namespace lumbaro::plataforma
