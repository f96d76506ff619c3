// The web view that hosts the page in the window "principal", on the WebView2 runtime. The
// program lives hidden in the tray, and the runtime's browser processes (well over 100 MB) are
// only worth running while the window is in use: the web view is made for the first view shown,
// the window is shown once the page has drawn, and the web view is let go after the window has
// stayed hidden a while, so the runtime's processes exit.
//
// The runtime is reached through Microsoft's loader, WebView2Loader.dll beside the program,
// when it is there; else through the runtime's own entry point, found from the registry. Without
// either, the first view shows a native message saying what is missing instead of an empty
// window, and the tray and the worker carry on.
//
// Everything here runs on the main thread: the runtime calls its handlers there.
#include <shlwapi.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "plataforma/manifiesto.hpp"
#include "plataforma/navegador.hpp"
#include "plataforma/windows/conversiones.hpp"
#include "plataforma/windows/shell.hpp"
#include "plataforma/windows/texto_windows.hpp"
#include "plataforma/windows/webview2.hpp"

namespace lumbaro::plataforma {

namespace {

namespace wv = webview2;
using Reloj = std::chrono::steady_clock;

// How long the window stays hidden before the web view goes: as on Linux, five minutes keep
// it for the quick second look, and beyond that keeping the hidden page costs more than making
// it again. Tests shorten it with LUMBARO_SOLTAR_PAGINA_S (seconds).
constexpr unsigned retardoPorDefecto = 5 * 60;

// Longest wait for the page to draw before the window is shown anyway.
constexpr UINT plazoDibujoMs = 10000;

// A failed start is tried once more after this pause, as Microsoft's loader does: a view asked
// for while the released runtime's processes are still exiting, or right after its browser
// crashed, is often refused once.
constexpr UINT pausaReintentoMs = 500;

// How often, and how many times, a let-go runtime's DLL is asked whether it may be freed.
constexpr UINT pausaDescargaMs = 1000;
constexpr int intentosDescargaMaximos = 60;

// A crash loop must not spin: at most this many remakes of the page within a minute.
constexpr std::size_t rehechosMaximos = 3;

// Microsoft's page for the runtime's download.
constexpr std::string_view paginaDescarga =
    "https://developer.microsoft.com/microsoft-edge/webview2/";

// The download is offered once per install: the installer clears this value of the program's
// own key, and sets it when it offered the download itself.
constexpr const wchar_t* valorPregunta = L"PreguntaWebView2";

// `fallida` lasts until the loop's next turn, so the several window steps of one view are
// dropped together instead of each trying (and logging) again.
enum class Estado { sinVista, creando, lista, fallida };

struct Anfitrion {
    std::wstring cargador;  // empty: the one beside the program
    HWND ventana = nullptr;
    Estado estado = Estado::sinVista;
    unsigned generacion = 0;  // one per web view made: answers for a dropped one are ignored
    wv::Entorno* entorno = nullptr;
    wv::Controlador* controlador = nullptr;
    wv::Vista* vista = nullptr;
    bool dibujada = false;
    std::vector<std::function<void(HWND)>> pendientes;
    UINT_PTR soltar = 0;
    UINT_PTR plazoDibujo = 0;
    UINT_PTR turnoFallo = 0;
    UINT_PTR reintento = 0;
    bool reintentado = false;       // this start is already the second try
    std::vector<HMODULE> runtimes;  // the runtime's DLL, once per load by the own loader
    UINT_PTR descarga = 0;
    int intentosDescarga = 0;
    std::optional<int> falloPendiente;  // the kind of failure waiting for the loop's next turn
    std::set<UINT64> canceladas;        // navigations this layer cancelled itself
    std::deque<Reloj::time_point> rehechos;
};

Anfitrion& anfitrion() {
    static Anfitrion a;
    return a;
}

std::atomic<bool> avisoAbierto{false};
// The thread showing it, so that a later view can bring it back to the front.
std::atomic<DWORD> hiloAviso{0};

unsigned retardoSoltar() {
    static const unsigned r = [] {
        const char* s = std::getenv("LUMBARO_SOLTAR_PAGINA_S");
        if (!s || !*s) return retardoPorDefecto;
        char* fin = nullptr;
        unsigned long v = std::strtoul(s, &fin, 10);
        return (*fin == '\0' && v <= 24ul * 3600) ? unsigned(v) : retardoPorDefecto;
    }();
    return r;
}

std::string hex(HRESULT r) {
    char texto[16];
    std::snprintf(texto, sizeof texto, "0x%08lX", static_cast<unsigned long>(r));
    return texto;
}

std::wstring textoCom(LPWSTR texto) {
    std::wstring r = texto ? texto : L"";
    if (texto) ::CoTaskMemFree(texto);
    return r;
}

// A handler the runtime calls: the table of an interface whose one method of its own is
// Invoke(A, B), and the function it runs. Reference counted as COM wants; the runtime holds it
// for as long as the event is subscribed.
template <class A, class B>
struct Manejador {
    struct Tabla {
        wv::Desconocido<Manejador> base;
        HRESULT(STDMETHODCALLTYPE* Invoke)(Manejador* self, A a, B b);
    };
    struct Cuerpo {
        std::atomic<ULONG> cuenta{1};
        GUID iid;
        std::function<HRESULT(A, B)> funcion;
    };
    const Tabla* tabla;
    Cuerpo* cuerpo;

