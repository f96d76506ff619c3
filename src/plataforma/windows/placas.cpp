// The adapter list through DXGI. dxgi.dll is loaded for the listing only: the program needs
// it nowhere else.
#include "plataforma/placas.hpp"

#include <windows.h>

#include <functional>
#include <future>
#include <mutex>
#include <optional>

#include "plataforma/windows/placas_windows.hpp"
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

namespace {

std::mutex mutexAdelanto;
std::optional<std::future<std::vector<Placa>>> adelanto;  // guarded by mutexAdelanto

std::vector<Placa> listarAhora() {
    // System32 only, so a dxgi.dll beside the program or in the working directory is not picked
    // up. Without the library the list is empty.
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
        // Before FreeLibrary: Release runs code inside dxgi.dll.
        f->tabla->Release(f);
    }
    ::FreeLibrary(modulo);
    return placas;
}

}  // namespace

void adelantarPlacasCon(std::function<std::vector<Placa>()> listar) {
    std::lock_guard b(mutexAdelanto);
    // A listing not yet collected stays, and the new `listar` is dropped; replacing its future
    // would block here, under the mutex, until that listing ended.
    if (adelanto) return;
    adelanto = std::async(std::launch::async, std::move(listar));
}

void adelantarPlacas() {
    // Loading dxgi.dll and the drivers behind it is what takes the time.
    adelantarPlacasCon(listarAhora);
}

std::vector<Placa> listarPlacas() {
    std::optional<std::future<std::vector<Placa>>> pendiente;
    {
        std::lock_guard b(mutexAdelanto);
        // Taking the future out leaves none pending: its result serves one call, and the next
        // lists afresh unless another was started ahead. The wait in get() then happens without
        // the mutex.
        pendiente.swap(adelanto);
    }
    return pendiente ? pendiente->get() : listarAhora();
}

}  // namespace lumbaro::plataforma
