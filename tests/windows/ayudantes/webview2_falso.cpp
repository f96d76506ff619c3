// A stand-in for WebView2Loader.dll and the runtime behind it, for the host's tests: it hands
// out an environment, a controller and a view built on the layer's own interface tables,
// records what the host asks of them, and plays the page's side (requests, messages,
// navigations, failed processes) on the test's command. It checks the host's logic and
// reference counting, not the tables against the real runtime (webview2.hpp pins their slots
// apart from them).
//
// Installed as the runtime's EmbeddedBrowserWebView.dll it offers the runtime's own entry
// point too. Loaded into the real program, LUMBARO_FALSO_REGISTRO names a file that gets every
// line of the record, and LUMBARO_FALSO_SOLO=1 makes it play a page that loads and draws by
// itself, as the real runtime would.
#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "plataforma/windows/webview2.hpp"
#include "windows/ayudantes/sin_capa.hpp"

namespace wv = lumbaro::plataforma::webview2;

namespace {

using lumbaro::pruebas::utf8;

LPWSTR copiaCom(std::wstring_view w) {
    auto* r = static_cast<wchar_t*>(::CoTaskMemAlloc((w.size() + 1) * sizeof(wchar_t)));
    std::copy(w.begin(), w.end(), r);
    r[w.size()] = L'\0';
    return r;
}

bool sinRuntime = false;
bool entregandoFallo = false;  // inside the host's ProcessFailed handler
// Nothing empties this list, so a test reads the calls accumulated since the library was loaded
// and has to look at what was added after its own step.
std::vector<std::string> registro;
// Messages to the page are kept apart from the record, so they appear neither in falsoRegistro nor
// in the file.
std::vector<std::string> publicados;

// Adds the line to the record in memory and, when the variable names a file, to that file too. The
// file is opened and closed for each line, so another process can read the line while the program
// is still running. A file that cannot be opened is ignored; the memory record still gets the
// line.
void anotar(std::string linea) {
    wchar_t ruta[MAX_PATH];
    DWORD n = ::GetEnvironmentVariableW(L"LUMBARO_FALSO_REGISTRO", ruta, MAX_PATH);
    // The call returns 0 when the variable is unset or empty, and the size it needs when the path
    // does not fit. Both cases skip the file, because the buffer then holds no usable path.
    if (n && n < MAX_PATH) {
        HANDLE f = ::CreateFileW(ruta, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f != INVALID_HANDLE_VALUE) {
            std::string l = linea + "\n";
            DWORD escritos = 0;
            ::WriteFile(f, l.data(), DWORD(l.size()), &escritos, nullptr);
            ::CloseHandle(f);
        }
    }
    // The string is moved away here, so this has to stay after the file branch, which still reads
    // it.
    registro.push_back(std::move(linea));
}

// The call returns the length without the terminator, so only the exact value "1" passes: "10"
// gives 2, and an unset variable gives 0. The length is tested first so that the buffer is not
// read when nothing was written to it.
bool solo() {
    wchar_t v[4];
    return ::GetEnvironmentVariableW(L"LUMBARO_FALSO_SOLO", v, 4) == 1 && v[0] == L'1';
}

// Runs the function soon on this thread's loop, as the runtime calls back later, not inside
// the call that asked.
template <class F>
void luego(F f) {
    // A static in a template exists once per type F, and each lambda has its own type, so each
    // place that calls luego has its own queue. Order is kept between calls from the same place,
    // not between different places.
    static std::vector<std::function<void()>> cola;
    // The timer callback cannot carry data, so the function waits here. Each push sets one timer
    // and each timer kills itself and runs one entry from the front. The timers belong to no
    // window, so nothing runs unless this thread dispatches its messages.
    cola.push_back(std::move(f));
    ::SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
        ::KillTimer(nullptr, id);
        if (cola.empty()) return;
        // The entry leaves the queue before it runs: the function may call back into the host,
        // which may queue more work here and move the vector's storage while the entry is still
        // executing.
        auto siguiente = std::move(cola.front());
        cola.erase(cola.begin());
        siguiente();
    });
}

// References the host holds on each object; the environment "closes" when none is left on it.
int refsEntorno = 0, refsControlador = 0, refsVista = 0;

