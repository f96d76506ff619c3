// Child processes on Win32: no console window, below-normal priority, standard input a pipe
// whose writes never block, output and errors to NUL, and each child in a job object of its own
// (the process group's counterpart): what the child starts joins it, and it is all killed when
// the child's exit is collected, when the child is killed, and when this process ends, however
// it ends.
#include "plataforma/proceso.hpp"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "plataforma/windows/proceso_windows.hpp"
#include "plataforma/windows/texto_windows.hpp"

namespace lumbaro::plataforma {

namespace {

HANDLE aHandle(Manejador m) {
    return reinterpret_cast<HANDLE>(m.valor);
}
Manejador deHandle(HANDLE h) {
    return {reinterpret_cast<std::intptr_t>(h)};
}

std::unexpected<std::string> falloSistema() {
    return std::unexpected(mensajeError(::GetLastError()));
}

// A job whose last handle's closing kills what is in it. Its handle goes into the child's
// `guardia`; the system closes it when this process ends.
HANDLE nuevoTrabajo() {
    HANDLE j = ::CreateJobObjectW(nullptr, nullptr);
    if (!j) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limite{};
    limite.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(j, JobObjectExtendedLimitInformation, &limite, sizeof limite)) {
        ::CloseHandle(j);
        return nullptr;
    }
    return j;
}

// Kills whatever is left in the child's job.
void vaciarTrabajo(Proceso& p) {
    if (p.guardia.valido()) ::TerminateJobObject(aHandle(p.guardia), 1);
}

struct Cerrar {
    HANDLE& h;
    ~Cerrar() {
        if (h && h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    }
};

}  // namespace

bool crearProceso(const std::wstring& programa, std::wstring& linea, DWORD banderas,
                  const std::wstring& directorio, HANDLE entrada, HANDLE salida, HANDLE error,
                  PROCESS_INFORMATION& pi) {
    // Only these three: a pipe end another thread is handing to another child at this moment
    // (the worker's input, PowerShell's output) must not stay open in this one.
    HANDLE heredar[3];
    std::size_t n = 0;
    for (HANDLE h : {entrada, salida, error})
        if (std::find(heredar, heredar + n, h) == heredar + n) heredar[n++] = h;
    SIZE_T tamano = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &tamano);
    std::vector<unsigned char> memoria(tamano);
    auto* lista = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(memoria.data());
    if (!::InitializeProcThreadAttributeList(lista, 1, 0, &tamano)) return false;
    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = entrada;
    si.StartupInfo.hStdOutput = salida;
    si.StartupInfo.hStdError = error;
    si.lpAttributeList = lista;
    bool creado =
        ::UpdateProcThreadAttribute(lista, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, heredar,
                                    n * sizeof(HANDLE), nullptr, nullptr) &&
        ::CreateProcessW(programa.c_str(), linea.data(), nullptr, nullptr, TRUE,
                         banderas | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                         directorio.empty() ? nullptr : directorio.c_str(), &si.StartupInfo, &pi);
    const DWORD ultimo = ::GetLastError();
    ::DeleteProcThreadAttributeList(lista);
    ::SetLastError(ultimo);
    return creado;
}

std::optional<Leyendo> lanzarLeyendo(const std::filesystem::path& programa,
                                     const std::vector<std::string>& argumentos,
                                     bool erroresAparte) {
    SECURITY_ATTRIBUTES heredable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Leyendo r;
    HANDLE salida = nullptr, errores = nullptr;
    if (!::CreatePipe(&r.salida, &salida, &heredable, 0)) return std::nullopt;
    if (erroresAparte && !::CreatePipe(&r.errores, &errores, &heredable, 0)) {
        ::CloseHandle(r.salida);
        ::CloseHandle(salida);
        return std::nullopt;
    }
    ::SetHandleInformation(r.salida, HANDLE_FLAG_INHERIT, 0);
    if (r.errores) ::SetHandleInformation(r.errores, HANDLE_FLAG_INHERIT, 0);
    // Empty input: the null device, read at once to its end.
    HANDLE nulo =
        ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      &heredable, OPEN_EXISTING, 0, nullptr);
    std::wstring linea = lineaDeOrdenes(programa, argumentos);
    PROCESS_INFORMATION pi{};
    const bool creado =
        nulo != INVALID_HANDLE_VALUE &&
        crearProceso(programa.wstring(), linea, CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, {},
                     nulo, salida, errores ? errores : nulo, pi);
    ::CloseHandle(salida);
    if (errores) ::CloseHandle(errores);
    if (nulo != INVALID_HANDLE_VALUE) ::CloseHandle(nulo);
    if (!creado) {
        ::CloseHandle(r.salida);
        if (r.errores) ::CloseHandle(r.errores);
        return std::nullopt;
    }
    ::CloseHandle(pi.hThread);
    r.proceso = pi.hProcess;
    return r;
}

bool tomarDisponible(HANDLE lectura, std::string& destino) {
    for (;;) {
        DWORD hay = 0;
        if (!::PeekNamedPipe(lectura, nullptr, 0, nullptr, &hay, nullptr)) return false;
        if (hay == 0) return true;
        char bloque[4096];
        DWORD leidos = 0;
        if (!::ReadFile(lectura, bloque, std::min<DWORD>(hay, sizeof bloque), &leidos, nullptr))
            return false;
        destino.append(bloque, leidos);
    }
}

std::filesystem::path nombrePrograma(std::string_view nombre) {
    return std::filesystem::path(ancho(nombre) + L".exe");
}

