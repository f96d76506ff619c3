// Reading files someone else may have written or replaced, on Win32. A reparse point (a
// symbolic link, a junction) is opened as itself and refused, never followed; anything that is
// not a file on disk (a pipe, a console, a device) is refused; nothing past the limit is read.
// Reads beneath a folder open one component at a time relative to the handle of the one before
// (NtCreateFile with a root directory), so swapping a component for a link gains nothing.
#include "plataforma/archivos.hpp"

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>

#include "plataforma/sistema.hpp"
#include "plataforma/windows/texto_windows.hpp"

namespace lumbaro::plataforma {
namespace {

// Closes the handle when it goes out of scope.
struct Asa {
    HANDLE h = INVALID_HANDLE_VALUE;
    explicit Asa(HANDLE x) : h(x ? x : INVALID_HANDLE_VALUE) {}
    Asa(const Asa&) = delete;
    Asa& operator=(const Asa&) = delete;
    Asa& operator=(Asa&& otra) noexcept {
        if (this != &otra) {
            if (valida()) ::CloseHandle(h);
            h = std::exchange(otra.h, INVALID_HANDLE_VALUE);
        }
        return *this;
    }
    ~Asa() {
        if (valida()) ::CloseHandle(h);
    }
    bool valida() const { return h != INVALID_HANDLE_VALUE; }
};

constexpr DWORD compartir = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The last write time counts in 100 ns steps.
IdentidadArchivo identidadDe(const BY_HANDLE_FILE_INFORMATION& info) {
    const auto alto = [](DWORD a, DWORD b) {
        return (static_cast<std::uint64_t>(a) << 32) | static_cast<std::uint64_t>(b);
    };
    return {
        .dispositivo = info.dwVolumeSerialNumber,
        .nodo = alto(info.nFileIndexHigh, info.nFileIndexLow),
        .tamano = alto(info.nFileSizeHigh, info.nFileSizeLow),
        .modificadoNs = static_cast<std::int64_t>(
            alto(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime) * 100)};
}

// A file on disk, no folder and no reparse point; its information in `info`.
bool esArchivoPropio(HANDLE archivo, BY_HANDLE_FILE_INFORMATION& info) {
    if (::GetFileType(archivo) != FILE_TYPE_DISK) return false;
    if (!::GetFileInformationByHandle(archivo, &info)) return false;
    return !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

// Reads an opened file after checking what it is: a file on disk, no folder and no reparse
// point (else invalid_argument), within the limit (else file_too_large), and, when asked, with
// one link only. Reads at most one byte past the limit, for a file that grows. The identity it
// had before the read goes to `identidad` when asked for.
std::expected<std::string, std::error_code> leerAbierto(HANDLE archivo, std::size_t limite,
                                                        bool unSoloEnlace,
                                                        IdentidadArchivo* identidad = nullptr) {
    const auto fallo = [](std::errc e) { return std::unexpected(std::make_error_code(e)); };
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(archivo) != FILE_TYPE_DISK) return fallo(std::errc::invalid_argument);
    if (!::GetFileInformationByHandle(archivo, &info))
        return std::unexpected(errorWindows(::GetLastError()));
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
        return fallo(std::errc::invalid_argument);
    if (identidad) *identidad = identidadDe(info);
    if (unSoloEnlace && info.nNumberOfLinks != 1) return fallo(std::errc::invalid_argument);
    const std::uint64_t tamano =
        (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (tamano > limite) return fallo(std::errc::file_too_large);
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(tamano));
    std::size_t leidos = 0;
    for (;;) {
        if (leidos == bytes.size()) {
            if (bytes.size() > limite) return fallo(std::errc::file_too_large);
            bytes.resize(std::min(limite + 1, bytes.size() + 4096));
        }
        DWORD pedir = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - leidos, 1u << 30));
        DWORD n = 0;
        if (!::ReadFile(archivo, bytes.data() + leidos, pedir, &n, nullptr))
            return std::unexpected(errorWindows(::GetLastError()));
        if (n == 0) break;
        leidos += n;
    }
    if (leidos > limite) return fallo(std::errc::file_too_large);
    bytes.resize(leidos);
    return bytes;
}

// The bytes when there are, without saying why not.
std::optional<std::string> sinMotivo(std::expected<std::string, std::error_code> leido) {
    if (!leido) return std::nullopt;
    return std::move(*leido);
}

// Relative, and no component that names the parent or is empty.
bool esRelativaLimpia(const std::filesystem::path& relativa) {
    if (relativa.empty() || !relativa.is_relative() || relativa.has_root_name()) return false;
    for (const auto& parte : relativa)
        if (parte.empty() || parte == ".." || parte == ".") return false;
    return true;
}