// The handlers the host gives: Invoke is the method after IUnknown's three.
struct ManejadorCreacion {
    struct Tabla {
        wv::Desconocido<ManejadorCreacion> base;
        // One shape serves three kinds of completion. The last argument is the environment, the
        // controller or the script's id string, depending on which call the handler was given to.
        HRESULT(STDMETHODCALLTYPE* Invoke)(ManejadorCreacion*, HRESULT, void*);
    };
    const Tabla* tabla;
};
struct ManejadorEvento {
    struct Tabla {
        wv::Desconocido<ManejadorEvento> base;
        HRESULT(STDMETHODCALLTYPE* Invoke)(ManejadorEvento*, void*, void*);
    };
    const Tabla* tabla;
};

// Refuses whatever interface is asked for, and clears the output as COM requires so that the
// caller is not left with a stale pointer.
template <class T>
HRESULT STDMETHODCALLTYPE qiNada(T*, REFIID, void** o) {
    *o = nullptr;
    return E_NOINTERFACE;
}
// Serves as both AddRef and Release for objects that are static or live on the stack. Their
// lifetime does not depend on a count, so references to them are not tracked.
template <class T>
ULONG STDMETHODCALLTYPE uno(T*) {
    return 1;
}

// --- the view's settings ---

wv::Ajustes::Poner poner(const char* nombre) {
    // One setter per setting; the name travels through a table of lambdas without state.
    struct Par {
        const char* nombre;
        wv::Ajustes::Poner f;
    };
// A setter receives only the object and the value, so its name has to be fixed at compile time.
// The macro turns the name into text and pairs it with a lambda that captures nothing, which can
// therefore become a plain function pointer. Setting IsScriptEnabled to TRUE records
// "IsScriptEnabled 1".
#define LUMBARO_PONER(N)                                                                                \
    Par {                                                                                               \
#N, [](wv::Ajustes*, BOOL v) -> HRESULT { anotar(std::string(#N " ") + (v ? "1" : "0")); return S_OK; } \
    }
    static const Par pares[] = {LUMBARO_PONER(IsScriptEnabled),
                                LUMBARO_PONER(IsWebMessageEnabled),
                                LUMBARO_PONER(AreDefaultScriptDialogsEnabled),
                                LUMBARO_PONER(IsStatusBarEnabled),
                                LUMBARO_PONER(AreDevToolsEnabled),
                                LUMBARO_PONER(AreDefaultContextMenusEnabled),
                                LUMBARO_PONER(AreHostObjectsAllowed),
                                LUMBARO_PONER(IsZoomControlEnabled),
                                LUMBARO_PONER(IsBuiltInErrorPageEnabled)};
#undef LUMBARO_PONER
    for (const Par& p : pares)
        if (std::string_view(p.nombre) == nombre) return p.f;
    // A name missing from the table yields a null setter, and the host's call through that slot
    // would then jump to address zero.
    return nullptr;
}

// One object answers for the settings and their later interfaces, as the runtime's does: its
// table is the latest one, which starts with the earlier ones.
wv::Ajustes5::Tabla tablaAjustes() {
    wv::Ajustes5::Tabla t5{};
    wv::Ajustes::Tabla& t = t5.base.base;
    t.base = {[](wv::Ajustes* self, REFIID iid, void** o) -> HRESULT {
                  if (::IsEqualGUID(iid, wv::iidAjustes3) || ::IsEqualGUID(iid, wv::iidAjustes5)) {
                      *o = self;
                      return S_OK;
                  }
                  *o = nullptr;
                  return E_NOINTERFACE;
              },
              uno<wv::Ajustes>, uno<wv::Ajustes>};
    t.put_IsScriptEnabled = poner("IsScriptEnabled");
    t.put_IsWebMessageEnabled = poner("IsWebMessageEnabled");
    t.put_AreDefaultScriptDialogsEnabled = poner("AreDefaultScriptDialogsEnabled");
    t.put_IsStatusBarEnabled = poner("IsStatusBarEnabled");
    t.put_AreDevToolsEnabled = poner("AreDevToolsEnabled");
    t.put_AreDefaultContextMenusEnabled = poner("AreDefaultContextMenusEnabled");
    t.put_AreHostObjectsAllowed = poner("AreHostObjectsAllowed");
    t.put_IsZoomControlEnabled = poner("IsZoomControlEnabled");
    t.put_IsBuiltInErrorPageEnabled = poner("IsBuiltInErrorPageEnabled");
    t5.base.put_AreBrowserAcceleratorKeysEnabled = [](wv::Ajustes3*, BOOL v) -> HRESULT {
        anotar(std::string("AreBrowserAcceleratorKeysEnabled ") + (v ? "1" : "0"));
        return S_OK;
    };
    t5.put_IsPinchZoomEnabled = [](wv::Ajustes5*, BOOL v) -> HRESULT {
        anotar(std::string("IsPinchZoomEnabled ") + (v ? "1" : "0"));
        return S_OK;
    };
    return t5;
}
const wv::Ajustes5::Tabla tAjustes = tablaAjustes();
wv::Ajustes ajustes{&tAjustes.base.base};

