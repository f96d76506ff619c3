// The web view that hosts the page in the window "principal", on the WebView2 runtime. Its
// loader, WebView2Loader.dll, ships beside the program and is loaded at run time; without it or
// without the runtime the window stays empty, the reason goes to the log, and the tray and the
// worker carry on.
//
// Everything here runs on the main thread: the runtime calls its handlers there.
#include <windows.h>
#include <shlwapi.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>

#include "plataforma/manifiesto.hpp"
#include "plataforma/windows/conversiones.hpp"
#include "plataforma/windows/shell.hpp"
#include "plataforma/windows/webview2.hpp"

namespace lumbaro::plataforma {

namespace {

namespace wv = webview2;

struct Anfitrion {
    std::wstring cargador;  // empty: the one beside the program
    HWND ventana = nullptr;
    wv::Entorno* entorno = nullptr;
    wv::Controlador* controlador = nullptr;
    wv::Vista* vista = nullptr;
};

Anfitrion& anfitrion() {
    static Anfitrion a;
    return a;
}

std::string hex(HRESULT r) {
    char texto[16];
    std::snprintf(texto, sizeof texto, "0x%08lX", static_cast<unsigned long>(r));
    return texto;
}

std::string mensajeDelSistema(DWORD codigo) {
    wchar_t* texto = nullptr;
    DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                   FORMAT_MESSAGE_IGNORE_INSERTS,
                               nullptr, codigo, 0, reinterpret_cast<wchar_t*>(&texto), 0, nullptr);
    std::wstring w = n && texto ? std::wstring(texto, n) : std::wstring();
    if (texto) ::LocalFree(texto);
    while (!w.empty() && (w.back() == L'\n' || w.back() == L'\r' || w.back() == L' ')) w.pop_back();
    return w.empty() ? "error " + std::to_string(codigo) : interno::aUtf8(w);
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
void suscribir(HRESULT(STDMETHODCALLTYPE* agregar)(wv::Vista*, void*, wv::Token*),
               const GUID& iid, std::function<HRESULT(wv::Vista*, Args*)> funcion) {
    auto* m = Manejador<wv::Vista*, Args*>::crear(iid, std::move(funcion));
    wv::Token token{};
    agregar(anfitrion().vista, m, &token);
    Manejador<wv::Vista*, Args*>::soltar(m);
}

// The page may only navigate within its own files; links never move the window elsewhere.
HRESULT alEmpezarNavegacion(wv::Vista*, wv::ArgsEmpiezaNavegacion* args) {
    LPWSTR uri = nullptr;
    if (FAILED(args->tabla->get_Uri(args, &uri))) return S_OK;
    if (!interno::esPropia(textoCom(uri))) args->tabla->put_Cancel(args, TRUE);
    return S_OK;
}

HRESULT alPedirVentanaNueva(wv::Vista*, wv::ArgsVentanaNueva* args) {
    args->tabla->put_Handled(args, TRUE);  // and no window is opened
    return S_OK;
}

HRESULT alPedirRecurso(wv::Vista*, wv::ArgsRecurso* args) {
    wv::PedidoRecurso* pedido = nullptr;
    if (FAILED(args->tabla->get_Request(args, &pedido)) || !pedido) return S_OK;
    LPWSTR uri = nullptr;
    HRESULT r = pedido->tabla->get_Uri(pedido, &uri);
    pedido->tabla->base.Release(pedido);
    if (FAILED(r)) return S_OK;
    interno::RespuestaArchivo archivo = interno::responderArchivo(textoCom(uri));
    IStream* flujo = ::SHCreateMemStream(archivo.bytes.data(),
                                         static_cast<UINT>(archivo.bytes.size()));
    std::wstring cabeceras = interno::aUtf16(archivo.cabeceras);
    wv::RespuestaRecurso* respuesta = nullptr;
    wv::Entorno* e = anfitrion().entorno;
    if (e && SUCCEEDED(e->tabla->CreateWebResourceResponse(
                 e, flujo, archivo.estado, archivo.estado == 200 ? L"OK" : L"Not Found",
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

HRESULT alCompletarNavegacion(wv::Vista*, wv::ArgsNavegacion* args) {
    BOOL exito = FALSE;
    int estado = 0;
    args->tabla->get_IsSuccess(args, &exito);
    if (!exito) {
        args->tabla->get_WebErrorStatus(args, &estado);
        interno::avisarShell("la página no cargó: error " + std::to_string(estado));
    }
    return S_OK;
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
        ajustes->tabla->base.Release(ajustes);
    }
    suscribir<wv::ArgsEmpiezaNavegacion>(v->tabla->add_NavigationStarting,
                                         wv::iidAlEmpezarNavegacion, alEmpezarNavegacion);
    suscribir<wv::ArgsVentanaNueva>(v->tabla->add_NewWindowRequested, wv::iidAlPedirVentanaNueva,
                                    alPedirVentanaNueva);
    suscribir<wv::ArgsRecurso>(v->tabla->add_WebResourceRequested, wv::iidAlPedirRecurso,
                               alPedirRecurso);
    suscribir<wv::ArgsMensaje>(v->tabla->add_WebMessageReceived, wv::iidAlRecibirMensaje,
                               alRecibirMensaje);
    suscribir<wv::ArgsNavegacion>(v->tabla->add_NavigationCompleted, wv::iidAlCompletarNavegacion,
                                  alCompletarNavegacion);
    std::wstring filtro = std::wstring(interno::origenPagina) + L"/*";
    v->tabla->AddWebResourceRequestedFilter(v, filtro.c_str(), wv::contextoTodos);
    v->tabla->AddScriptToExecuteOnDocumentCreated(v, interno::guionPuente, nullptr);
}

HRESULT alCrearControlador(HRESULT resultado, wv::Controlador* controlador) {
    if (FAILED(resultado) || !controlador) {
        interno::avisarShell("no pude crear la vista de WebView2: " + hex(resultado));
        return S_OK;
    }
    Anfitrion& a = anfitrion();
    controlador->tabla->base.AddRef(controlador);
    a.controlador = controlador;
    wv::Vista* vista = nullptr;
    if (FAILED(controlador->tabla->get_CoreWebView2(controlador, &vista)) || !vista) {
        interno::avisarShell("la vista de WebView2 vino sin navegador");
        return S_OK;
    }
    a.vista = vista;  // the reference get_CoreWebView2 gave is ours
    // The page's background behind the page, so showing the window never flashes white.
    wv::Controlador2* c2 = nullptr;
    if (SUCCEEDED(controlador->tabla->base.QueryInterface(
            controlador, wv::iidControlador2, reinterpret_cast<void**>(&c2))) &&
        c2) {
        auto rgb = manifiesto::ventana.fondoRgb;
        c2->tabla->put_DefaultBackgroundColor(
            c2, wv::Color{255, BYTE((rgb >> 16) & 0xff), BYTE((rgb >> 8) & 0xff), BYTE(rgb & 0xff)});
        c2->tabla->base.base.Release(reinterpret_cast<wv::Controlador*>(c2));
    }
    prepararVista();
    interno::ajustarVistaWeb(a.ventana);
    controlador->tabla->put_IsVisible(controlador, ::IsWindowVisible(a.ventana) ? TRUE : FALSE);
    vista->tabla->Navigate(vista, interno::paginaInicial);
    return S_OK;
}

HRESULT alCrearEntorno(HRESULT resultado, wv::Entorno* entorno) {
    if (FAILED(resultado) || !entorno) {
        interno::avisarShell("no pude arrancar WebView2: " + hex(resultado));
        return S_OK;
    }
    entorno->tabla->base.AddRef(entorno);
    anfitrion().entorno = entorno;
    auto* m = Manejador<HRESULT, wv::Controlador*>::crear(wv::iidAlCrearControlador,
                                                          alCrearControlador);
    HRESULT r = entorno->tabla->CreateCoreWebView2Controller(entorno, anfitrion().ventana, m);
    Manejador<HRESULT, wv::Controlador*>::soltar(m);
    if (FAILED(r)) interno::avisarShell("no pude crear la vista de WebView2: " + hex(r));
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

}  // namespace

namespace interno {

void iniciarVistaWeb(HWND ventana) {
    anfitrion().ventana = ventana;
    // The runtime wants a single-threaded apartment on the thread that hosts it.
    HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(com) && com != RPC_E_CHANGED_MODE) {
        avisarShell("no pude iniciar COM para la página: " + hex(com));
        return;
    }
    std::wstring ruta = anfitrion().cargador.empty() ? rutaCargador() : anfitrion().cargador;
    HMODULE cargador = ::LoadLibraryExW(ruta.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!cargador) {
        avisarShell("no se puede mostrar la página: falta " + aUtf8(ruta) + " (" +
                    mensajeDelSistema(::GetLastError()) + ")");
        return;
    }
    auto crearEntorno = reinterpret_cast<wv::CrearEntornoConOpciones>(reinterpret_cast<void*>(
        ::GetProcAddress(cargador, "CreateCoreWebView2EnvironmentWithOptions")));
    auto version = reinterpret_cast<wv::VersionDisponible>(reinterpret_cast<void*>(
        ::GetProcAddress(cargador, "GetAvailableCoreWebView2BrowserVersionString")));
    if (!crearEntorno || !version) {
        avisarShell("no se puede mostrar la página: " + aUtf8(ruta) +
                    " no es el cargador de WebView2");
        return;
    }
    LPWSTR instalada = nullptr;
    HRESULT r = version(nullptr, &instalada);
    if (FAILED(r) || !instalada) {
        avisarShell("no se puede mostrar la página: WebView2 no está instalado (" + hex(r) + ")");
        if (instalada) ::CoTaskMemFree(instalada);
        return;
    }
    ::CoTaskMemFree(instalada);
    auto* m = Manejador<HRESULT, wv::Entorno*>::crear(wv::iidAlCrearEntorno, alCrearEntorno);
    std::wstring datos = carpetaDatosVista();
    r = crearEntorno(nullptr, datos.c_str(), nullptr, m);
    Manejador<HRESULT, wv::Entorno*>::soltar(m);
    if (FAILED(r)) avisarShell("no pude arrancar WebView2: " + hex(r));
}

void usarCargador(std::wstring ruta) {
    anfitrion().cargador = std::move(ruta);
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
    if (wv::Controlador* c = anfitrion().controlador) {
        c->tabla->put_IsVisible(c, visible ? TRUE : FALSE);
        if (visible) c->tabla->NotifyParentWindowPositionChanged(c);
    }
}

void enfocarVistaWeb() {
    if (wv::Controlador* c = anfitrion().controlador)
        c->tabla->MoveFocus(c, wv::focoProgramatico);
}

void publicarEnPagina(std::wstring_view json) {
    wv::Vista* v = anfitrion().vista;
    if (!v) return;
    std::wstring texto(json);
    v->tabla->PostWebMessageAsJson(v, texto.c_str());
}

}  // namespace interno

}  // namespace lumbaro::plataforma
