// Files written in one piece, the computer's name and the program's path on Win32.
#include "plataforma/sistema.hpp"

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "plataforma/windows/texto_windows.hpp"

namespace lumbaro::plataforma {

namespace {

std::error_code errorDelSistema() {
    return errorWindows(::GetLastError());
}

std::expected<void, std::error_code> escribirTodo(HANDLE archivo, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD escritos = 0;
        DWORD parte = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        if (!::WriteFile(archivo, bytes.data(), parte, &escritos, nullptr))
            return std::unexpected(errorDelSistema());
        bytes.remove_prefix(escritos);
    }
    return {};
}

constexpr DWORD compartirTodo = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Cuts the file back to `tamano`. An append handle cannot: that needs write access, with which a
// handle no longer appends by itself. A second handle, opened from the first, reaches the same
// file even once the rotation renamed it.
void recortar(HANDLE archivo, LARGE_INTEGER tamano) {
    HANDLE escritura = ::ReOpenFile(archivo, FILE_WRITE_DATA, compartirTodo, 0);
    if (escritura == INVALID_HANDLE_VALUE) return;
    FILE_END_OF_FILE_INFO fin{};
    fin.EndOfFile = tamano;
    (void)::SetFileInformationByHandle(escritura, FileEndOfFileInfo, &fin, sizeof fin);
    ::CloseHandle(escritura);
}

// Appends from several handles at once can lose lines here (the end of the file is read and
// written as two steps on some file systems): this process writes one append at a time.
std::mutex mutexAgregar;

}  // namespace

std::expected<void, std::error_code> agregarAlFinal(const std::filesystem::path& ruta,
                                                    std::string_view bytes) {
    std::lock_guard bloqueo(mutexAgregar);
    // Others may read, write, rename and delete the file meanwhile (the rotation does).
    HANDLE archivo =
        ::CreateFileW(ruta.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                      compartirTodo, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (archivo == INVALID_HANDLE_VALUE) return std::unexpected(errorDelSistema());
    LARGE_INTEGER antes{};
    const bool conTamano = ::GetFileSizeEx(archivo, &antes) != 0;
    auto r = escribirTodo(archivo, bytes);
    // A full disk can take part of the bytes: they are taken back, so the next line does not
    // start glued to a torn one.
    if (!r && conTamano) recortar(archivo, antes);
    ::CloseHandle(archivo);
    return r;
}

std::expected<void, std::error_code> escribirSincronizado(const std::filesystem::path& ruta,
                                                          std::string_view bytes) {
    HANDLE archivo = ::CreateFileW(ruta.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (archivo == INVALID_HANDLE_VALUE) return std::unexpected(errorDelSistema());
    auto r = escribirTodo(archivo, bytes);
    if (r && !::FlushFileBuffers(archivo)) r = std::unexpected(errorDelSistema());
    if (!::CloseHandle(archivo) && r) r = std::unexpected(errorDelSistema());
    return r;
}

std::expected<void, std::error_code> crearSincronizado(const std::filesystem::path& ruta,
                                                       std::string_view bytes) {
    // CREATE_NEW fails on any existing name, a reparse point included, and follows nothing.
    HANDLE archivo = ::CreateFileW(ruta.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                   CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (archivo == INVALID_HANDLE_VALUE) {
        DWORD error = ::GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
            return std::unexpected(std::make_error_code(std::errc::file_exists));
        return std::unexpected(errorWindows(error));
    }
    auto r = escribirTodo(archivo, bytes);
    if (r && !::FlushFileBuffers(archivo)) r = std::unexpected(errorDelSistema());
    if (!::CloseHandle(archivo) && r) r = std::unexpected(errorDelSistema());
    if (!r) ::DeleteFileW(ruta.c_str());
    return r;
}

std::expected<void, std::error_code> reemplazarArchivo(const std::filesystem::path& origen,
                                                       const std::filesystem::path& destino) {
    // One step for readers; write-through so the rename is on disk when this returns.
    if (!::MoveFileExW(origen.c_str(), destino.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return std::unexpected(errorDelSistema());
    return {};
}

std::optional<std::string> nombreHost() {
    wchar_t nombre[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD largo = static_cast<DWORD>(std::size(nombre));
    if (!::GetComputerNameW(nombre, &largo) || largo == 0) return std::nullopt;
    return utf8(std::wstring_view(nombre, largo));
}

std::expected<std::filesystem::path, std::string> rutaEjecutable() {
    std::wstring ruta(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = ::GetModuleFileNameW(nullptr, ruta.data(), static_cast<DWORD>(ruta.size()));
        if (n == 0)
            return std::unexpected("no encuentro el ejecutable: " + mensajeError(::GetLastError()));
        if (n < ruta.size()) {
            ruta.resize(n);
            return std::filesystem::path(ruta);
        }
        ruta.resize(ruta.size() * 2);
    }
}

std::expected<std::filesystem::path, std::string> dirAutoinicio() {
    // The older tray's logon shortcut lives in the user's Startup folder under APPDATA.
    const wchar_t* appdata = ::_wgetenv(L"APPDATA");
    if (!appdata || !*appdata) return std::unexpected("APPDATA no está definida");
    return std::filesystem::path(appdata) / L"Microsoft" / L"Windows" / L"Start Menu" /
           L"Programs" / L"Startup";
}

std::string_view quienNiegaLaEspera() {
    return "Windows";
}
std::string_view iniciarConElSistema() {
    return "iniciar con Windows";
}

std::filesystem::path dirDatosUsuario() {
    // LOCALAPPDATA, else the temporary folder (GetTempPath's answer).
    const wchar_t* local = ::_wgetenv(L"LOCALAPPDATA");
    if (local && *local) return std::filesystem::path(local);
    std::error_code ec;
    auto temporal = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path(L"C:\\Windows\\Temp") : temporal;
}

}  // namespace lumbaro::plataforma