// --- the view ---

struct Suscripciones {
    // Each event has room for one handler. A null slot means the host has not subscribed, or that
    // Close has already dropped the handler.
    ManejadorEvento* empieza = nullptr;
    ManejadorEvento* completa = nullptr;
    ManejadorEvento* mensaje = nullptr;
    ManejadorEvento* recurso = nullptr;
    ManejadorEvento* ventanaNueva = nullptr;
    ManejadorEvento* fallo = nullptr;
} suscritos;
ManejadorCreacion* guionPendiente = nullptr;  // the handler of the bridge script's addition

// The runtime has the bridge script: its handler runs (with the script's id).
int falsoGuionListoInterno() {
    ManejadorCreacion* h = guionPendiente;
    if (!h) return -1;
    // The slot is emptied before the handler runs, so a script that the handler itself adds is
    // kept as the next pending one. The local pointer still owns the reference, which is released
    // after Invoke.
    guionPendiente = nullptr;
    h->tabla->Invoke(h, S_OK, const_cast<wchar_t*>(L"1"));
    h->tabla->base.Release(h);
    return 0;
}
// Shared by Navigate in solo mode and falsoNavegar. It is raised before use, so the first id is 1
// and 0 stays free to mean "none" or "the last one".
UINT64 ultimaNavegacion = 0;

int falsoMensajeInterno(LPCWSTR fuente, LPCWSTR json);
int falsoNavegacionCompletaInterna(BOOL exito, int error, UINT64 id);

HRESULT suscribir(ManejadorEvento*& destino, void* m, wv::Token* token) {
    auto* h = static_cast<ManejadorEvento*>(m);
    h->tabla->base.AddRef(h);  // the runtime keeps what it is given
    // The new handler gained its reference first, so subscribing the same handler twice cannot
    // bring its count to zero between the two steps.
    if (destino) destino->tabla->base.Release(destino);
    destino = h;
    // The token is the same for every subscription, so it cannot be used to tell handlers apart.
    token->valor = 1;
    return S_OK;
}

wv::Vista::Tabla tablaVista() {
    wv::Vista::Tabla t{};
    t.base = {qiNada<wv::Vista>, [](wv::Vista*) -> ULONG { return ULONG(++refsVista); },
              [](wv::Vista*) -> ULONG { return ULONG(--refsVista); }};
    t.get_Settings = [](wv::Vista*, wv::Ajustes** a) -> HRESULT {
        *a = &ajustes;
        return S_OK;
    };
    t.Navigate = [](wv::Vista*, LPCWSTR uri) -> HRESULT {
        anotar("Navigate " + utf8(uri));
        if (solo()) {
            UINT64 id = ++ultimaNavegacion;
            luego([id] {
                falsoNavegacionCompletaInterna(TRUE, 0, id);
                falsoMensajeInterno(L"https://lumbaro.localhost/index.html",
                                    LR"({"tipo":"dibujada"})");
            });
        }
        return S_OK;
    };
    t.Reload = [](wv::Vista*) -> HRESULT {
        if (entregandoFallo) anotar("Reload dentro de ProcessFailed");
        anotar("Reload");
        return S_OK;
    };
    t.add_ProcessFailed = [](wv::Vista*, void* m, wv::Token* k) {
        return suscribir(suscritos.fallo, m, k);
    };
    t.add_NavigationStarting = [](wv::Vista*, void* m, wv::Token* k) {
        return suscribir(suscritos.empieza, m, k);
    };
    t.add_NavigationCompleted = [](wv::Vista*, void* m, wv::Token* k) {
        return suscribir(suscritos.completa, m, k);
    };
    t.add_WebMessageReceived = [](wv::Vista*, void* m, wv::Token* k) {
        return suscribir(suscritos.mensaje, m, k);
    };
    t.add_WebResourceRequested = [](wv::Vista*, void* m, wv::Token* k) {
        return suscribir(suscritos.recurso, m, k);
    };
    t.add_NewWindowRequested = [](wv::Vista*, void* m, wv::Token* k) {
        return suscribir(suscritos.ventanaNueva, m, k);
    };
    t.AddScriptToExecuteOnDocumentCreated = [](wv::Vista*, LPCWSTR, void* m) -> HRESULT {
        // Ready only once the handler runs, later.
        anotar("guion");
        auto* h = static_cast<ManejadorCreacion*>(m);
        h->tabla->base.AddRef(h);
        if (guionPendiente) guionPendiente->tabla->base.Release(guionPendiente);
        guionPendiente = h;
        if (solo()) luego([] { falsoGuionListoInterno(); });
        return S_OK;
    };
    t.AddWebResourceRequestedFilter = [](wv::Vista*, LPCWSTR uri, int contexto) -> HRESULT {
        anotar("filtro " + utf8(uri) + " " + std::to_string(contexto));
        return S_OK;
    };
    t.PostWebMessageAsJson = [](wv::Vista*, LPCWSTR json) -> HRESULT {
        publicados.push_back(utf8(json));
        return S_OK;
    };
    return t;
}
const wv::Vista::Tabla tVista = tablaVista();
wv::Vista vista{&tVista};