    static HRESULT STDMETHODCALLTYPE consultar(Manejador* self, REFIID iid, void** objeto) {
        if (!objeto) return E_POINTER;
        if (::IsEqualGUID(iid, wv::iidUnknown) || ::IsEqualGUID(iid, self->cuerpo->iid)) {
            *objeto = self;
            sumar(self);
            return S_OK;
        }
        *objeto = nullptr;
        return E_NOINTERFACE;
    }
    static ULONG STDMETHODCALLTYPE sumar(Manejador* self) { return ++self->cuerpo->cuenta; }
    static ULONG STDMETHODCALLTYPE soltar(Manejador* self) {
        ULONG n = --self->cuerpo->cuenta;
        if (n == 0) {
            delete self->cuerpo;
            delete self;
        }
        return n;
    }
    static HRESULT STDMETHODCALLTYPE invocar(Manejador* self, A a, B b) {
        return self->cuerpo->funcion(a, b);
    }
    static constexpr Tabla tablaFija{{consultar, sumar, soltar}, invocar};

    // A new handler with one reference, which the caller gives up with `soltar` once the
    // runtime has taken its own.
    static Manejador* crear(const GUID& iid, std::function<HRESULT(A, B)> funcion) {
        return new Manejador{&tablaFija, new Cuerpo{{1}, iid, std::move(funcion)}};
    }
};

// Subscribes the function to an event through the view's add_ method.
template <class Args>
void suscribir(HRESULT(STDMETHODCALLTYPE* agregar)(wv::Vista*, void*, wv::Token*), const GUID& iid,
               std::function<HRESULT(wv::Vista*, Args*)> funcion) {
    auto* m = Manejador<wv::Vista*, Args*>::crear(iid, std::move(funcion));
    wv::Token token{};
    agregar(anfitrion().vista, m, &token);
    Manejador<wv::Vista*, Args*>::soltar(m);
}

void quitarTemporizador(UINT_PTR& t) {
    if (t) ::KillTimer(nullptr, t);
    t = 0;
}

// The page is drawn (or will never be): the waiting window steps run now.
void alDibujar() {
    Anfitrion& a = anfitrion();
    a.dibujada = true;
    quitarTemporizador(a.plazoDibujo);
    auto pasos = std::move(a.pendientes);
    a.pendientes.clear();
    if (!a.ventana) return;
    for (auto& paso : pasos) paso(a.ventana);
}

template <class F>
F funcionDe(HMODULE modulo, const char* nombre) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(modulo, nombre)));
}

// The runtime's DLL, loaded by the own loader, is freed once the web view is let go and the
// DLL says nothing of it is in use any more (its objects finish a little after the last
// release), so an updated runtime's old version folder is not held for the whole session.
bool liberarRuntimes() {
    using PuedeDescargar = HRESULT(STDAPICALLTYPE*)();
    std::erase_if(anfitrion().runtimes, [](HMODULE m) {
        auto puede = funcionDe<PuedeDescargar>(m, "DllCanUnloadNow");
        if (!puede || puede() != S_OK) return false;
        ::FreeLibrary(m);
        return true;
    });
    return anfitrion().runtimes.empty();
}

void CALLBACK alVencerDescarga(HWND, UINT, UINT_PTR, DWORD) {
    Anfitrion& a = anfitrion();
    const bool sinVista = a.estado == Estado::sinVista || a.estado == Estado::fallida;
    if (!sinVista || liberarRuntimes() || ++a.intentosDescarga >= intentosDescargaMaximos)
        quitarTemporizador(a.descarga);
}

void programarDescarga() {
    Anfitrion& a = anfitrion();
    if (a.runtimes.empty() || a.descarga) return;
    a.intentosDescarga = 0;
    a.descarga = ::SetTimer(nullptr, 0, pausaDescargaMs, alVencerDescarga);
}

// Lets go of the web view and everything of the runtime it holds; its processes then exit.
void soltarVista() {
    Anfitrion& a = anfitrion();
    ++a.generacion;
    quitarTemporizador(a.plazoDibujo);
    quitarTemporizador(a.soltar);
    quitarTemporizador(a.turnoFallo);
    quitarTemporizador(a.reintento);
    a.falloPendiente.reset();
    a.dibujada = false;
    a.canceladas.clear();
    if (a.vista) a.vista->tabla->base.Release(std::exchange(a.vista, nullptr));
    if (a.controlador) {
        wv::Controlador* c = std::exchange(a.controlador, nullptr);
        c->tabla->Close(c);
        c->tabla->base.Release(c);
    }
    if (a.entorno) a.entorno->tabla->base.Release(std::exchange(a.entorno, nullptr));
    a.estado = Estado::sinVista;
    programarDescarga();
}

std::wstring clavePropia() {
    return L"Software\\" + interno::aUtf16(manifiesto::identificador);
}

bool descargaOfrecida() {
    DWORD valor = 0;
    DWORD bytes = sizeof valor;
    return ::RegGetValueW(HKEY_CURRENT_USER, clavePropia().c_str(), valorPregunta, RRF_RT_REG_DWORD,
                          nullptr, &valor, &bytes) == ERROR_SUCCESS &&
           valor != 0;
}