// One component, relative to the folder `raiz`, never following a reparse point.
HANDLE abrirEn(HANDLE raiz, const std::wstring& nombre, bool carpeta) {
    if (nombre.empty() || nombre.size() > 32767 || nombre.find_first_of(L"\\/") != nombre.npos)
        return INVALID_HANDLE_VALUE;
    UNICODE_STRING u{};
    u.Buffer = const_cast<wchar_t*>(nombre.c_str());
    u.Length = static_cast<USHORT>(nombre.size() * sizeof(wchar_t));
    u.MaximumLength = u.Length;
    OBJECT_ATTRIBUTES atributos{};
    InitializeObjectAttributes(&atributos, &u, OBJ_CASE_INSENSITIVE, raiz, nullptr);
    IO_STATUS_BLOCK estado{};
    HANDLE h = nullptr;
    const ULONG opciones = FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT |
                           (carpeta ? FILE_DIRECTORY_FILE : FILE_NON_DIRECTORY_FILE);
    const ACCESS_MASK acceso =
        SYNCHRONIZE | (carpeta ? FILE_TRAVERSE | FILE_READ_ATTRIBUTES : GENERIC_READ);
    NTSTATUS r = ::NtCreateFile(&h, acceso, &atributos, &estado, nullptr, 0, compartir, FILE_OPEN,
                                opciones, nullptr, 0);
    if (r < 0 || !h) return INVALID_HANDLE_VALUE;
    return h;
}

// A folder opened as itself: a real folder, not a reparse point.
bool esCarpetaPropia(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileInformationByHandle(h, &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The file at the path for reading, a reparse point opened as itself. Opening a pipe's name
// fails at once when it is busy; it never waits for a writer.
HANDLE abrirParaLeer(const std::filesystem::path& ruta) {
    return ::CreateFileW(ruta.c_str(), GENERIC_READ, compartir, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

}  // namespace

std::optional<std::string> leerArchivoRegular(const std::filesystem::path& ruta,
                                              std::size_t limite) {
    auto leido = leerArchivoRegularConIdentidad(ruta, limite);
    if (!leido) return std::nullopt;
    return std::move(leido->bytes);
}

std::optional<ArchivoLeido> leerArchivoRegularConIdentidad(const std::filesystem::path& ruta,
                                                           std::size_t limite) {
    Asa archivo(abrirParaLeer(ruta));
    if (!archivo.valida()) return std::nullopt;
    ArchivoLeido r;
    auto bytes = leerAbierto(archivo.h, limite, false, &r.identidad);
    if (!bytes) return std::nullopt;
    r.bytes = std::move(*bytes);
    return r;
}

std::optional<IdentidadArchivo> identidadArchivo(const std::filesystem::path& ruta) {
    // Its attributes only: opening so reads nothing and never waits on a pipe.
    Asa archivo(::CreateFileW(ruta.c_str(), FILE_READ_ATTRIBUTES, compartir, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!archivo.valida()) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!esArchivoPropio(archivo.h, info)) return std::nullopt;
    return identidadDe(info);
}

std::optional<IdentidadArchivo> identidadDestino(const std::filesystem::path& ruta) {
    // Opened through its links, so the attributes are those of the file at the end.
    Asa archivo(::CreateFileW(ruta.c_str(), FILE_READ_ATTRIBUTES, compartir, nullptr, OPEN_EXISTING,
                              0, nullptr));
    if (!archivo.valida()) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!esArchivoPropio(archivo.h, info)) return std::nullopt;
    return identidadDe(info);
}

std::optional<std::string> leerDentroPasoAPaso(const std::filesystem::path& carpeta,
                                               const std::filesystem::path& relativa,
                                               std::size_t limite) {
    auto limpia = relativa.lexically_normal();
    if (!esRelativaLimpia(limpia)) return std::nullopt;
    Asa actual(::CreateFileW(carpeta.c_str(), FILE_TRAVERSE | FILE_READ_ATTRIBUTES, compartir,
                             nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!actual.valida() || !esCarpetaPropia(actual.h)) return std::nullopt;
    auto ultima = std::prev(limpia.end());
    for (auto parte = limpia.begin(); parte != ultima; ++parte) {
        Asa siguiente(abrirEn(actual.h, parte->wstring(), true));
        if (!siguiente.valida() || !esCarpetaPropia(siguiente.h)) return std::nullopt;
        actual = std::move(siguiente);
    }
    Asa archivo(abrirEn(actual.h, ultima->wstring(), false));
    if (!archivo.valida()) return std::nullopt;
    return sinMotivo(leerAbierto(archivo.h, limite, true));
}

// The system has no single call that resolves a whole path beneath a folder without links:
// the walk is the way here.
std::optional<std::string> leerDentro(const std::filesystem::path& carpeta,
                                      const std::filesystem::path& relativa, std::size_t limite) {
    return leerDentroPasoAPaso(carpeta, relativa, limite);
}

std::expected<std::string, std::error_code> leerParaReemplazar(const std::filesystem::path& ruta,
                                                               std::size_t limite) {
    Asa archivo(abrirParaLeer(ruta));
    if (!archivo.valida()) {
        DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
        return std::unexpected(errorWindows(error));
    }
    return leerAbierto(archivo.h, limite, false);
}

}  // namespace lumbaro::plataforma