// --- the controller ---

wv::Controlador2::Tabla tablaControlador2() {
    wv::Controlador2::Tabla t{};
    t.base.base = {qiNada<wv::Controlador>, uno<wv::Controlador>, uno<wv::Controlador>};
    t.put_DefaultBackgroundColor = [](wv::Controlador2*, wv::Color c) -> HRESULT {
        // Alpha comes first in the line, then red, green and blue. An opaque colour of 16, 32, 48
        // is recorded as "fondo 255 16 32 48".
        anotar("fondo " + std::to_string(c.a) + " " + std::to_string(c.r) + " " +
               std::to_string(c.g) + " " + std::to_string(c.b));
        return S_OK;
    };
    return t;
}
const wv::Controlador2::Tabla tControlador2 = tablaControlador2();
wv::Controlador2 controlador2{&tControlador2};

wv::Controlador::Tabla tablaControlador() {
    wv::Controlador::Tabla t{};
    t.base = {[](wv::Controlador*, REFIID iid, void** o) -> HRESULT {
                  if (::IsEqualGUID(iid, wv::iidControlador2)) {
                      *o = &controlador2;
                      return S_OK;
                  }
                  *o = nullptr;
                  return E_NOINTERFACE;
              },
              [](wv::Controlador*) -> ULONG { return ULONG(++refsControlador); },
              [](wv::Controlador*) -> ULONG { return ULONG(--refsControlador); }};
    t.Close = [](wv::Controlador*) -> HRESULT {
        if (entregandoFallo) anotar("Close dentro de ProcessFailed");
        anotar("Close");
        // The runtime lets go of the handlers the view was given.
        for (ManejadorEvento** h : {&suscritos.empieza, &suscritos.completa, &suscritos.mensaje,
                                    &suscritos.recurso, &suscritos.ventanaNueva, &suscritos.fallo})
            if (*h) (*h)->tabla->base.Release(std::exchange(*h, nullptr));
        return S_OK;
    };
    t.put_IsVisible = [](wv::Controlador*, BOOL v) -> HRESULT {
        anotar(std::string("IsVisible ") + (v ? "1" : "0"));
        return S_OK;
    };
    t.put_Bounds = [](wv::Controlador*, RECT r) -> HRESULT {
        anotar("Bounds " + std::to_string(r.right - r.left) + "x" +
               std::to_string(r.bottom - r.top));
        return S_OK;
    };
    t.MoveFocus = [](wv::Controlador*, int motivo) -> HRESULT {
        anotar("MoveFocus " + std::to_string(motivo));
        return S_OK;
    };
    t.NotifyParentWindowPositionChanged = [](wv::Controlador*) -> HRESULT { return S_OK; };
    t.get_CoreWebView2 = [](wv::Controlador*, wv::Vista** v) -> HRESULT {
        *v = &vista;
        ++refsVista;
        return S_OK;
    };
    return t;
}
const wv::Controlador::Tabla tControlador = tablaControlador();
wv::Controlador controlador{&tControlador};

// --- responses the host builds ---

struct Respuesta {
    // Must stay the first member: the host sees only this part, and falsoPedir casts its address
    // back to the whole Respuesta. The argument types below depend on the same layout.
    wv::RespuestaRecurso base;
    int estado;
    std::string frase, cabeceras, cuerpo;
};
// One total for all responses, not a count per object. A reference the host forgets shows up as a
// total that stays above zero.
int respuestasVivas = 0;