void anotarDescargaOfrecida() {
    const DWORD uno = 1;
    LSTATUS r = ::RegSetKeyValueW(HKEY_CURRENT_USER, clavePropia().c_str(), valorPregunta,
                                  REG_DWORD, &uno, sizeof uno);
    if (r != ERROR_SUCCESS)
        interno::avisarShell("no pude anotar que ofrecí descargar WebView2: " +
                             mensajeError(static_cast<DWORD>(r)));
}

void traerAvisoAlFrente() {
    const DWORD hilo = hiloAviso;
    if (hilo == 0) return;  // not up yet: it takes the foreground as it appears
    ::EnumThreadWindows(
        hilo,
        [](HWND w, LPARAM) -> BOOL {
            if (!::IsWindowVisible(w)) return TRUE;
            ::SetForegroundWindow(w);
            return FALSE;
        },
        0);
}

// The native message shown in place of a page that cannot be, on a thread of its own so the
// tray and the window keep answering; one at a time.
void avisarAlUsuario(std::wstring texto, bool ofrecerDescarga) {
    if (avisoAbierto.exchange(true)) {
        // The click that asked again would otherwise change nothing the user can see when
        // another window covers the message.
        traerAvisoAlFrente();
        return;
    }
    if (ofrecerDescarga) anotarDescargaOfrecida();
    std::thread([texto = std::move(texto), ofrecerDescarga] {
        hiloAviso = ::GetCurrentThreadId();
        std::wstring titulo = interno::aUtf16(manifiesto::producto);
        int r =
            ::MessageBoxW(nullptr, texto.c_str(), titulo.c_str(),
                          (ofrecerDescarga ? MB_YESNO : MB_OK) | MB_ICONWARNING | MB_SETFOREGROUND);
        if (ofrecerDescarga && r == IDYES) {
            auto abierto = abrirDireccion(paginaDescarga);
            if (!abierto)
                interno::avisarShell("no pude abrir " + std::string(paginaDescarga) + ": " +
                                     abierto.error());
        }
        hiloAviso = 0;
        avisoAbierto = false;
    }).detach();
}

// The web view cannot be made: the reason goes to the log and this view's steps are dropped.
// The next view tries again (the runtime may have been installed meanwhile). A shown window
// is closed as the user would close it: it would only show its outline for good, and "primera"
// has no other way out; a click on the icon then tries again, as the message says.
void abandonar(const std::string& motivo) {
    interno::avisarShell(motivo);
    soltarVista();
    anfitrion().pendientes.clear();
    anfitrion().estado = Estado::fallida;
    ::SetTimer(nullptr, 0, 0, [](HWND, UINT, UINT_PTR id, DWORD) {
        ::KillTimer(nullptr, id);
        if (anfitrion().estado != Estado::fallida) return;
        anfitrion().estado = Estado::sinVista;
        if (anfitrion().ventana && ::IsWindowVisible(anfitrion().ventana))
            interno::avisarEventoVentana(EventoVentana::cierrePedido);
    });
}

// Without its window a first run cannot be started and nothing can be seen; only a run started
// before goes on in the background.
constexpr std::wstring_view sinVentana =
    L"Sin su ventana no puedes empezar a usar Lumbaro ni ver qué está haciendo. Si ya lo "
    L"habías empezado, sigue trabajando en segundo plano.";

// A missing runtime's message: the download is offered once per install, and afterwards the
// message says what to do.
void avisarFaltaRuntime(std::wstring_view falta) {
    const bool ofrecer = !descargaOfrecida();
    std::wstring texto = L"Lumbaro no puede abrir su ventana: " + std::wstring(falta) + L"\n\n" +
                         std::wstring(sinVentana) + L"\n\n";
    texto += ofrecer ? L"Cuando lo instales, haz clic otra vez en el ícono de Lumbaro junto a la "
                       L"hora.\n\n¿Abrir la página de Microsoft para descargarlo?"
                     : L"Instálalo desde la página de Microsoft de WebView2 y haz clic otra vez "
                       L"en el ícono de Lumbaro junto a la hora.";
    avisarAlUsuario(std::move(texto), ofrecer);
}

// Instead of an empty window the user reads what is missing.
void fallar(const std::string& motivo, bool faltaRuntime) {
    abandonar(motivo);
    if (faltaRuntime)
        avisarFaltaRuntime(
            L"le falta Microsoft Edge WebView2, que no está instalado en esta computadora.");
    else
        avisarAlUsuario(L"Lumbaro no puede abrir su ventana: " + interno::aUtf16(motivo) + L"\n\n" +
                            std::wstring(sinVentana) +
                            L" Haz clic otra vez en su ícono junto a la hora para intentarlo de "
                            L"nuevo.",
                        false);
}

// A runtime registered without its 64-bit part (what a 32-bit installer leaves on a 64-bit
// system) is no runtime for this program, and the user is told which one is missing.
void faltaRuntime64(const std::string& motivo) {
    abandonar(motivo);
    avisarFaltaRuntime(
        L"hace falta el runtime WebView2 de Microsoft de 64 bits, y en esta computadora solo "
        L"está el de 32 bits.");
}

