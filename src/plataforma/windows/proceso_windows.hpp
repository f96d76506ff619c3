#pragma once
// How the child's command line is written: the quoting the C runtime's argument parser (and
// CommandLineToArgvW) undoes.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace lumbaro::plataforma {

std::wstring argumentoCitado(std::wstring_view argumento);
std::wstring lineaDeOrdenes(const std::filesystem::path& programa,
                            const std::vector<std::string>& argumentos);

}  // namespace lumbaro::plataforma