const wv::RespuestaRecurso::Tabla tRespuesta{
    {qiNada<wv::RespuestaRecurso>,
     [](wv::RespuestaRecurso*) -> ULONG { return ULONG(++respuestasVivas); },
     [](wv::RespuestaRecurso*) -> ULONG {
         // Release only lowers the total and frees nothing. The memory is deleted in falsoPedir,
         // which needs the status and body after the host has let go.
         --respuestasVivas;
         return 1;
     }}};

// --- the environment ---

wv::Entorno::Tabla tablaEntorno() {
    wv::Entorno::Tabla t{};
    t.base = {qiNada<wv::Entorno>, [](wv::Entorno*) -> ULONG { return ULONG(++refsEntorno); },
              [](wv::Entorno*) -> ULONG {
                  // The line is written each time the count falls to zero, so the record shows
                  // whether the host dropped the environment before or after other calls such as
                  // Close.
                  if (--refsEntorno == 0) anotar("entorno soltado");
                  return ULONG(refsEntorno);
              }};
    t.CreateCoreWebView2Controller = [](wv::Entorno*, HWND padre, void* m) -> HRESULT {
        anotar(std::string("controlador ") + (::IsWindow(padre) ? "ventana" : "sin ventana"));
        auto* h = static_cast<ManejadorCreacion*>(m);
        h->tabla->base.AddRef(h);
        // Unlike the environment, the controller arrives inside the call that asks for it, so the
        // host's handler runs before this method returns. The pointer is lent without a counted
        // reference; a host that keeps it must call AddRef.
        h->tabla->Invoke(h, S_OK, &controlador);
        h->tabla->base.Release(h);
        return S_OK;
    };
    t.CreateWebResourceResponse = [](wv::Entorno*, IStream* flujo, int estado, LPCWSTR frase,
                                     LPCWSTR cabeceras, wv::RespuestaRecurso** r) -> HRESULT {
        auto* resp = new Respuesta{{&tRespuesta}, estado, utf8(frase), utf8(cabeceras), {}};
        if (flujo) {
            char bloque[4096];
            ULONG leidos = 0;
            // Copies the body at once, from the stream's current position, so the stream is not
            // needed later. A body of 5000 bytes arrives as 4096, then 904, then 0, which ends the
            // loop. A failed read also ends it, keeping what was read; a null stream leaves the
            // body empty.
            while (SUCCEEDED(flujo->Read(bloque, sizeof bloque, &leidos)) && leidos > 0)
                resp->cuerpo.append(bloque, leidos);
        }
        // This is the creator's reference, which the host must release.
        ++respuestasVivas;
        *r = &resp->base;
        return S_OK;
    };
    return t;
}
const wv::Entorno::Tabla tEntorno = tablaEntorno();
wv::Entorno entorno{&tEntorno};

// --- the arguments of the page's side ---

struct Pedido {
    wv::PedidoRecurso base;
    std::wstring uri;
};
const wv::PedidoRecurso::Tabla tPedido = [] {
    wv::PedidoRecurso::Tabla t{};
    t.base = {qiNada<wv::PedidoRecurso>, uno<wv::PedidoRecurso>, uno<wv::PedidoRecurso>};
    t.get_Uri = [](wv::PedidoRecurso* p, LPWSTR* uri) -> HRESULT {
        *uri = copiaCom(reinterpret_cast<Pedido*>(p)->uri);
        return S_OK;
    };
    return t;
}();

struct ArgsRecurso {
    wv::ArgsRecurso base;
    // Points to a request on falsoPedir's stack, valid only while the host's handler runs.
    Pedido* pedido;
    wv::RespuestaRecurso* respuesta = nullptr;
};
const wv::ArgsRecurso::Tabla tArgsRecurso = [] {
    wv::ArgsRecurso::Tabla t{};
    t.base = {qiNada<wv::ArgsRecurso>, uno<wv::ArgsRecurso>, uno<wv::ArgsRecurso>};
    t.get_Request = [](wv::ArgsRecurso* a, wv::PedidoRecurso** p) -> HRESULT {
        *p = &reinterpret_cast<ArgsRecurso*>(a)->pedido->base;
        return S_OK;
    };
    t.put_Response = [](wv::ArgsRecurso* a, wv::RespuestaRecurso* r) -> HRESULT {
        // Takes a reference of its own, so the host may release its one right after answering. The
        // total goes 1 on creation, 2 here, 1 when the host releases and 0 when falsoPedir does.
        r->tabla->base.AddRef(r);
        reinterpret_cast<ArgsRecurso*>(a)->respuesta = r;
        return S_OK;
    };
    return t;
}();