// Whether the page may be made again now, counting this time.
bool puedoRehacer() {
    auto& r = anfitrion().rehechos;
    auto ahora = Reloj::now();
    while (!r.empty() && ahora - r.front() > std::chrono::minutes(1)) r.pop_front();
    if (r.size() >= rehechosMaximos) return false;
    r.push_back(ahora);
    return true;
}

void crearVista(bool reintento = false);

void CALLBACK alVencerReintento(HWND, UINT, UINT_PTR, DWORD) {
    Anfitrion& a = anfitrion();
    quitarTemporizador(a.reintento);
    if (a.estado != Estado::creando) return;
    a.estado = Estado::sinVista;
    crearVista(true);
}

// The first failed start of a view is tried again after a pause; the waiting window steps wait
// on. False when this was the second try.
bool reintentar(const std::string& motivo) {
    Anfitrion& a = anfitrion();
    if (a.reintentado) return false;
    interno::avisarShell(motivo + ": lo intento otra vez");
    soltarVista();
    a.reintentado = true;
    a.estado = Estado::creando;  // and no other start meanwhile
    a.reintento = ::SetTimer(nullptr, 0, pausaReintentoMs, alVencerReintento);
    return true;
}

std::string nombreFallo(int tipo) {
    switch (tipo) {
        case 0:
            return "navegador";
        case 1:
            return "página";
        case 2:
            return "página sin respuesta";
        case 3:
            return "marco";
        case 4:
            return "utilidad";
        case 5:
            return "aislamiento";
        case 6:
            return "gráficos";
        default:
            return "tipo " + std::to_string(tipo);
    }
}

// How much of the web view a failure takes with it: a lost browser or a hung page is remade, a
// page that ended is loaded again.
int gravedad(int tipo) {
    switch (tipo) {
        case wv::falloNavegador:
            return 3;
        case wv::falloPaginaSinRespuesta:
            return 2;
        case wv::falloPagina:
            return 1;
        default:
            return 0;
    }
}

void CALLBACK alVencerPlazoDibujo(HWND, UINT, UINT_PTR, DWORD);

void armarPlazoDibujo() {
    Anfitrion& a = anfitrion();
    quitarTemporizador(a.plazoDibujo);
    a.plazoDibujo = ::SetTimer(nullptr, 0, plazoDibujoMs, alVencerPlazoDibujo);
}

// The failure the runtime reported, handled on the loop's next turn.
void atenderFallo(int tipo) {
    Anfitrion& a = anfitrion();
    const std::string linea = "falló un proceso de WebView2 (" + nombreFallo(tipo) + ")";
    if (gravedad(tipo) == 0) {
        // The runtime makes the others again by itself.
        interno::avisarShell(linea);
        return;
    }
    if (!puedoRehacer()) {
        interno::avisarShell(linea + ": no rehago la página, ya falló " +
                             std::to_string(rehechosMaximos) + " veces en un minuto");
        soltarVista();
        a.pendientes.clear();
        return;
    }
    if (tipo == wv::falloPagina && a.vista) {
        interno::avisarShell(linea + ": recargo la página");
        a.dibujada = false;
        a.vista->tabla->Reload(a.vista);
        // Steps waiting for the reloaded page wait no longer than for the first one.
        armarPlazoDibujo();
        return;
    }
    // The browser process is gone, and the environment with it; a hung page keeps failing
    // every few seconds until its view is made anew.
    interno::avisarShell(linea + ": abro WebView2 de nuevo");
    const bool enUso = ::IsWindowVisible(a.ventana) || !a.pendientes.empty();
    soltarVista();
    if (enUso) crearVista();
}

void CALLBACK alTurnoFallo(HWND, UINT, UINT_PTR, DWORD) {
    Anfitrion& a = anfitrion();
    quitarTemporizador(a.turnoFallo);
    if (auto tipo = std::exchange(a.falloPendiente, std::nullopt)) atenderFallo(*tipo);
}

// The controller delivering the event must not be closed inside its own handler: what to do is
// noted, the worst of several at once, and done on the loop's next turn.
HRESULT alFallarProceso(unsigned generacion, wv::ArgsFallo* args) {
    Anfitrion& a = anfitrion();
    if (generacion != a.generacion) return S_OK;
    int tipo = -1;
    args->tabla->get_ProcessFailedKind(args, &tipo);
    if (!a.falloPendiente || gravedad(tipo) > gravedad(*a.falloPendiente)) a.falloPendiente = tipo;
    if (!a.turnoFallo) a.turnoFallo = ::SetTimer(nullptr, 0, 0, alTurnoFallo);
    return S_OK;
}

HRESULT alEmpezarNavegacion(wv::ArgsEmpiezaNavegacion* args) {
    LPWSTR texto = nullptr;
    if (FAILED(args->tabla->get_Uri(args, &texto))) return S_OK;
    std::wstring uri = textoCom(texto);
    if (interno::esPropia(uri)) return S_OK;
    // Links never move the window elsewhere; one to the service's web application opens in the
    // browser, as the page's own button for it does.
    args->tabla->put_Cancel(args, TRUE);
    UINT64 id = 0;
    if (SUCCEEDED(args->tabla->get_NavigationId(args, &id))) anfitrion().canceladas.insert(id);
    if (auto ruta = interno::rutaDelServicio(uri)) interno::abrirEnServicio(*ruta);
    return S_OK;
}

