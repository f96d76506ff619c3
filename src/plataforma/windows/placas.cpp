// The adapter list through DXGI, in a short-lived process: the program starts itself again with
// a private argument, and that process lists the adapters and prints them as JSON. DXGI leaves
// the graphics stack loaded in the process that lists (the display driver's user-mode DLLs;
// under Wine wined3d, OpenGL and Mesa with its threads), tens of MB that would stay in the
// long-running one for nothing.
#include "plataforma/placas.hpp"

#include <windows.h>

#include <algorithm>
#include <mutex>
#include <optional>

#include "plataforma/placas_json.hpp"
#include "plataforma/sistema.hpp"
#include "plataforma/windows/placas_windows.hpp"
#include "plataforma/windows/proceso_windows.hpp"
#include "plataforma/windows/texto_windows.hpp"

namespace lumbaro::plataforma {

Placa placaDesdeDescripcion(UINT indice, const dxgi::DescripcionAdaptador1& d) {
    // A name that fills the whole array has no NUL, so the array's size bounds the scan.
    std::size_t largo = 0;
    while (largo < std::size(d.Description) && d.Description[largo] != L'\0') ++largo;
    std::wstring_view nombre(d.Description, largo);
    auto blanco = [](wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); };
    while (!nombre.empty() && blanco(nombre.front())) nombre.remove_prefix(1);
    while (!nombre.empty() && blanco(nombre.back())) nombre.remove_suffix(1);
    Placa p;
    p.indice = indice;
    // Invalid UTF-16 (a lone surrogate) comes out as U+FFFD.
    p.nombre = utf8(nombre);
    // Bytes to whole MiB, rounded down: 8589934592 gives 8192, and less than 1048576 gives 0.
    p.memoriaMb = static_cast<std::uint64_t>(d.DedicatedVideoMemory) >> 20;
    p.software = (d.Flags & dxgi::banderaSoftware) != 0;
    return p;
}

std::vector<Placa> enumerarPlacas(dxgi::Fabrica1* fabrica) {
    std::vector<Placa> placas;
    for (UINT i = 0; i < 16; ++i) {
        dxgi::Adaptador1* adaptador = nullptr;
        // EnumAdapters1 fails once i passes the last adapter, which ends the walk before 16.
        if (FAILED(fabrica->tabla->EnumAdapters1(fabrica, i, &adaptador)) || !adaptador) break;
        dxgi::DescripcionAdaptador1 d{};
        // A skipped adapter leaves a gap in the indices: if 1 fails, the list holds 0 and 2.
        if (SUCCEEDED(adaptador->tabla->GetDesc1(adaptador, &d)))
            placas.push_back(placaDesdeDescripcion(i, d));
        adaptador->tabla->Release(adaptador);
    }
    return placas;
}