struct ArgsMensaje {
    wv::ArgsMensaje base;
    std::wstring fuente, json;
};
const wv::ArgsMensaje::Tabla tArgsMensaje = [] {
    wv::ArgsMensaje::Tabla t{};
    t.base = {qiNada<wv::ArgsMensaje>, uno<wv::ArgsMensaje>, uno<wv::ArgsMensaje>};
    t.get_Source = [](wv::ArgsMensaje* a, LPWSTR* f) -> HRESULT {
        *f = copiaCom(reinterpret_cast<ArgsMensaje*>(a)->fuente);
        return S_OK;
    };
    t.get_WebMessageAsJson = [](wv::ArgsMensaje* a, LPWSTR* j) -> HRESULT {
        *j = copiaCom(reinterpret_cast<ArgsMensaje*>(a)->json);
        return S_OK;
    };
    return t;
}();

struct ArgsEmpieza {
    wv::ArgsEmpiezaNavegacion base;
    std::wstring uri;
    UINT64 id;
    // Stays FALSE unless the host calls put_Cancel, so a handler that does nothing lets the
    // navigation go on.
    BOOL cancelada = FALSE;
};
const wv::ArgsEmpiezaNavegacion::Tabla tArgsEmpieza = [] {
    wv::ArgsEmpiezaNavegacion::Tabla t{};
    t.base = {qiNada<wv::ArgsEmpiezaNavegacion>, uno<wv::ArgsEmpiezaNavegacion>,
              uno<wv::ArgsEmpiezaNavegacion>};
    t.get_Uri = [](wv::ArgsEmpiezaNavegacion* a, LPWSTR* u) -> HRESULT {
        *u = copiaCom(reinterpret_cast<ArgsEmpieza*>(a)->uri);
        return S_OK;
    };
    t.put_Cancel = [](wv::ArgsEmpiezaNavegacion* a, BOOL c) -> HRESULT {
        reinterpret_cast<ArgsEmpieza*>(a)->cancelada = c;
        return S_OK;
    };
    t.get_NavigationId = [](wv::ArgsEmpiezaNavegacion* a, UINT64* id) -> HRESULT {
        *id = reinterpret_cast<ArgsEmpieza*>(a)->id;
        return S_OK;
    };
    return t;
}();

struct ArgsCompleta {
    wv::ArgsNavegacion base;
    BOOL exito;
    int error;
    UINT64 id;
};
const wv::ArgsNavegacion::Tabla tArgsCompleta = [] {
    wv::ArgsNavegacion::Tabla t{};
    t.base = {qiNada<wv::ArgsNavegacion>, uno<wv::ArgsNavegacion>, uno<wv::ArgsNavegacion>};
    t.get_IsSuccess = [](wv::ArgsNavegacion* a, BOOL* e) -> HRESULT {
        *e = reinterpret_cast<ArgsCompleta*>(a)->exito;
        return S_OK;
    };
    t.get_WebErrorStatus = [](wv::ArgsNavegacion* a, int* e) -> HRESULT {
        *e = reinterpret_cast<ArgsCompleta*>(a)->error;
        return S_OK;
    };
    t.get_NavigationId = [](wv::ArgsNavegacion* a, UINT64* id) -> HRESULT {
        *id = reinterpret_cast<ArgsCompleta*>(a)->id;
        return S_OK;
    };
    return t;
}();

struct ArgsVentana {
    wv::ArgsVentanaNueva base;
    std::wstring uri;
    BOOL atendida = FALSE;
};
const wv::ArgsVentanaNueva::Tabla tArgsVentana = [] {
    wv::ArgsVentanaNueva::Tabla t{};
    t.base = {qiNada<wv::ArgsVentanaNueva>, uno<wv::ArgsVentanaNueva>, uno<wv::ArgsVentanaNueva>};
    t.get_Uri = [](wv::ArgsVentanaNueva* a, LPWSTR* u) -> HRESULT {
        *u = copiaCom(reinterpret_cast<ArgsVentana*>(a)->uri);
        return S_OK;
    };
    t.put_Handled = [](wv::ArgsVentanaNueva* a, BOOL h) -> HRESULT {
        reinterpret_cast<ArgsVentana*>(a)->atendida = h;
        return S_OK;
    };
    return t;
}();

