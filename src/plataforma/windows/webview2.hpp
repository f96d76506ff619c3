#pragma once
// The few interfaces of the WebView2 runtime this layer uses, declared as plain tables of
// function pointers. A method is found by its position, so every table lists all the
// interface's methods in the published order, inherited ones first; the ones not called here
// are untyped slots that only keep their place. Interface identifiers and method order are
// those of Microsoft's published WebView2 reference (release 1.0 interfaces).
//
// COM rules that hold for all of them: `this` first, the system calling convention, BOOL is a
// 32-bit integer, strings are UTF-16 (LPCWSTR in; LPWSTR out, allocated with CoTaskMemAlloc and
// freed by the caller with CoTaskMemFree); interface pointers handed out carry a reference the
// receiver releases.
#include <objidl.h>
#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace lumbaro::plataforma::webview2 {

using Hueco = void*;  // a method this layer never calls

struct Token {
    std::int64_t valor;
};

struct Color {  // COREWEBVIEW2_COLOR
    BYTE a, r, g, b;
};

inline constexpr GUID iidDe(unsigned long d1, unsigned short d2, unsigned short d3,
                            unsigned long long d4) {
    return GUID{d1,
                d2,
                d3,
                {BYTE(d4 >> 56), BYTE(d4 >> 48), BYTE(d4 >> 40), BYTE(d4 >> 32), BYTE(d4 >> 24),
                 BYTE(d4 >> 16), BYTE(d4 >> 8), BYTE(d4)}};
}

// {00000000-0000-0000-C000-000000000046}
inline constexpr GUID iidUnknown = iidDe(0x00000000, 0x0000, 0x0000, 0xC000000000000046ull);
// {B96D755E-0319-4E92-A296-23436F46A1FC}
inline constexpr GUID iidEntorno = iidDe(0xB96D755E, 0x0319, 0x4E92, 0xA29623436F46A1FCull);
// {4D00C0D1-9434-4EB6-8078-8697A560334F}
inline constexpr GUID iidControlador = iidDe(0x4D00C0D1, 0x9434, 0x4EB6, 0x80788697A560334Full);
// {C979903E-D4CA-4228-92EB-47EE3FA96EAB}
inline constexpr GUID iidControlador2 = iidDe(0xC979903E, 0xD4CA, 0x4228, 0x92EB47EE3FA96EABull);
// {F9614724-5D2B-41DC-AEF7-73D62B51543B}
inline constexpr GUID iidControlador3 = iidDe(0xF9614724, 0x5D2B, 0x41DC, 0xAEF773D62B51543Bull);
// {76ECEACB-0462-4D94-AC83-423A6793775E}
inline constexpr GUID iidVista = iidDe(0x76ECEACB, 0x0462, 0x4D94, 0xAC83423A6793775Eull);
// {E562E4F0-D7FA-43AC-8D71-C05150499F00}
inline constexpr GUID iidAjustes = iidDe(0xE562E4F0, 0xD7FA, 0x43AC, 0x8D71C05150499F00ull);
// {FDB5AB74-AF33-4854-84F0-0A631DEB5EBA} (release 1.0.864)
inline constexpr GUID iidAjustes3 = iidDe(0xFDB5AB74, 0xAF33, 0x4854, 0x84F00A631DEB5EBAull);
// {183E7052-1D03-43A0-AB99-98E043B66B39} (release 1.0.902)
inline constexpr GUID iidAjustes5 = iidDe(0x183E7052, 0x1D03, 0x43A0, 0xAB9998E043B66B39ull);
// The handlers this layer implements.
// {4E8A3389-C9D8-4BD2-B6B5-124FEE6CC14D}
inline constexpr GUID iidAlCrearEntorno = iidDe(0x4E8A3389, 0xC9D8, 0x4BD2, 0xB6B5124FEE6CC14Dull);
// {6C4819F3-C9B7-4260-8127-C9F5BDE7F68C}
inline constexpr GUID iidAlCrearControlador =
    iidDe(0x6C4819F3, 0xC9B7, 0x4260, 0x8127C9F5BDE7F68Cull);
// {57213F19-00E6-49FA-8E07-898EA01ECBD2}
inline constexpr GUID iidAlRecibirMensaje =
    iidDe(0x57213F19, 0x00E6, 0x49FA, 0x8E07898EA01ECBD2ull);