HRESULT alPedirVentanaNueva(wv::ArgsVentanaNueva* args) {
    args->tabla->put_Handled(args, TRUE);  // and no window is opened
    LPWSTR texto = nullptr;
    if (SUCCEEDED(args->tabla->get_Uri(args, &texto)))
        if (auto ruta = interno::rutaDelServicio(textoCom(texto))) interno::abrirEnServicio(*ruta);
    return S_OK;
}

HRESULT alPedirRecurso(wv::ArgsRecurso* args) {
    wv::PedidoRecurso* pedido = nullptr;
    if (FAILED(args->tabla->get_Request(args, &pedido)) || !pedido) return S_OK;
    LPWSTR uri = nullptr;
    HRESULT r = pedido->tabla->get_Uri(pedido, &uri);
    pedido->tabla->base.Release(pedido);
    if (FAILED(r)) return S_OK;
    interno::RespuestaArchivo archivo = interno::responderArchivo(textoCom(uri));
    IStream* flujo =
        ::SHCreateMemStream(archivo.bytes.data(), static_cast<UINT>(archivo.bytes.size()));
    std::wstring cabeceras = interno::aUtf16(archivo.cabeceras);
    wv::RespuestaRecurso* respuesta = nullptr;
    wv::Entorno* e = anfitrion().entorno;
    if (e &&
        SUCCEEDED(e->tabla->CreateWebResourceResponse(e, flujo, archivo.estado,
                                                      archivo.estado == 200 ? L"OK" : L"Not Found",
                                                      cabeceras.c_str(), &respuesta)) &&
        respuesta) {
        args->tabla->put_Response(args, respuesta);
        respuesta->tabla->base.Release(respuesta);
    }
    if (flujo) flujo->Release();
    return S_OK;
}

HRESULT alRecibirMensaje(wv::Vista* vista, wv::ArgsMensaje* args) {
    LPWSTR fuente = nullptr;
    if (FAILED(args->tabla->get_Source(args, &fuente)) || !interno::esPropia(textoCom(fuente)))
        return S_OK;
    LPWSTR json = nullptr;
    if (FAILED(args->tabla->get_WebMessageAsJson(args, &json))) return S_OK;
    auto respuesta = interno::atenderMensaje(interno::aUtf8(textoCom(json)));
    if (respuesta && vista)
        vista->tabla->PostWebMessageAsJson(vista, interno::aUtf16(*respuesta).c_str());
    return S_OK;
}

HRESULT alCompletarNavegacion(wv::ArgsNavegacion* args) {
    Anfitrion& a = anfitrion();
    UINT64 id = 0;
    if (SUCCEEDED(args->tabla->get_NavigationId(args, &id)) && a.canceladas.erase(id))
        return S_OK;  // cancelled here on purpose
    BOOL exito = FALSE;
    args->tabla->get_IsSuccess(args, &exito);
    if (exito) return S_OK;
    int estado = 0;
    args->tabla->get_WebErrorStatus(args, &estado);
    interno::avisarShell("la página no cargó: error " + std::to_string(estado));
    // The runtime's error page is better than waiting for a page that will not draw.
    if (!a.dibujada) alDibujar();
    return S_OK;
}

// Handlers for one web view: a late call for a view already let go does nothing.
template <class Args>
std::function<HRESULT(wv::Vista*, Args*)> deEsta(HRESULT (*f)(Args*)) {
    return [f, g = anfitrion().generacion](wv::Vista*, Args* args) {
        return g == anfitrion().generacion ? f(args) : S_OK;
    };
}

// A later settings interface, when the runtime has it (an older one answers E_NOINTERFACE).
template <class T, class F>
void conAjustes(wv::Ajustes* ajustes, const GUID& iid, F usar) {
    T* t = nullptr;
    if (FAILED(ajustes->tabla->base.QueryInterface(ajustes, iid, reinterpret_cast<void**>(&t))) ||
        !t)
        return;
    usar(t);
    ajustes->tabla->base.Release(reinterpret_cast<wv::Ajustes*>(t));
}