struct ArgsFallo {
    wv::ArgsFallo base;
    int tipo;
};
const wv::ArgsFallo::Tabla tArgsFallo = [] {
    wv::ArgsFallo::Tabla t{};
    t.base = {qiNada<wv::ArgsFallo>, uno<wv::ArgsFallo>, uno<wv::ArgsFallo>};
    t.get_ProcessFailedKind = [](wv::ArgsFallo* a, int* tipo) -> HRESULT {
        *tipo = reinterpret_cast<ArgsFallo*>(a)->tipo;
        return S_OK;
    };
    return t;
}();

// Returns the handler's own HRESULT, or -1 without a subscriber. The arguments live on this stack
// and their AddRef does not extend their life, so the host must take what it needs before Invoke
// returns.
int falsoMensajeInterno(LPCWSTR fuente, LPCWSTR json) {
    if (!suscritos.mensaje) return -1;
    ArgsMensaje args{{&tArgsMensaje}, fuente, json};
    return suscritos.mensaje->tabla->Invoke(suscritos.mensaje, &vista, &args);
}

int falsoNavegacionCompletaInterna(BOOL exito, int error, UINT64 id) {
    if (!suscritos.completa) return -1;
    ArgsCompleta args{{&tArgsCompleta}, exito, error, id};
    return suscritos.completa->tabla->Invoke(suscritos.completa, &vista, &args);
}

// Starts the test asked to fail, and whether in the answer rather than in the call.
int arranquesFallidos = 0;
bool fallaEnRespuesta = false;

HRESULT crearEntorno(const std::string& como, LPCWSTR datos, void* alCrear) {
    anotar(como + " datos " + utf8(datos ? datos : L""));
    const bool falla = arranquesFallidos > 0;
    if (falla) --arranquesFallidos;
    if (falla && !fallaEnRespuesta) return E_FAIL;
    auto* h = static_cast<ManejadorCreacion*>(alCrear);
    h->tabla->base.AddRef(h);
    // Later, as the runtime does.
    luego([h, falla] {
        h->tabla->Invoke(h, falla ? E_FAIL : S_OK, falla ? nullptr : &entorno);
        h->tabla->base.Release(h);
    });
    return S_OK;
}

// Returns the full length even when the text is cut, so a caller can pass null to measure and then
// call again with that size plus one. With 10 bytes of text and a capacity of 4 it writes 3 bytes
// and a terminator and returns 10. The cut counts bytes, so it can split a UTF-8 character.
int copiar(const std::string& texto, char* salida, int capacidad) {
    if (!salida || capacidad <= 0) return int(texto.size());
    int n = std::min(int(texto.size()), capacidad - 1);
    std::copy(texto.begin(), texto.begin() + n, salida);
    salida[n] = '\0';
    return int(texto.size());
}

}  // namespace

extern "C" {

// --- the loader's two exports ---

__declspec(dllexport) HRESULT STDAPICALLTYPE
    GetAvailableCoreWebView2BrowserVersionString(LPCWSTR, LPWSTR* version) {
    *version = nullptr;
    // The version query is how an absent runtime is signalled; the output was already set to null,
    // so the host has no string to free in this case.
    if (sinRuntime) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    *version = copiaCom(L"120.0.0.0");
    return S_OK;
}

__declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateCoreWebView2EnvironmentWithOptions(LPCWSTR, LPCWSTR datos, void*, void* alCrear) {
    // The prefix tells a test which entry point was used: "cargador" here, "runtime" and its type
    // number for the runtime's own. Both then follow the same path.
    return crearEntorno("cargador", datos, alCrear);
}

// The runtime's own entry point, which the loader calls.
__declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(bool, int tipo, LPCWSTR datos, void*,
                                                void* alCrear) {
    return crearEntorno("runtime " + std::to_string(tipo), datos, alCrear);
}

// Whether this module may be freed: when the host holds nothing of it, unless the test says
// it is still busy.
bool retenido = false;
__declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    return !retenido && refsEntorno + refsControlador + refsVista == 0 ? S_OK : S_FALSE;
}

// --- the test's controls ---

__declspec(dllexport) void falsoRetenerDescarga(BOOL retener) {
    retenido = retener;
}

__declspec(dllexport) void falsoSinRuntime(BOOL sin) {
    sinRuntime = sin;
}

// The next `veces` starts of an environment fail, in the call or in its answer.
__declspec(dllexport) void falsoFallarArranques(int veces, BOOL enRespuesta) {
    arranquesFallidos = veces;
    fallaEnRespuesta = enRespuesta;
}