// {D33A35BF-1C49-4F98-93AB-006E0533FE1C}
inline constexpr GUID iidAlCompletarNavegacion =
    iidDe(0xD33A35BF, 0x1C49, 0x4F98, 0x93AB006E0533FE1Cull);
// {9ADBE429-F36D-432B-9DDC-F8881FBD76E3}
inline constexpr GUID iidAlEmpezarNavegacion =
    iidDe(0x9ADBE429, 0xF36D, 0x432B, 0x9DDCF8881FBD76E3ull);
// {AB00B74C-15F1-4646-80E8-E76341D25D71}
inline constexpr GUID iidAlPedirRecurso = iidDe(0xAB00B74C, 0x15F1, 0x4646, 0x80E8E76341D25D71ull);
// {D4C185FE-C81C-4989-97AF-2D3FA7AB5651}
inline constexpr GUID iidAlPedirVentanaNueva =
    iidDe(0xD4C185FE, 0xC81C, 0x4989, 0x97AF2D3FA7AB5651ull);
// {79E0AEA4-990B-42D9-AA1D-0FCC2E5BC7F1}
inline constexpr GUID iidAlFallarProceso = iidDe(0x79E0AEA4, 0x990B, 0x42D9, 0xAA1D0FCC2E5BC7F1ull);
// {B99369F3-9B11-47B5-BC6F-8E7895FCEA17}
inline constexpr GUID iidAlAgregarGuion = iidDe(0xB99369F3, 0x9B11, 0x47B5, 0xBC6F8E7895FCEA17ull);

struct Entorno;
struct Controlador;
struct Vista;
struct Ajustes;
struct RespuestaRecurso;

// IUnknown's three methods, which every table starts with.
template <class T>
struct Desconocido {
    HRESULT(STDMETHODCALLTYPE* QueryInterface)(T* self, REFIID iid, void** objeto);
    ULONG(STDMETHODCALLTYPE* AddRef)(T* self);
    ULONG(STDMETHODCALLTYPE* Release)(T* self);
};

// ICoreWebView2Environment: 5 methods of its own.
struct Entorno {
    struct Tabla {
        Desconocido<Entorno> base;
        HRESULT(STDMETHODCALLTYPE* CreateCoreWebView2Controller)
        (Entorno* self, HWND padre, void* alCrear);
        HRESULT(STDMETHODCALLTYPE* CreateWebResourceResponse)
        (Entorno* self, IStream* contenido, int estado, LPCWSTR frase, LPCWSTR cabeceras,
         RespuestaRecurso** respuesta);
        HRESULT(STDMETHODCALLTYPE* get_BrowserVersionString)(Entorno* self, LPWSTR* version);
        Hueco add_NewBrowserVersionAvailable;
        Hueco remove_NewBrowserVersionAvailable;
    };
    const Tabla* tabla;
};

// ICoreWebView2Controller: 23 methods of its own.
struct Controlador {
    struct Tabla {
        Desconocido<Controlador> base;
        Hueco get_IsVisible;
        HRESULT(STDMETHODCALLTYPE* put_IsVisible)(Controlador* self, BOOL visible);
        Hueco get_Bounds;
        HRESULT(STDMETHODCALLTYPE* put_Bounds)(Controlador* self, RECT limites);
        Hueco get_ZoomFactor;
        HRESULT(STDMETHODCALLTYPE* put_ZoomFactor)(Controlador* self, double zoom);
        Hueco add_ZoomFactorChanged;
        Hueco remove_ZoomFactorChanged;
        Hueco SetBoundsAndZoomFactor;
        HRESULT(STDMETHODCALLTYPE* MoveFocus)(Controlador* self, int motivo);
        Hueco add_MoveFocusRequested;
        Hueco remove_MoveFocusRequested;
        Hueco add_GotFocus;
        Hueco remove_GotFocus;
        Hueco add_LostFocus;
        Hueco remove_LostFocus;
        Hueco add_AcceleratorKeyPressed;
        Hueco remove_AcceleratorKeyPressed;
        Hueco get_ParentWindow;
        Hueco put_ParentWindow;
        HRESULT(STDMETHODCALLTYPE* NotifyParentWindowPositionChanged)(Controlador* self);
        HRESULT(STDMETHODCALLTYPE* Close)(Controlador* self);
        HRESULT(STDMETHODCALLTYPE* get_CoreWebView2)(Controlador* self, Vista** vista);
    };
    const Tabla* tabla;
};

