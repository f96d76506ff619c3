// Start at logon: the per-user Run value "Lumbaro" holding the quoted program path and
// " --oculta", marked approved in Explorer's StartupApproved list, where the user's own
// switch in the task manager lives.
#include "plataforma/autoinicio.hpp"

#include <windows.h>

#include <array>

#include "plataforma/manifiesto.hpp"
#include "plataforma/sistema.hpp"
#include "plataforma/windows/autoinicio_windows.hpp"
#include "plataforma/windows/texto_windows.hpp"

namespace lumbaro::plataforma {

namespace {

constexpr const wchar_t* claveRun = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* claveAprobados =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

std::wstring nombreValor() {
    return ancho(manifiesto::producto);
}

std::string fallo(const char* que, LSTATUS r) {
    return std::string(que) + ": " + mensajeError(static_cast<unsigned long>(r));
}

}  // namespace

std::wstring comandoAutoinicio(const std::wstring& programa) {
    return L"\"" + programa + L"\" " + ancho(manifiesto::argumentoInicio);
}

std::expected<void, std::string> ponerAutoinicio(bool activo) {
    const std::wstring nombre = nombreValor();
    if (!activo) {
        LSTATUS r = ::RegDeleteKeyValueW(HKEY_CURRENT_USER, claveRun, nombre.c_str());
        if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND)
            return std::unexpected(fallo("Run", r));
        ::RegDeleteKeyValueW(HKEY_CURRENT_USER, claveAprobados, nombre.c_str());
        return {};
    }
    auto programa = rutaEjecutable();
    if (!programa) return std::unexpected(programa.error());
    const std::wstring comando = comandoAutoinicio(programa->wstring());
    LSTATUS r =
        ::RegSetKeyValueW(HKEY_CURRENT_USER, claveRun, nombre.c_str(), REG_SZ, comando.c_str(),
                          static_cast<DWORD>((comando.size() + 1) * sizeof(wchar_t)));
    if (r != ERROR_SUCCESS) return std::unexpected(fallo("Run", r));
    // 2 in the first byte: enabled; the rest (a time the user switched it off) stays zero.
    std::array<BYTE, 12> aprobado{2};
    r = ::RegSetKeyValueW(HKEY_CURRENT_USER, claveAprobados, nombre.c_str(), REG_BINARY,
                          aprobado.data(), static_cast<DWORD>(aprobado.size()));
    if (r != ERROR_SUCCESS) return std::unexpected(fallo("StartupApproved", r));
    return {};
}

std::expected<bool, std::string> autoinicioActivo() {
    const std::wstring nombre = nombreValor();
    DWORD tipo = 0, largo = 0;
    LSTATUS r = ::RegGetValueW(HKEY_CURRENT_USER, claveRun, nombre.c_str(), RRF_RT_ANY, &tipo,
                               nullptr, &largo);
    if (r == ERROR_FILE_NOT_FOUND) return false;
    if (r != ERROR_SUCCESS) return std::unexpected(fallo("Run", r));
    // An odd first byte: the user switched the entry off.
    std::array<BYTE, 12> aprobado{};
    DWORD largoAprobado = static_cast<DWORD>(aprobado.size());
    r = ::RegGetValueW(HKEY_CURRENT_USER, claveAprobados, nombre.c_str(), RRF_RT_REG_BINARY,
                       nullptr, aprobado.data(), &largoAprobado);
    if (r == ERROR_SUCCESS && largoAprobado > 0 && (aprobado[0] & 1)) return false;
    return true;
}

}  // namespace lumbaro::plataforma