void prepararVista() {
    wv::Vista* v = anfitrion().vista;
    wv::Ajustes* ajustes = nullptr;
    if (SUCCEEDED(v->tabla->get_Settings(v, &ajustes)) && ajustes) {
        const auto& t = *ajustes->tabla;
        t.put_IsScriptEnabled(ajustes, TRUE);
        t.put_IsWebMessageEnabled(ajustes, TRUE);
        // Nothing the page does not use: no dialogs, status bar, developer tools, context
        // menu, host objects or zoom.
        t.put_AreDefaultScriptDialogsEnabled(ajustes, FALSE);
        t.put_IsStatusBarEnabled(ajustes, FALSE);
        t.put_AreDevToolsEnabled(ajustes, FALSE);
        t.put_AreDefaultContextMenusEnabled(ajustes, FALSE);
        t.put_AreHostObjectsAllowed(ajustes, FALSE);
        t.put_IsZoomControlEnabled(ajustes, FALSE);
        // Nor the browser's own keys (reload, print, find, zoom) or pinch zoom, which the
        // runtime takes from the next navigation on: this is still before the first.
        conAjustes<wv::Ajustes3>(ajustes, wv::iidAjustes3, [](wv::Ajustes3* a3) {
            a3->tabla->put_AreBrowserAcceleratorKeysEnabled(a3, FALSE);
        });
        conAjustes<wv::Ajustes5>(ajustes, wv::iidAjustes5, [](wv::Ajustes5* a5) {
            a5->tabla->put_IsPinchZoomEnabled(a5, FALSE);
        });
        ajustes->tabla->base.Release(ajustes);
    }
    const unsigned g = anfitrion().generacion;
    suscribir<wv::ArgsEmpiezaNavegacion>(v->tabla->add_NavigationStarting,
                                         wv::iidAlEmpezarNavegacion, deEsta(alEmpezarNavegacion));
    suscribir<wv::ArgsVentanaNueva>(v->tabla->add_NewWindowRequested, wv::iidAlPedirVentanaNueva,
                                    deEsta(alPedirVentanaNueva));
    suscribir<wv::ArgsRecurso>(v->tabla->add_WebResourceRequested, wv::iidAlPedirRecurso,
                               deEsta(alPedirRecurso));
    suscribir<wv::ArgsMensaje>(
        v->tabla->add_WebMessageReceived, wv::iidAlRecibirMensaje,
        [g](wv::Vista* vista, wv::ArgsMensaje* args) {
            return g == anfitrion().generacion ? alRecibirMensaje(vista, args) : S_OK;
        });
    suscribir<wv::ArgsNavegacion>(v->tabla->add_NavigationCompleted, wv::iidAlCompletarNavegacion,
                                  deEsta(alCompletarNavegacion));
    suscribir<wv::ArgsFallo>(
        v->tabla->add_ProcessFailed, wv::iidAlFallarProceso,
        [g](wv::Vista*, wv::ArgsFallo* args) { return alFallarProceso(g, args); });
    std::wstring filtro = std::wstring(interno::origenPagina) + L"/*";
    v->tabla->AddWebResourceRequestedFilter(v, filtro.c_str(), wv::contextoTodos);
    // The bridge is in place only once the runtime says so: the page is loaded from there, so
    // its first document already has `lumbaroPuente`.
    auto* m = Manejador<HRESULT, LPCWSTR>::crear(wv::iidAlAgregarGuion, [g](HRESULT r, LPCWSTR) {
        Anfitrion& a = anfitrion();
        if (g != a.generacion || !a.vista) return S_OK;
        if (FAILED(r)) {
            fallar("no pude darle el puente a la página: " + hex(r), false);
            return S_OK;
        }
        a.vista->tabla->Navigate(a.vista, interno::paginaInicial);
        return S_OK;
    });
    HRESULT r = v->tabla->AddScriptToExecuteOnDocumentCreated(v, interno::guionPuente, m);
    Manejador<HRESULT, LPCWSTR>::soltar(m);
    if (FAILED(r)) fallar("no pude darle el puente a la página: " + hex(r), false);
}

// The system's text size (Accessibility, Text size), as a percentage; 100 when it was never set.
int tamanoDeTexto() {
    DWORD valor = 100, n = sizeof valor;
    if (::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Accessibility", L"TextScaleFactor",
                       RRF_RT_REG_DWORD, nullptr, &valor, &n) != ERROR_SUCCESS)
        return 100;
    return int(valor);
}

// The text size reaches the page: the runtime takes it into its rasterization scale where it
// follows the setting, and what it did not take becomes the page's zoom. The page lays itself
// out for a window that many times smaller. Read when the view is made.
void ponerTamanoDeTexto(wv::Controlador* controlador, HWND ventana) {
    const int texto = tamanoDeTexto();
    if (texto <= 100) return;
    double rasterizacion = 0;
    wv::Controlador3* c3 = nullptr;
    if (SUCCEEDED(controlador->tabla->base.QueryInterface(controlador, wv::iidControlador3,
                                                          reinterpret_cast<void**>(&c3))) &&
        c3) {
        if (FAILED(c3->tabla->get_RasterizationScale(c3, &rasterizacion))) rasterizacion = 0;
        c3->tabla->base.base.base.Release(reinterpret_cast<wv::Controlador*>(c3));
    }
    const double monitor = ventana ? ::GetDpiForWindow(ventana) / 96.0 : 0;
    const double zoom = interno::zoomPorTexto(texto, rasterizacion, monitor);
    if (zoom > 1) controlador->tabla->put_ZoomFactor(controlador, zoom);
}

HRESULT alCrearControlador(unsigned generacion, HRESULT resultado, wv::Controlador* controlador) {
    Anfitrion& a = anfitrion();
    if (generacion != a.generacion) return S_OK;
    if (FAILED(resultado) || !controlador) {
        fallar("no pude crear la vista de WebView2: " + hex(resultado), false);
        return S_OK;
    }
    controlador->tabla->base.AddRef(controlador);
    a.controlador = controlador;
    wv::Vista* vista = nullptr;
    if (FAILED(controlador->tabla->get_CoreWebView2(controlador, &vista)) || !vista) {
        fallar("la vista de WebView2 vino sin navegador", false);
        return S_OK;
    }
    a.vista = vista;  // the reference get_CoreWebView2 gave is ours
    a.estado = Estado::lista;
    // The page's background behind the page, so showing the window never flashes white.
    wv::Controlador2* c2 = nullptr;
    if (SUCCEEDED(controlador->tabla->base.QueryInterface(controlador, wv::iidControlador2,
                                                          reinterpret_cast<void**>(&c2))) &&
        c2) {
        auto rgb = manifiesto::ventana.fondoRgb;
        c2->tabla->put_DefaultBackgroundColor(
            c2,
            wv::Color{255, BYTE((rgb >> 16) & 0xff), BYTE((rgb >> 8) & 0xff), BYTE(rgb & 0xff)});
        c2->tabla->base.base.Release(reinterpret_cast<wv::Controlador*>(c2));
    }
    ponerTamanoDeTexto(controlador, a.ventana);
    interno::ajustarVistaWeb(a.ventana);
    // Drawn while the window is still hidden, so it is shown with its page.
    controlador->tabla->put_IsVisible(controlador, TRUE);
    prepararVista();
    return S_OK;
}