// ICoreWebView2Controller2: the controller's 23, then 2 of its own.
struct Controlador2 {
    struct Tabla {
        Controlador::Tabla base;
        Hueco get_DefaultBackgroundColor;
        HRESULT(STDMETHODCALLTYPE* put_DefaultBackgroundColor)(Controlador2* self, Color color);
    };
    const Tabla* tabla;
};

// ICoreWebView2Controller3: the controller2's, then its own (the one read here first).
struct Controlador3 {
    struct Tabla {
        Controlador2::Tabla base;
        HRESULT(STDMETHODCALLTYPE* get_RasterizationScale)(Controlador3* self, double* escala);
    };
    const Tabla* tabla;
};

// ICoreWebView2: 58 methods of its own.
struct Vista {
    struct Tabla {
        Desconocido<Vista> base;
        HRESULT(STDMETHODCALLTYPE* get_Settings)(Vista* self, Ajustes** ajustes);
        Hueco get_Source;
        HRESULT(STDMETHODCALLTYPE* Navigate)(Vista* self, LPCWSTR uri);
        Hueco NavigateToString;
        HRESULT(STDMETHODCALLTYPE* add_NavigationStarting)
        (Vista* self, void* manejador, Token* token);
        Hueco remove_NavigationStarting;
        Hueco add_ContentLoading;
        Hueco remove_ContentLoading;
        Hueco add_SourceChanged;
        Hueco remove_SourceChanged;
        Hueco add_HistoryChanged;
        Hueco remove_HistoryChanged;
        HRESULT(STDMETHODCALLTYPE* add_NavigationCompleted)
        (Vista* self, void* manejador, Token* token);
        Hueco remove_NavigationCompleted;
        Hueco add_FrameNavigationStarting;
        Hueco remove_FrameNavigationStarting;
        Hueco add_FrameNavigationCompleted;
        Hueco remove_FrameNavigationCompleted;
        Hueco add_ScriptDialogOpening;
        Hueco remove_ScriptDialogOpening;
        Hueco add_PermissionRequested;
        Hueco remove_PermissionRequested;
        HRESULT(STDMETHODCALLTYPE* add_ProcessFailed)(Vista* self, void* manejador, Token* token);
        Hueco remove_ProcessFailed;
        HRESULT(STDMETHODCALLTYPE* AddScriptToExecuteOnDocumentCreated)
        (Vista* self, LPCWSTR guion, void* alAgregar);
        Hueco RemoveScriptToExecuteOnDocumentCreated;
        Hueco ExecuteScript;
        Hueco CapturePreview;
        HRESULT(STDMETHODCALLTYPE* Reload)(Vista* self);
        HRESULT(STDMETHODCALLTYPE* PostWebMessageAsJson)(Vista* self, LPCWSTR json);
        Hueco PostWebMessageAsString;
        HRESULT(STDMETHODCALLTYPE* add_WebMessageReceived)
        (Vista* self, void* manejador, Token* token);
        Hueco remove_WebMessageReceived;
        Hueco CallDevToolsProtocolMethod;
        Hueco get_BrowserProcessId;
        Hueco get_CanGoBack;
        Hueco get_CanGoForward;
        Hueco GoBack;
        Hueco GoForward;
        Hueco GetDevToolsProtocolEventReceiver;
        Hueco Stop;
        HRESULT(STDMETHODCALLTYPE* add_NewWindowRequested)
        (Vista* self, void* manejador, Token* token);
        Hueco remove_NewWindowRequested;
        Hueco add_DocumentTitleChanged;
        Hueco remove_DocumentTitleChanged;
        Hueco get_DocumentTitle;
        Hueco AddHostObjectToScript;
        Hueco RemoveHostObjectFromScript;
        Hueco OpenDevToolsWindow;
        Hueco add_ContainsFullScreenElementChanged;
        Hueco remove_ContainsFullScreenElementChanged;
        Hueco get_ContainsFullScreenElement;
        HRESULT(STDMETHODCALLTYPE* add_WebResourceRequested)
        (Vista* self, void* manejador, Token* token);
        Hueco remove_WebResourceRequested;
        HRESULT(STDMETHODCALLTYPE* AddWebResourceRequestedFilter)
        (Vista* self, LPCWSTR uri, int contexto);
        Hueco RemoveWebResourceRequestedFilter;
        Hueco add_WindowCloseRequested;
        Hueco remove_WindowCloseRequested;
    };
    const Tabla* tabla;
};