std::vector<Placa> listarPlacasEnEsteProceso() {
    HMODULE modulo = ::LoadLibraryExW(L"dxgi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!modulo) return {};
    using Crear = HRESULT(WINAPI*)(const GUID*, void**);
    auto crear = reinterpret_cast<Crear>(
        reinterpret_cast<void*>(::GetProcAddress(modulo, "CreateDXGIFactory1")));
    std::vector<Placa> placas;
    void* fabrica = nullptr;
    if (crear && SUCCEEDED(crear(&dxgi::iidFabrica1, &fabrica)) && fabrica) {
        auto* f = static_cast<dxgi::Fabrica1*>(fabrica);
        placas = enumerarPlacas(f);
        f->tabla->Release(f);
    }
    ::FreeLibrary(modulo);
    return placas;
}

namespace {

constexpr std::size_t maxSalida = 64 * 1024;  // 16 entries take about 3 KB

std::mutex mutexPrograma;
std::filesystem::path programaPlacas;  // guarded by mutexPrograma; empty: this program

// A listing process under way: the read end of its output, and its time.
struct Listado {
    HANDLE proceso = nullptr;
    HANDLE lectura = nullptr;
    std::chrono::steady_clock::time_point fin;
};

// Starts the program with the argument, its output into a pipe; none when it cannot start.
std::optional<Listado> empezar(const std::filesystem::path& programa,
                               std::chrono::milliseconds plazo) {
    auto hijo = lanzarLeyendo(programa, {std::string(argumentoPlacas)}, false);
    if (!hijo) return std::nullopt;
    return Listado{hijo->proceso, hijo->salida, std::chrono::steady_clock::now() + plazo};
}

// Waits on the calling thread (no thread of its own: under Wine each costs about 1 MB that
// stays) for the process to end and reads what it printed; none when it did not end well in
// its time, or printed too much, and then it is ended.
std::optional<std::string> terminar(Listado& l) {
    std::string salida;
    bool termino = false;
    for (;;) {
        termino = ::WaitForSingleObject(l.proceso, 50) == WAIT_OBJECT_0;
        const bool abierta = tomarDisponible(l.lectura, salida);
        if ((termino && !abierta) || salida.size() > maxSalida ||
            std::chrono::steady_clock::now() >= l.fin)
            break;
        if (termino) {
            // Ended, but its output is still open (held by a child of its own): what is there.
            tomarDisponible(l.lectura, salida);
            break;
        }
    }
    const bool bien = termino && salida.size() <= maxSalida;
    if (!termino) ::TerminateProcess(l.proceso, 1);
    DWORD estado = 1;
    if (termino) ::GetExitCodeProcess(l.proceso, &estado);
    ::CloseHandle(l.lectura);
    ::CloseHandle(l.proceso);
    if (!bien || estado != 0) return std::nullopt;
    return salida;
}

std::filesystem::path programaListado() {
    {
        std::lock_guard b(mutexPrograma);
        if (!programaPlacas.empty()) return programaPlacas;
    }
    auto propio = rutaEjecutable();
    return propio ? *propio : std::filesystem::path();
}

// Loading DXGI and the drivers behind it takes up to about a second cold.
constexpr auto plazoListado = std::chrono::seconds(10);

std::vector<Placa> listarAhora() {
    const auto programa = programaListado();
    return programa.empty() ? std::vector<Placa>{} : listarPlacasCon(programa, plazoListado);
}

std::mutex mutexAdelanto;
std::optional<Listado> enCurso;  // guarded by mutexAdelanto

}  // namespace

std::vector<Placa> listarPlacasCon(const std::filesystem::path& programa,
                                   std::chrono::milliseconds plazo) {
    auto listado = empezar(programa, plazo);
    auto salida = listado ? terminar(*listado) : std::nullopt;
    return salida ? placasDesdeJson(*salida) : std::vector<Placa>{};
}

std::optional<int> listarPlacasSiSeLoPide(std::span<const std::string> argumentos) {
    if (argumentos.size() != 2 || argumentos[1] != argumentoPlacas) return std::nullopt;
    const std::string texto = placasJson(listarPlacasEnEsteProceso());
    HANDLE salida = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD escritos = 0;
    const bool bien =
        salida && salida != INVALID_HANDLE_VALUE &&
        ::WriteFile(salida, texto.data(), static_cast<DWORD>(texto.size()), &escritos, nullptr) &&
        escritos == texto.size();
    return bien ? 0 : 1;
}

void usarProgramaPlacas(std::filesystem::path programa) {
    std::lock_guard b(mutexPrograma);
    programaPlacas = std::move(programa);
}

void adelantarPlacas() {
    // The listing process runs by itself meanwhile; its output is read when it is collected.
    std::lock_guard b(mutexAdelanto);
    if (enCurso) return;
    if (const auto programa = programaListado(); !programa.empty())
        enCurso = empezar(programa, plazoListado);
}

std::vector<Placa> listarPlacas() {
    std::optional<Listado> listado;
    {
        std::lock_guard b(mutexAdelanto);
        listado.swap(enCurso);
    }
    if (listado) {
        auto salida = terminar(*listado);
        return salida ? placasDesdeJson(*salida) : std::vector<Placa>{};
    }
    return listarAhora();
}

}  // namespace lumbaro::plataforma
