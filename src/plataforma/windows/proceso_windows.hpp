#pragma once
// Child processes on Win32 beyond the facility: creation with only the child's own handles
// inherited, and the child's command line in the quoting the C runtime's argument parser (and
// CommandLineToArgvW) undoes.
#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace lumbaro::plataforma {

// CreateProcessW with these standard handles, which must be inheritable, as the only handles
// the child inherits. False with the system's error in GetLastError.
bool crearProceso(const std::wstring& programa, std::wstring& linea, DWORD banderas,
                  const std::wstring& directorio, HANDLE entrada, HANDLE salida, HANDLE error,
                  PROCESS_INFORMATION& pi);

std::wstring argumentoCitado(std::wstring_view argumento);
std::wstring lineaDeOrdenes(const std::filesystem::path& programa,
                            const std::vector<std::string>& argumentos);

}  // namespace lumbaro::plataforma