// ICoreWebView2Settings: 18 methods of its own, a getter and a setter per setting.
struct Ajustes {
    using Poner = HRESULT(STDMETHODCALLTYPE*)(Ajustes* self, BOOL valor);
    struct Tabla {
        Desconocido<Ajustes> base;
        Hueco get_IsScriptEnabled;
        Poner put_IsScriptEnabled;
        Hueco get_IsWebMessageEnabled;
        Poner put_IsWebMessageEnabled;
        Hueco get_AreDefaultScriptDialogsEnabled;
        Poner put_AreDefaultScriptDialogsEnabled;
        Hueco get_IsStatusBarEnabled;
        Poner put_IsStatusBarEnabled;
        Hueco get_AreDevToolsEnabled;
        Poner put_AreDevToolsEnabled;
        Hueco get_AreDefaultContextMenusEnabled;
        Poner put_AreDefaultContextMenusEnabled;
        Hueco get_AreHostObjectsAllowed;
        Poner put_AreHostObjectsAllowed;
        Hueco get_IsZoomControlEnabled;
        Poner put_IsZoomControlEnabled;
        Hueco get_IsBuiltInErrorPageEnabled;
        Poner put_IsBuiltInErrorPageEnabled;
    };
    const Tabla* tabla;
};

// ICoreWebView2Settings3: the settings' 18, ICoreWebView2Settings2's 2 (the user agent), then
// 2 of its own.
struct Ajustes3 {
    using Poner = HRESULT(STDMETHODCALLTYPE*)(Ajustes3* self, BOOL valor);
    struct Tabla {
        Ajustes::Tabla base;
        Hueco get_UserAgent;
        Hueco put_UserAgent;
        Hueco get_AreBrowserAcceleratorKeysEnabled;
        Poner put_AreBrowserAcceleratorKeysEnabled;
    };
    const Tabla* tabla;
};

// ICoreWebView2Settings5: Settings3's, ICoreWebView2Settings4's 4 (password autosave and
// general autofill), then 2 of its own.
struct Ajustes5 {
    using Poner = HRESULT(STDMETHODCALLTYPE*)(Ajustes5* self, BOOL valor);
    struct Tabla {
        Ajustes3::Tabla base;
        Hueco get_IsPasswordAutosaveEnabled;
        Hueco put_IsPasswordAutosaveEnabled;
        Hueco get_IsGeneralAutofillEnabled;
        Hueco put_IsGeneralAutofillEnabled;
        Hueco get_IsPinchZoomEnabled;
        Poner put_IsPinchZoomEnabled;
    };
    const Tabla* tabla;
};

// ICoreWebView2WebMessageReceivedEventArgs: 3 methods of its own.
struct ArgsMensaje {
    struct Tabla {
        Desconocido<ArgsMensaje> base;
        HRESULT(STDMETHODCALLTYPE* get_Source)(ArgsMensaje* self, LPWSTR* fuente);
        HRESULT(STDMETHODCALLTYPE* get_WebMessageAsJson)(ArgsMensaje* self, LPWSTR* json);
        Hueco TryGetWebMessageAsString;
    };
    const Tabla* tabla;
};

// ICoreWebView2NavigationStartingEventArgs: 7 methods of its own.
struct ArgsEmpiezaNavegacion {
    struct Tabla {
        Desconocido<ArgsEmpiezaNavegacion> base;
        HRESULT(STDMETHODCALLTYPE* get_Uri)(ArgsEmpiezaNavegacion* self, LPWSTR* uri);
        Hueco get_IsUserInitiated;
        Hueco get_IsRedirected;
        Hueco get_RequestHeaders;
        Hueco get_Cancel;
        HRESULT(STDMETHODCALLTYPE* put_Cancel)(ArgsEmpiezaNavegacion* self, BOOL cancelar);
        HRESULT(STDMETHODCALLTYPE* get_NavigationId)(ArgsEmpiezaNavegacion* self, UINT64* id);
    };
    const Tabla* tabla;
};