HRESULT alCrearEntorno(unsigned generacion, HRESULT resultado, wv::Entorno* entorno) {
    Anfitrion& a = anfitrion();
    if (generacion != a.generacion) return S_OK;
    if (FAILED(resultado) || !entorno) {
        const std::string motivo = "no pude arrancar WebView2: " + hex(resultado);
        if (!reintentar(motivo)) fallar(motivo, false);
        return S_OK;
    }
    entorno->tabla->base.AddRef(entorno);
    a.entorno = entorno;
    auto* m = Manejador<HRESULT, wv::Controlador*>::crear(
        wv::iidAlCrearControlador, [generacion](HRESULT r, wv::Controlador* c) {
            return alCrearControlador(generacion, r, c);
        });
    HRESULT r = entorno->tabla->CreateCoreWebView2Controller(entorno, a.ventana, m);
    Manejador<HRESULT, wv::Controlador*>::soltar(m);
    if (FAILED(r)) fallar("no pude crear la vista de WebView2: " + hex(r), false);
    return S_OK;
}

// Beside the program, never from the search path.
std::wstring rutaCargador() {
    std::wstring ruta(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = ::GetModuleFileNameW(nullptr, ruta.data(), static_cast<DWORD>(ruta.size()));
        if (n == 0) return L"WebView2Loader.dll";
        if (n < ruta.size()) {
            ruta.resize(n);
            break;
        }
        ruta.resize(ruta.size() * 2);
    }
    auto barra = ruta.find_last_of(L"\\/");
    ruta.resize(barra == std::wstring::npos ? 0 : barra + 1);
    return ruta + L"WebView2Loader.dll";
}

// The runtime's own files go to the user's local data folder, where it may write.
std::wstring carpetaDatosVista() {
    wchar_t base[MAX_PATH];
    DWORD n = ::GetEnvironmentVariableW(L"LOCALAPPDATA", base, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) n = ::GetTempPathW(MAX_PATH, base);
    std::wstring r(base, n);
    if (!r.empty() && r.back() != L'\\') r += L'\\';
    return r + interno::aUtf16(manifiesto::producto) + L"\\webview";
}

// What starting the environment came to: started (its handler will be called), or why not.
struct Arranque {
    bool empezado = false;
    bool faltaRuntime = false;
    std::string motivo;
    bool solo32 = false;  // the runtime there lacks its 64-bit part
};

// Through Microsoft's loader beside the program, when it is there and finds a runtime.
Arranque conCargador(void* alCrear, const std::wstring& datos) {
    std::wstring ruta = anfitrion().cargador.empty() ? rutaCargador() : anfitrion().cargador;
    HMODULE cargador = ::LoadLibraryExW(ruta.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!cargador)
        return {false, true,
                "falta " + interno::aUtf8(ruta) + " (" + mensajeError(::GetLastError()) + ")"};
    auto crear = funcionDe<wv::CrearEntornoConOpciones>(cargador,
                                                        "CreateCoreWebView2EnvironmentWithOptions");
    auto version =
        funcionDe<wv::VersionDisponible>(cargador, "GetAvailableCoreWebView2BrowserVersionString");
    if (!crear || !version)
        return {false, true, interno::aUtf8(ruta) + " no es el cargador de WebView2"};
    LPWSTR instalada = nullptr;
    HRESULT r = version(nullptr, &instalada);
    if (instalada) ::CoTaskMemFree(instalada);
    if (FAILED(r) || !instalada)
        return {false, true, "WebView2 no está instalado (" + hex(r) + ")"};
    r = crear(nullptr, datos.c_str(), nullptr, alCrear);
    if (FAILED(r)) return {false, false, "no pude arrancar WebView2: " + hex(r)};
    return {true, false, {}};
}

// Through the runtime's own entry point, found as Microsoft's loader finds it.
Arranque conRuntime(void* alCrear, const std::wstring& datosPropios) {
    const interno::RuntimeHallado hallado = interno::buscarRuntime(interno::fuentesDelSistema());
    if (!hallado.dll) return {false, true, hallado.motivo, hallado.solo32};
    const std::optional<std::wstring>& dll = hallado.dll;
    const std::wstring& datos = hallado.carpetaDatos.empty() ? datosPropios : hallado.carpetaDatos;
    HMODULE modulo = ::LoadLibraryExW(dll->c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!modulo)
        return {
            false, false,
            "no pude cargar " + interno::aUtf8(*dll) + " (" + mensajeError(::GetLastError()) + ")"};
    anfitrion().runtimes.push_back(modulo);
    auto crear =
        funcionDe<wv::CrearEntornoInterno>(modulo, "CreateWebViewEnvironmentWithOptionsInternal");
    if (!crear) return {false, false, interno::aUtf8(*dll) + " no es el runtime de WebView2"};
    HRESULT r = crear(true, hallado.fijo ? wv::runtimeFijo : wv::runtimeInstalado, datos.c_str(),
                      nullptr, alCrear);
    if (FAILED(r)) return {false, false, "no pude arrancar WebView2: " + hex(r)};
    return {true, false, {}};
}