std::wstring argumentoCitado(std::wstring_view a) {
    if (!a.empty() && a.find_first_of(L" \t\n\v\"") == std::wstring_view::npos)
        return std::wstring(a);
    std::wstring r = L"\"";
    std::size_t barras = 0;
    for (wchar_t c : a) {
        if (c == L'\\') {
            ++barras;
            continue;
        }
        // Backslashes count only before a quote: doubled there, and the quote escaped.
        r.append(c == L'"' ? barras * 2 + 1 : barras, L'\\');
        barras = 0;
        r += c;
    }
    r.append(barras * 2, L'\\');
    r += L'"';
    return r;
}

std::wstring lineaDeOrdenes(const std::filesystem::path& programa,
                            const std::vector<std::string>& argumentos) {
    std::wstring linea = argumentoCitado(programa.wstring());
    for (const auto& a : argumentos) linea += L" " + argumentoCitado(ancho(a));
    return linea;
}

std::expected<Lanzado, std::string> lanzar(const Lanzamiento& l) {
    HANDLE trabajo = nuevoTrabajo();
    if (!trabajo) return falloSistema();
    Manejador guardia = deHandle(trabajo);
    Cerrar cerrarTrabajo{trabajo};

    SECURITY_ATTRIBUTES heredable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE lectura = nullptr, escritura = nullptr;
    if (!::CreatePipe(&lectura, &escritura, &heredable, 64 * 1024)) return falloSistema();
    Cerrar cerrarLectura{lectura};
    ::SetHandleInformation(escritura, HANDLE_FLAG_INHERIT, 0);
    // A worker that stops reading must not block us: a write then fails instead.
    DWORD modo = PIPE_READMODE_BYTE | PIPE_NOWAIT;
    ::SetNamedPipeHandleState(escritura, &modo, nullptr, nullptr);

    HANDLE nulo = ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &heredable, OPEN_EXISTING, 0, nullptr);
    Cerrar cerrarNulo{nulo};
    if (nulo == INVALID_HANDLE_VALUE) {
        auto e = falloSistema();
        ::CloseHandle(escritura);
        return e;
    }

    std::wstring linea = lineaDeOrdenes(l.programa, l.argumentos);
    const std::wstring programa = l.programa.wstring();
    const std::wstring directorio = l.directorio.wstring();
    PROCESS_INFORMATION pi{};
    // Suspended until it is in the job, so not even its first instructions run outside it.
    const DWORD banderas = CREATE_NO_WINDOW | BELOW_NORMAL_PRIORITY_CLASS |
                           CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED;
    if (!crearProceso(programa, linea, banderas, directorio, lectura, nulo, nulo, pi)) {
        auto e = falloSistema();
        ::CloseHandle(escritura);
        return e;
    }
    if (!::AssignProcessToJobObject(trabajo, pi.hProcess)) {
        auto e = falloSistema();
        ::TerminateProcess(pi.hProcess, 1);
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
        ::CloseHandle(escritura);
        return e;
    }
    // The creation flag alone is not honoured everywhere (Wine ignores it); set it outright.
    ::SetPriorityClass(pi.hProcess, BELOW_NORMAL_PRIORITY_CLASS);
    ::ResumeThread(pi.hThread);
    ::CloseHandle(pi.hThread);

    Proceso proceso;
    proceso.pid = pi.dwProcessId;
    proceso.manejador = deHandle(pi.hProcess);
    proceso.guardia = guardia;
    trabajo = nullptr;  // now the child's
    return Lanzado{proceso, Tuberia{deHandle(escritura)}};
}

std::expected<std::optional<int>, std::string> sondear(Proceso& p) {
    if (p.codigo) return p.codigo;
    if (!p.manejador.valido()) return std::unexpected("sin proceso");
    HANDLE h = aHandle(p.manejador);
    DWORD r = ::WaitForSingleObject(h, 0);
    if (r == WAIT_TIMEOUT) return std::nullopt;
    if (r != WAIT_OBJECT_0) return falloSistema();
    DWORD codigo = 0;
    if (!::GetExitCodeProcess(h, &codigo)) return falloSistema();
    p.codigo = static_cast<int>(codigo);  // read as a signed 32-bit number
    vaciarTrabajo(p);
    return p.codigo;
}

void matar(Proceso& p) {
    if (p.codigo || !p.manejador.valido()) return;
    ::TerminateProcess(aHandle(p.manejador), 1);
    vaciarTrabajo(p);
}

void esperar(Proceso& p) {
    if (p.codigo || !p.manejador.valido()) return;
    HANDLE h = aHandle(p.manejador);
    DWORD codigo = 0;
    if (::WaitForSingleObject(h, INFINITE) == WAIT_OBJECT_0 && ::GetExitCodeProcess(h, &codigo)) {
        p.codigo = static_cast<int>(codigo);
        vaciarTrabajo(p);
    }
}

void liberar(Proceso& p) {
    if (!p.codigo) (void)sondear(p);
    if (p.manejador.valido()) ::CloseHandle(aHandle(p.manejador));
    p.manejador = {};
    // The last handle of its job: whatever is still in it dies.
    if (p.guardia.valido()) ::CloseHandle(aHandle(p.guardia));
    p.guardia = {};
}

bool escribir(Tuberia& t, std::string_view bytes) {
    if (!t.extremo.valido()) return false;
    HANDLE h = aHandle(t.extremo);
    while (!bytes.empty()) {
        DWORD escritos = 0;
        DWORD parte = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
        if (!::WriteFile(h, bytes.data(), parte, &escritos, nullptr)) return false;
        // A non-blocking pipe takes nothing when its buffer is full.
        if (escritos == 0) return false;
        bytes.remove_prefix(escritos);
    }
    return true;
}

void cerrar(Tuberia& t) {
    if (t.extremo.valido()) ::CloseHandle(aHandle(t.extremo));
    t.extremo = {};
}

}  // namespace lumbaro::plataforma