// The record of calls, one per line.
__declspec(dllexport) int falsoRegistro(char* salida, int capacidad) {
    std::string texto;
    for (const auto& l : registro) texto += l + "\n";
    return copiar(texto, salida, capacidad);
}

// The messages posted to the page, one per line.
__declspec(dllexport) int falsoPublicados(char* salida, int capacidad) {
    std::string texto;
    for (const auto& l : publicados) texto += l + "\n";
    return copiar(texto, salida, capacidad);
}

// A request of the page; returns the status, writes "reason\nheaders\n\nbody"; -1 when the
// host answered nothing.
__declspec(dllexport) int falsoPedir(LPCWSTR uri, char* salida, int capacidad) {
    // The negative results differ: -2 means nobody subscribed to requests, -1 that the handler ran
    // and gave no response.
    if (!suscritos.recurso) return -2;
    Pedido pedido{{&tPedido}, uri};
    ArgsRecurso args{{&tArgsRecurso}, &pedido};
    // The answer is looked for as soon as this returns, so the host has to call put_Response
    // inside its handler.
    suscritos.recurso->tabla->Invoke(suscritos.recurso, &vista, &args);
    if (!args.respuesta) return -1;
    auto* r = reinterpret_cast<Respuesta*>(args.respuesta);
    copiar(r->frase + "\n" + r->cabeceras + "\n\n" + r->cuerpo, salida, capacidad);
    // Gives back the reference put_Response took. The object is still readable afterwards because
    // Release does not free it; the status is copied before the delete that does.
    r->base.tabla->base.Release(&r->base);
    int estado = r->estado;
    delete r;
    return estado;
}

// References to responses still held, the host's and the page's side's together.
__declspec(dllexport) int falsoRespuestasVivas() {
    return respuestasVivas;
}

__declspec(dllexport) int falsoMensaje(LPCWSTR fuente, LPCWSTR json) {
    return falsoMensajeInterno(fuente, json);
}

// A navigation starts; returns its id, negative when the host cancelled it.
__declspec(dllexport) long long falsoNavegar(LPCWSTR uri) {
    // Ids start at 1, so 0 can only mean that there is no subscriber.
    if (!suscritos.empieza) return 0;
    ArgsEmpieza args{{&tArgsEmpieza}, uri, ++ultimaNavegacion};
    suscritos.empieza->tabla->Invoke(suscritos.empieza, &vista, &args);
    // The sign carries the host's decision: navigation 7 returns 7 when allowed and -7 when
    // cancelled. The id is made signed before it is negated. A cancelled navigation still uses up
    // its id.
    return args.cancelada ? -(long long)args.id : (long long)args.id;
}

// A navigation ends; id 0 is the last one started.
__declspec(dllexport) int falsoNavegacionCompleta(BOOL exito, int error, UINT64 id) {
    return falsoNavegacionCompletaInterna(exito, error, id ? id : ultimaNavegacion);
}

// 1 when the host took the request for a new window on itself.
__declspec(dllexport) int falsoVentanaNueva(LPCWSTR uri) {
    if (!suscritos.ventanaNueva) return -1;
    ArgsVentana args{{&tArgsVentana}, uri};
    suscritos.ventanaNueva->tabla->Invoke(suscritos.ventanaNueva, &vista, &args);
    return args.atendida ? 1 : 0;
}

__declspec(dllexport) int falsoGuionListo() {
    return falsoGuionListoInterno();
}

// A process of the runtime failed, of this COREWEBVIEW2_PROCESS_FAILED_KIND.
__declspec(dllexport) int falsoFalloProceso(int tipo) {
    if (!suscritos.fallo) return -1;
    ArgsFallo args{{&tArgsFallo}, tipo};
    // Held for the call, as the runtime holds what it is calling.
    ManejadorEvento* h = suscritos.fallo;
    h->tabla->base.AddRef(h);
    entregandoFallo = true;
    int r = h->tabla->Invoke(h, &vista, &args);
    entregandoFallo = false;
    h->tabla->base.Release(h);
    return r;
}

// References the host holds on the environment, the controller and the view together.
__declspec(dllexport) int falsoReferencias() {
    // Zero means the host's counted references are balanced. The settings, the second controller
    // interface and the responses are not part of this sum; responses have falsoRespuestasVivas.
    return refsEntorno + refsControlador + refsVista;
}

}  // extern "C"