// ICoreWebView2NavigationCompletedEventArgs: 3 methods of its own.
struct ArgsNavegacion {
    struct Tabla {
        Desconocido<ArgsNavegacion> base;
        HRESULT(STDMETHODCALLTYPE* get_IsSuccess)(ArgsNavegacion* self, BOOL* exito);
        HRESULT(STDMETHODCALLTYPE* get_WebErrorStatus)(ArgsNavegacion* self, int* estado);
        HRESULT(STDMETHODCALLTYPE* get_NavigationId)(ArgsNavegacion* self, UINT64* id);
    };
    const Tabla* tabla;
};

// ICoreWebView2NewWindowRequestedEventArgs: 8 methods of its own.
struct ArgsVentanaNueva {
    struct Tabla {
        Desconocido<ArgsVentanaNueva> base;
        HRESULT(STDMETHODCALLTYPE* get_Uri)(ArgsVentanaNueva* self, LPWSTR* uri);
        Hueco put_NewWindow;
        Hueco get_NewWindow;
        HRESULT(STDMETHODCALLTYPE* put_Handled)(ArgsVentanaNueva* self, BOOL atendido);
        Hueco get_Handled;
        Hueco get_IsUserInitiated;
        Hueco GetDeferral;
        Hueco get_WindowFeatures;
    };
    const Tabla* tabla;
};

// ICoreWebView2WebResourceRequest: 7 methods of its own.
struct PedidoRecurso {
    struct Tabla {
        Desconocido<PedidoRecurso> base;
        HRESULT(STDMETHODCALLTYPE* get_Uri)(PedidoRecurso* self, LPWSTR* uri);
        Hueco put_Uri;
        Hueco get_Method;
        Hueco put_Method;
        Hueco get_Content;
        Hueco put_Content;
        Hueco get_Headers;
    };
    const Tabla* tabla;
};

// ICoreWebView2WebResourceResponse: only passed along here.
struct RespuestaRecurso {
    struct Tabla {
        Desconocido<RespuestaRecurso> base;
    };
    const Tabla* tabla;
};

// ICoreWebView2WebResourceRequestedEventArgs: 5 methods of its own.
struct ArgsRecurso {
    struct Tabla {
        Desconocido<ArgsRecurso> base;
        HRESULT(STDMETHODCALLTYPE* get_Request)(ArgsRecurso* self, PedidoRecurso** pedido);
        Hueco get_Response;
        HRESULT(STDMETHODCALLTYPE* put_Response)(ArgsRecurso* self, RespuestaRecurso* respuesta);
        Hueco GetDeferral;
        Hueco get_ResourceContext;
    };
    const Tabla* tabla;
};

// ICoreWebView2ProcessFailedEventArgs: 1 method of its own.
struct ArgsFallo {
    struct Tabla {
        Desconocido<ArgsFallo> base;
        HRESULT(STDMETHODCALLTYPE* get_ProcessFailedKind)(ArgsFallo* self, int* tipo);
    };
    const Tabla* tabla;
};

// COREWEBVIEW2_PROCESS_FAILED_KIND, the values this layer tells apart.
inline constexpr int falloNavegador = 0;           // BROWSER_PROCESS_EXITED
inline constexpr int falloPagina = 1;              // RENDER_PROCESS_EXITED
inline constexpr int falloPaginaSinRespuesta = 2;  // RENDER_PROCESS_UNRESPONSIVE

// COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL
inline constexpr int contextoTodos = 0;
// COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC
inline constexpr int focoProgramatico = 0;

// The two exports of WebView2Loader.dll this layer calls.
using CrearEntornoConOpciones = HRESULT(STDAPICALLTYPE*)(LPCWSTR carpetaNavegador,
                                                         LPCWSTR carpetaDatos, void* opciones,
                                                         void* alCrear);
using VersionDisponible = HRESULT(STDAPICALLTYPE*)(LPCWSTR carpetaNavegador, LPWSTR* version);

// The runtime's own entry point, exported by EmbeddedBrowserWebView.dll in its version folder,
// which the loader calls: CreateWebViewEnvironmentWithOptionsInternal.
using CrearEntornoInterno = HRESULT(STDAPICALLTYPE*)(bool comprobarInstanciaEnMarcha,
                                                     int tipoRuntime, LPCWSTR carpetaDatos,
                                                     void* opciones, void* alCrear);
// WebView2RunTimeType: the runtime installed on the machine, or a fixed-version copy.
inline constexpr int runtimeInstalado = 0;
inline constexpr int runtimeFijo = 1;

