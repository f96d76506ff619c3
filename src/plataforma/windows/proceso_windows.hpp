#pragma once
// Child processes on Win32 beyond the facility: creation with only the child's own handles
// inherited, and the child's command line in the quoting the C runtime's argument parser (and
// CommandLineToArgvW) undoes.
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumbaro::plataforma {

// CreateProcessW with these standard handles, which must be inheritable, as the only handles
// the child inherits. False with the system's error in GetLastError.
bool crearProceso(const std::wstring& programa, std::wstring& linea, DWORD banderas,
                  const std::wstring& directorio, HANDLE entrada, HANDLE salida, HANDLE error,
                  PROCESS_INFORMATION& pi);

// A short-lived helper (no window) whose output, and when asked its errors apart, come to pipes
// of ours; its input is the null device, as are its errors when not asked for. The process and
// the read ends (`errores` null when not asked for) are the caller's to close.
struct Leyendo {
    HANDLE proceso = nullptr;
    HANDLE salida = nullptr;
    HANDLE errores = nullptr;
};
std::optional<Leyendo> lanzarLeyendo(const std::filesystem::path& programa,
                                     const std::vector<std::string>& argumentos,
                                     bool erroresAparte);

// Takes what the pipe holds now, without waiting; false once every writer has closed it.
bool tomarDisponible(HANDLE lectura, std::string& destino);

std::wstring argumentoCitado(std::wstring_view argumento);
std::wstring lineaDeOrdenes(const std::filesystem::path& programa,
                            const std::vector<std::string>& argumentos);

}  // namespace lumbaro::plataforma