void CALLBACK alVencerPlazoDibujo(HWND, UINT, UINT_PTR, DWORD) {
    quitarTemporizador(anfitrion().plazoDibujo);
    if (!anfitrion().dibujada) alDibujar();
}

void CALLBACK alVencerSoltar(HWND, UINT, UINT_PTR, DWORD) {
    Anfitrion& a = anfitrion();
    quitarTemporizador(a.soltar);
    if (a.ventana && !::IsWindowVisible(a.ventana) && a.pendientes.empty()) soltarVista();
}

// Makes the web view, asynchronously: the runtime calls back on this thread.
void crearVista(bool reintento) {
    Anfitrion& a = anfitrion();
    if (a.estado != Estado::sinVista || !a.ventana) return;
    a.reintentado = reintento;
    // The runtime wants a single-threaded apartment on the thread that hosts it.
    HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(com) && com != RPC_E_CHANGED_MODE) {
        fallar("no pude iniciar COM para la página: " + hex(com), false);
        return;
    }
    ++a.generacion;
    a.estado = Estado::creando;
    a.dibujada = false;
    const unsigned g = a.generacion;
    auto* m = Manejador<HRESULT, wv::Entorno*>::crear(
        wv::iidAlCrearEntorno, [g](HRESULT r, wv::Entorno* e) { return alCrearEntorno(g, r, e); });
    const std::wstring datos = carpetaDatosVista();
    Arranque arranque = conCargador(m, datos);
    if (!arranque.empezado && arranque.faltaRuntime) {
        // Without Microsoft's loader, or with one that finds no runtime, the runtime itself.
        arranque = conRuntime(m, datos);
    }
    Manejador<HRESULT, wv::Entorno*>::soltar(m);
    if (!arranque.empezado) {
        if (g != a.generacion) return;
        // A missing runtime is not there half a second later either.
        if (arranque.solo32)
            faltaRuntime64("no se puede mostrar la página: " + arranque.motivo);
        else if (arranque.faltaRuntime || !reintentar(arranque.motivo))
            fallar("no se puede mostrar la página: " + arranque.motivo, arranque.faltaRuntime);
        return;
    }
    if (g == a.generacion && !a.dibujada) armarPlazoDibujo();
}

}  // namespace

namespace interno {

void iniciarVistaWeb(HWND ventana) {
    anfitrion().ventana = ventana;
}

void usarCargador(std::wstring ruta) {
    anfitrion().cargador = std::move(ruta);
}

void conPaginaDibujada(std::function<void(HWND)> paso) {
    Anfitrion& a = anfitrion();
    quitarTemporizador(a.soltar);
    if (!a.ventana || a.estado == Estado::fallida) return;
    if (a.estado == Estado::lista && a.dibujada) {
        paso(a.ventana);
        return;
    }
    a.pendientes.push_back(std::move(paso));
    crearVista();
}

void alEsconderVentana() {
    Anfitrion& a = anfitrion();
    a.pendientes.clear();
    quitarTemporizador(a.soltar);
    if (a.estado == Estado::sinVista || a.estado == Estado::fallida) return;
    a.soltar = ::SetTimer(nullptr, 0, std::max(1u, retardoSoltar() * 1000u), alVencerSoltar);
}

void alDibujarPagina() {
    if (anfitrion().estado == Estado::lista && !anfitrion().dibujada) alDibujar();
}

bool hayVistaWeb() {
    return anfitrion().estado == Estado::creando || anfitrion().estado == Estado::lista;
}

void ajustarVistaWeb(HWND ventana) {
    wv::Controlador* c = anfitrion().controlador;
    if (!c) return;
    RECT cliente{};
    ::GetClientRect(ventana, &cliente);
    c->tabla->put_Bounds(c, cliente);
    c->tabla->NotifyParentWindowPositionChanged(c);
}

void mostrarVistaWeb(bool visible) {
    Anfitrion& a = anfitrion();
    // Until it has drawn, the page is kept drawing behind the hidden window.
    if (wv::Controlador* c = a.controlador; c && a.dibujada) {
        c->tabla->put_IsVisible(c, visible ? TRUE : FALSE);
        if (visible) c->tabla->NotifyParentWindowPositionChanged(c);
    }
}

void enfocarVistaWeb() {
    if (wv::Controlador* c = anfitrion().controlador) c->tabla->MoveFocus(c, wv::focoProgramatico);
}

void publicarEnPagina(std::wstring_view json) {
    wv::Vista* v = anfitrion().vista;
    if (!v) return;
    std::wstring texto(json);
    v->tabla->PostWebMessageAsJson(v, texto.c_str());
}

}  // namespace interno

}  // namespace lumbaro::plataforma