// Each called method's place in its table, in pointers, as numbered in Microsoft's published
// order (IUnknown's three first). The stand-in runtime of the tests is built on these same
// tables, so only these numbers, written apart from them, catch a slot out of place.
#define LUMBARO_HUECO(T, M, N) \
    static_assert(offsetof(T::Tabla, M) == (N) * sizeof(void*), #T "::" #M)
LUMBARO_HUECO(Entorno, CreateCoreWebView2Controller, 3);
LUMBARO_HUECO(Entorno, CreateWebResourceResponse, 4);
LUMBARO_HUECO(Entorno, get_BrowserVersionString, 5);
LUMBARO_HUECO(Controlador, put_IsVisible, 4);
LUMBARO_HUECO(Controlador, put_Bounds, 6);
LUMBARO_HUECO(Controlador, put_ZoomFactor, 8);
LUMBARO_HUECO(Controlador, MoveFocus, 12);
LUMBARO_HUECO(Controlador, NotifyParentWindowPositionChanged, 23);
LUMBARO_HUECO(Controlador, Close, 24);
LUMBARO_HUECO(Controlador, get_CoreWebView2, 25);
LUMBARO_HUECO(Controlador2, put_DefaultBackgroundColor, 27);
LUMBARO_HUECO(Controlador3, get_RasterizationScale, 28);
LUMBARO_HUECO(Vista, get_Settings, 3);
LUMBARO_HUECO(Vista, Navigate, 5);
LUMBARO_HUECO(Vista, add_NavigationStarting, 7);
LUMBARO_HUECO(Vista, add_NavigationCompleted, 15);
LUMBARO_HUECO(Vista, add_ProcessFailed, 25);
LUMBARO_HUECO(Vista, AddScriptToExecuteOnDocumentCreated, 27);
LUMBARO_HUECO(Vista, Reload, 31);
LUMBARO_HUECO(Vista, PostWebMessageAsJson, 32);
LUMBARO_HUECO(Vista, add_WebMessageReceived, 34);
LUMBARO_HUECO(Vista, add_NewWindowRequested, 44);
LUMBARO_HUECO(Vista, add_WebResourceRequested, 55);
LUMBARO_HUECO(Vista, AddWebResourceRequestedFilter, 57);
LUMBARO_HUECO(Ajustes, put_IsScriptEnabled, 4);
LUMBARO_HUECO(Ajustes, put_IsWebMessageEnabled, 6);
LUMBARO_HUECO(Ajustes, put_AreDefaultScriptDialogsEnabled, 8);
LUMBARO_HUECO(Ajustes, put_IsStatusBarEnabled, 10);
LUMBARO_HUECO(Ajustes, put_AreDevToolsEnabled, 12);
LUMBARO_HUECO(Ajustes, put_AreDefaultContextMenusEnabled, 14);
LUMBARO_HUECO(Ajustes, put_AreHostObjectsAllowed, 16);
LUMBARO_HUECO(Ajustes, put_IsZoomControlEnabled, 18);
LUMBARO_HUECO(Ajustes3, put_AreBrowserAcceleratorKeysEnabled, 24);
LUMBARO_HUECO(Ajustes5, put_IsPinchZoomEnabled, 30);
LUMBARO_HUECO(ArgsMensaje, get_Source, 3);
LUMBARO_HUECO(ArgsMensaje, get_WebMessageAsJson, 4);
LUMBARO_HUECO(ArgsEmpiezaNavegacion, get_Uri, 3);
LUMBARO_HUECO(ArgsEmpiezaNavegacion, put_Cancel, 8);
LUMBARO_HUECO(ArgsEmpiezaNavegacion, get_NavigationId, 9);
LUMBARO_HUECO(ArgsNavegacion, get_IsSuccess, 3);
LUMBARO_HUECO(ArgsNavegacion, get_WebErrorStatus, 4);
LUMBARO_HUECO(ArgsNavegacion, get_NavigationId, 5);
LUMBARO_HUECO(ArgsVentanaNueva, get_Uri, 3);
LUMBARO_HUECO(ArgsVentanaNueva, put_Handled, 6);
LUMBARO_HUECO(PedidoRecurso, get_Uri, 3);
LUMBARO_HUECO(ArgsRecurso, get_Request, 3);
LUMBARO_HUECO(ArgsRecurso, put_Response, 5);
LUMBARO_HUECO(ArgsFallo, get_ProcessFailedKind, 3);
#undef LUMBARO_HUECO

}  // namespace lumbaro::plataforma::webview2
