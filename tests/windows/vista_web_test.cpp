// The web view host against a stand-in loader and runtime (webview2_falso.dll beside this
// program): when the host makes and lets go of the web view, what it asks of the runtime, and
// what it does with the page's requests, messages, navigations and failed processes. The real
// runtime cannot run here; these tests check the host's own logic on the layer's tables.
#include <gtest/gtest.h>
#include <windows.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "bombeo.hpp"
#include "comun_windows.hpp"
#include "config_generada.hpp"
#include "plataforma/aplicacion.hpp"
#include "plataforma/boceto.hpp"
#include "plataforma/manifiesto.hpp"
#include "plataforma/ventana.hpp"
#include "plataforma/windows/conversiones.hpp"
#include "plataforma/windows/shell.hpp"

using namespace lumbaro;
using namespace lumbaro::plataforma;
using lumbaro::pruebas::bombearHasta;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

std::wstring rutaFalso() {
    return (lumbaro::pruebas::dirPruebas() / L"webview2_falso.dll").wstring();
}

struct Falso {
    HMODULE modulo = ::LoadLibraryW(rutaFalso().c_str());
    template <class F>
    F funcion(const char* nombre) {
        return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(modulo, nombre)));
    }
    std::string texto(const char* nombre) {
        auto f = funcion<int (*)(char*, int)>(nombre);
        std::string r(std::size_t(f(nullptr, 0)) + 1, '\0');
        f(r.data(), int(r.size()));
        r.resize(r.size() - 1);
        return r;
    }
    std::string registro() { return texto("falsoRegistro"); }
    bool registra(const std::string& linea) {
        return registro().find(linea + "\n") != std::string::npos;
    }
    std::vector<std::string> publicados() {
        std::vector<std::string> r;
        std::string t = texto("falsoPublicados");
        for (std::size_t i = 0, fin; (fin = t.find('\n', i)) != std::string::npos; i = fin + 1)
            r.push_back(t.substr(i, fin - i));
        return r;
    }
    void dibujar() {
        funcion<int (*)(LPCWSTR, LPCWSTR)>("falsoMensaje")(L"https://lumbaro.localhost/index.html",
                                                           LR"({"tipo":"dibujada"})");
    }
    int referencias() { return funcion<int (*)()>("falsoReferencias")(); }
};

std::mutex mutexAvisos;
std::vector<std::string> avisos;  // guarded by mutexAvisos

std::vector<std::string> avisosVistos() {
    std::lock_guard b(mutexAvisos);
    return avisos;
}

bool hayAviso(const std::string& comienzo) {
    for (const auto& a : avisosVistos())
        if (a.starts_with(comienzo)) return true;
    return false;
}

// The host on a window of its own, with Microsoft's loader at `cargador`; nothing is made yet.
// The program's own key, where it notes that the runtime's download was offered.
std::wstring clavePropia() {
    return L"Software\\" + interno::aUtf16(manifiesto::identificador);
}

HWND preparar(const std::wstring& cargador) {
    // As after an install: the download not offered yet.
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, clavePropia().c_str(), L"PreguntaWebView2");
    alAvisoShell([](std::string linea) {
        std::lock_guard b(mutexAvisos);
        avisos.push_back(std::move(linea));
    });
    HWND ventana = ::CreateWindowExW(0, L"STATIC", L"anfitrión", WS_POPUP, 0, 0, 384, 400, nullptr,
                                     nullptr, ::GetModuleHandleW(nullptr), nullptr);
    interno::usarCargador(cargador);
    interno::iniciarVistaWeb(ventana);
    return ventana;
}

// The text of a native message box: its one long static text.
std::string textoDelMensaje(HWND mensaje) {
    wchar_t texto[512] = {};
    ::EnumChildWindows(
        mensaje,
        [](HWND hijo, LPARAM l) -> BOOL {
            wchar_t t[512];
            if (::GetWindowTextW(hijo, t, 512) > 40) ::wcscpy(reinterpret_cast<wchar_t*>(l), t);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(texto));
    return interno::aUtf8(texto);
}

// A window step that waits for the page; counts its runs.
int pasos = 0;
void pedirVista() {
    interno::conPaginaDibujada([](HWND) { ++pasos; });
}

int veces(const std::string& texto, const std::string& linea) {
    int n = 0;
    for (std::size_t i = 0; (i = texto.find(linea + "\n", i)) != std::string::npos; ++i) ++n;
    return n;
}

// Asks for a view and plays the runtime up to the page drawn.
void mostrarConPagina(Falso& falso) {
    const int antes = veces(falso.registro(), "guion");
    pedirVista();
    ASSERT_TRUE(bombearHasta([&] { return veces(falso.registro(), "guion") > antes; }))
        << falso.registro();
    falso.funcion<int (*)()>("falsoGuionListo")();
    falso.dibujar();
}

TEST(VistaWebWindows, NadaHastaLaPrimeraVistaYElPuenteAntesDeLaPagina) {
    Falso falso;
    ASSERT_NE(falso.modulo, nullptr);
    preparar(rutaFalso());
    bombearHasta([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(falso.registro(), "") << "the runtime was reached before any view";
    EXPECT_FALSE(interno::hayVistaWeb());

    pedirVista();
    ASSERT_TRUE(bombearHasta([&] { return falso.registra("guion"); })) << falso.registro();
    std::string r = falso.registro();
    // The runtime's files in the user's local data folder.
    EXPECT_NE(r.find("\\Lumbaro\\webview\n"), std::string::npos) << r;
    EXPECT_NE(r.find("controlador ventana\n"), std::string::npos) << r;
    for (const char* linea :
         {"IsScriptEnabled 1", "IsWebMessageEnabled 1", "AreDevToolsEnabled 0",
          "AreDefaultContextMenusEnabled 0", "IsZoomControlEnabled 0", "AreHostObjectsAllowed 0",
          "AreDefaultScriptDialogsEnabled 0", "IsStatusBarEnabled 0",
          "filtro https://lumbaro.localhost/* 0", "fondo 255 20 20 20", "Bounds 384x400"})
        EXPECT_TRUE(falso.registra(linea)) << linea << "\n" << r;
    // The page loads only once the runtime has the bridge script, and the window waits for it.
    bombearHasta([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_FALSE(falso.registra("Navigate https://lumbaro.localhost/index.html"));
    falso.funcion<int (*)()>("falsoGuionListo")();
    EXPECT_TRUE(falso.registra("Navigate https://lumbaro.localhost/index.html"));
    // The browser's own keys and pinch zoom are off before that first navigation.
    r = falso.registro();
    for (const char* linea : {"AreBrowserAcceleratorKeysEnabled 0", "IsPinchZoomEnabled 0"})
        EXPECT_LT(r.find(std::string(linea) + "\n"), r.find("Navigate ")) << linea << "\n" << r;
    EXPECT_EQ(pasos, 0);
    falso.dibujar();
    EXPECT_EQ(pasos, 1);
    // Drawn, a view runs at once, with no second environment.
    pedirVista();
    EXPECT_EQ(pasos, 2);
    r = falso.registro();
    EXPECT_EQ(r.find("datos "), r.rfind("datos ")) << r;
    EXPECT_TRUE(avisosVistos().empty());
}

TEST(VistaWebWindows, SeSueltaTrasEsconderseYVuelveAHacerse) {
    _putenv("LUMBARO_SOLTAR_PAGINA_S=1");
    Falso falso;
    preparar(rutaFalso());
    mostrarConPagina(falso);
    ASSERT_EQ(pasos, 1);
    ASSERT_GT(falso.referencias(), 0);

    // Shown again before the time is up, it stays.
    interno::alEsconderVentana();
    pedirVista();
    bombearHasta([] { return false; }, std::chrono::milliseconds(1500));
    EXPECT_FALSE(falso.registra("Close"));

    interno::alEsconderVentana();
    ASSERT_TRUE(
        bombearHasta([&] { return falso.registra("entorno soltado"); }, std::chrono::seconds(10)))
        << falso.registro();
    EXPECT_TRUE(falso.registra("Close"));
    EXPECT_EQ(falso.referencias(), 0);
    EXPECT_FALSE(interno::hayVistaWeb());
    // Events while there is no page are dropped.
    const auto antes = falso.publicados().size();
    interno::publicarEnPagina(LR"({"tipo":"evento"})");
    EXPECT_EQ(falso.publicados().size(), antes);

    // The next view makes it anew.
    mostrarConPagina(falso);
    EXPECT_EQ(pasos, 3);
    std::string r = falso.registro();
    EXPECT_NE(r.find("datos "), r.rfind("datos ")) << r;
}

TEST(VistaWebWindows, UnaVistaEscondidaAntesDeDibujarseNoSeMuestra) {
    Falso falso;
    preparar(rutaFalso());
    pedirVista();
    ASSERT_TRUE(bombearHasta([&] { return falso.registra("guion"); }));
    interno::alEsconderVentana();
    falso.funcion<int (*)()>("falsoGuionListo")();
    falso.dibujar();
    EXPECT_EQ(pasos, 0);
}

// The stand-in installed as the runtime's installer leaves it: its DLL in a version folder, the
// version and folder under the runtime's client key (per user), and its record in a file (the
// copy is a module of its own). Undone when it goes.
struct RuntimeInstalado {
    static constexpr const wchar_t* clave =
        L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
    lumbaro::pruebas::CajaWindows caja;
    fs::path registro = caja / "registro.txt";
    // `arquitectura` "x86": only the 32-bit part, as a 32-bit installer leaves it.
    explicit RuntimeInstalado(const char* arquitectura = "x64") {
        const fs::path carpeta = caja / "EdgeWebView" / "Application";
        fs::create_directories(carpeta / "120.0.1.2" / "EBWebView" / arquitectura);
        fs::copy_file(rutaFalso(), carpeta / "120.0.1.2" / "EBWebView" / arquitectura /
                                       "EmbeddedBrowserWebView.dll");
        ::SetEnvironmentVariableW(L"LUMBARO_FALSO_REGISTRO", registro.c_str());
        HKEY k = nullptr;
        EXPECT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, clave, 0, nullptr, 0, KEY_WRITE, nullptr, &k,
                                    nullptr),
                  ERROR_SUCCESS);
        for (auto [nombre, valor] : {std::pair<const wchar_t*, std::wstring>{L"pv", L"120.0.1.2"},
                                     {L"location", carpeta.wstring()}})
            ::RegSetValueExW(k, nombre, 0, REG_SZ, reinterpret_cast<const BYTE*>(valor.c_str()),
                             DWORD((valor.size() + 1) * sizeof(wchar_t)));
        ::RegCloseKey(k);
    }
    ~RuntimeInstalado() {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, clave);
        ::SetEnvironmentVariableW(L"LUMBARO_FALSO_REGISTRO", nullptr);
    }
    std::string leido() const { return lumbaro::pruebas::leer(registro); }
    fs::path dll() const {
        return caja / "EdgeWebView" / "Application" / "120.0.1.2" / "EBWebView" / "x64" /
               "EmbeddedBrowserWebView.dll";
    }
};

// Without Microsoft's loader, the runtime found from the registry, through its own entry point.
TEST(VistaWebWindows, SinCargadorUsaElRuntimeDelRegistro) {
    RuntimeInstalado runtime;
    preparar((runtime.caja / "no-hay" / "WebView2Loader.dll").wstring());
    pedirVista();
    ASSERT_TRUE(bombearHasta([&] { return runtime.leido().find("guion\n") != std::string::npos; }))
        << runtime.leido() << ::testing::PrintToString(avisosVistos());
    EXPECT_NE(runtime.leido().find("runtime 0 datos "), std::string::npos);
}

// The runtime's DLL the own loader loaded is freed after the web view is let go, once it says
// nothing of it is in use.
TEST(VistaWebWindows, ElRuntimeSeDescargaTrasSoltarLaVista) {
    _putenv("LUMBARO_SOLTAR_PAGINA_S=1");
    RuntimeInstalado runtime;
    preparar((runtime.caja / "no-hay" / "WebView2Loader.dll").wstring());
    pedirVista();
    ASSERT_TRUE(bombearHasta([&] { return runtime.leido().find("guion\n") != std::string::npos; }))
        << runtime.leido();
    const std::wstring dll = runtime.dll().wstring();
    HMODULE modulo = ::GetModuleHandleW(dll.c_str());
    ASSERT_NE(modulo, nullptr);
    auto retener = reinterpret_cast<void (*)(BOOL)>(
        reinterpret_cast<void*>(::GetProcAddress(modulo, "falsoRetenerDescarga")));
    retener(TRUE);
    interno::alEsconderVentana();
    ASSERT_TRUE(
        bombearHasta([&] { return runtime.leido().find("entorno soltado") != std::string::npos; },
                     std::chrono::seconds(10)));
    // Still busy by its own account: it stays.
    bombearHasta([] { return false; }, std::chrono::milliseconds(2500));
    EXPECT_NE(::GetModuleHandleW(dll.c_str()), nullptr);
    retener(FALSE);
    EXPECT_TRUE(bombearHasta([&] { return ::GetModuleHandleW(dll.c_str()) == nullptr; },
                             std::chrono::seconds(10)));
    // The next view loads it again.
    pedirVista();
    EXPECT_TRUE(bombearHasta([&] { return ::GetModuleHandleW(dll.c_str()) != nullptr; }));
}

// A runtime without its 64-bit part is no runtime here, and the user is told which is missing.
TEST(VistaWebWindows, ConSoloElRuntimeDe32BitsLoDice) {
    RuntimeInstalado runtime("x86");
    preparar((runtime.caja / "no-hay" / "WebView2Loader.dll").wstring());
    pedirVista();
    ASSERT_TRUE(bombearHasta([] {
        return hayAviso("no se puede mostrar la página: WebView2 está instalado solo para 32 bits");
    })) << ::testing::PrintToString(avisosVistos());
    EXPECT_EQ(runtime.leido(), "");
    HWND mensaje = nullptr;
    ASSERT_TRUE(bombearHasta([&] {
        mensaje = ::FindWindowW(L"#32770", L"Lumbaro");
        return mensaje != nullptr;
    }));
    EXPECT_NE(
        textoDelMensaje(mensaje).find("hace falta el runtime WebView2 de Microsoft de 64 bits"),
        std::string::npos)
        << textoDelMensaje(mensaje);
    ::PostMessageW(mensaje, WM_COMMAND, IDNO, 0);
    EXPECT_TRUE(bombearHasta([] { return !::FindWindowW(L"#32770", L"Lumbaro"); }));
}

// Microsoft's loader, when it is there, is preferred to the layer's own search.
TEST(VistaWebWindows, ElCargadorDeMicrosoftVaPrimero) {
    RuntimeInstalado runtime;
    Falso falso;
    preparar(rutaFalso());
    pedirVista();
    ASSERT_TRUE(bombearHasta([&] { return falso.registra("guion"); }));
    EXPECT_NE(falso.registro().find("cargador datos "), std::string::npos);
    // Both modules write to the file; only the runtime's entry point says "runtime".
    EXPECT_EQ(runtime.leido().find("runtime "), std::string::npos) << runtime.leido();
}

TEST(VistaWebWindows, SinRuntimeAvisaConUnMensajeYNoMuestraNada) {
    lumbaro::pruebas::CajaWindows caja;
    HWND anfitriona = preparar((caja / "WebView2Loader.dll").wstring());
    std::vector<EventoVentana> eventos;
    alEventoVentana([&](EventoVentana e) { eventos.push_back(e); });
    // The several steps of one view: one try, one line.
    pedirVista();
    pedirVista();
    ASSERT_TRUE(bombearHasta([] { return hayAviso("no se puede mostrar la página: "); }))
        << ::testing::PrintToString(avisosVistos());
    bombearHasta([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(avisosVistos().size(), 1u) << ::testing::PrintToString(avisosVistos());
    EXPECT_TRUE(hayAviso("no se puede mostrar la página: WebView2 no está instalado"))
        << ::testing::PrintToString(avisosVistos());
    EXPECT_EQ(pasos, 0);
    EXPECT_FALSE(interno::hayVistaWeb());
    // The native message, which says so and offers the download.
    HWND mensaje = nullptr;
    ASSERT_TRUE(bombearHasta([&] {
        mensaje = ::FindWindowW(L"#32770", L"Lumbaro");
        return mensaje != nullptr;
    }));
    const std::string leido = textoDelMensaje(mensaje);
    // It says what does not work without it, and never that the tray goes on working: a
    // first run is started only from the window.
    for (const char* parte :
         {"le falta Microsoft Edge WebView2, que no está instalado en esta computadora",
          "no puedes empezar a usar Lumbaro", "¿Abrir la página de Microsoft para descargarlo?"})
        EXPECT_NE(leido.find(parte), std::string::npos) << parte << " en " << leido;
    EXPECT_EQ(leido.find("bandeja"), std::string::npos) << leido;
    // A second view while it is open does not stack another one: it brings the one there is
    // back in front of a window that covered it.
    HWND encima =
        ::CreateWindowExW(0, L"STATIC", L"otro programa", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600,
                          nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ::SetForegroundWindow(encima);
    ASSERT_TRUE(bombearHasta([&] { return ::GetForegroundWindow() == encima; }));
    pedirVista();
    EXPECT_TRUE(bombearHasta([&] { return ::GetForegroundWindow() == mensaje; }));
    EXPECT_EQ(::FindWindowExW(nullptr, mensaje, L"#32770", L"Lumbaro"), nullptr);
    ::DestroyWindow(encima);
    ::PostMessageW(mensaje, WM_COMMAND, IDNO, 0);
    EXPECT_TRUE(bombearHasta([] { return !::FindWindowW(L"#32770", L"Lumbaro"); }));
    // The download was offered for this install: the next view's message only says what to do.
    DWORD anotado = 0, bytes = sizeof anotado;
    EXPECT_EQ(::RegGetValueW(HKEY_CURRENT_USER, clavePropia().c_str(), L"PreguntaWebView2",
                             RRF_RT_REG_DWORD, nullptr, &anotado, &bytes),
              ERROR_SUCCESS);
    EXPECT_EQ(anotado, 1u);
    ASSERT_TRUE(bombearHasta([] { return !interno::hayVistaWeb(); }));
    bombearHasta([] { return false; }, std::chrono::milliseconds(100));
    pedirVista();
    ASSERT_TRUE(bombearHasta([&] {
        mensaje = ::FindWindowW(L"#32770", L"Lumbaro");
        return mensaje != nullptr;
    }));
    const std::string otra = textoDelMensaje(mensaje);
    EXPECT_NE(otra.find("Instálalo desde la página de Microsoft"), std::string::npos) << otra;
    EXPECT_EQ(otra.find("descargarlo"), std::string::npos) << otra;
    ::PostMessageW(mensaje, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(bombearHasta([] { return !::FindWindowW(L"#32770", L"Lumbaro"); }));
    // A hidden window is left alone (a close would swallow the next click on the icon); a
    // shown one, which could only show its outline, is closed as the user would close it.
    EXPECT_TRUE(eventos.empty());
    ::ShowWindow(anfitriona, SW_SHOWNA);
    ASSERT_TRUE(bombearHasta([] { return !interno::hayVistaWeb(); }));
    bombearHasta([] { return false; }, std::chrono::milliseconds(100));
    pedirVista();
    EXPECT_TRUE(bombearHasta([&] { return !eventos.empty(); }));
    EXPECT_EQ(eventos, std::vector{EventoVentana::cierrePedido});
    ASSERT_TRUE(bombearHasta([&] {
        mensaje = ::FindWindowW(L"#32770", L"Lumbaro");
        return mensaje != nullptr;
    }));
    ::PostMessageW(mensaje, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(bombearHasta([] { return !::FindWindowW(L"#32770", L"Lumbaro"); }));
    alEventoVentana(nullptr);
    ::DestroyWindow(anfitriona);
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, clavePropia().c_str(), L"PreguntaWebView2");
}

// A failed start is tried once more after a pause; a second failure is shown.
TEST(VistaWebWindows, UnArranqueFallidoSeReintentaUnaVez) {
    _putenv("LUMBARO_SOLTAR_PAGINA_S=1");
    Falso falso;
    preparar(rutaFalso());
    auto fallarArranques = falso.funcion<void (*)(int, BOOL)>("falsoFallarArranques");
    auto intentos = [&] {
        const std::string r = falso.registro();
        int n = 0;
        for (std::size_t i = 0; (i = r.find("cargador datos ", i)) != std::string::npos; ++i) ++n;
        return n;
    };
    struct Caso {
        const char* nombre;
        int fallos;
        BOOL enRespuesta;
        bool muestra;
    };
    const Caso casos[] = {
        {"falla la llamada dos veces", 2, FALSE, false},
        {"falla la respuesta dos veces", 2, TRUE, false},
        {"falla la llamada una vez", 1, FALSE, true},
        {"falla la respuesta una vez", 1, TRUE, true},
    };
    for (const Caso& c : casos) {
        {
            std::lock_guard b(mutexAvisos);
            avisos.clear();
        }
        fallarArranques(c.fallos, c.enRespuesta);
        const int antes = intentos(), pasosAntes = pasos;
        const int guiones = veces(falso.registro(), "guion");
        pedirVista();
        ASSERT_TRUE(bombearHasta([&] { return hayAviso("no pude arrancar WebView2: 0x80004005"); }))
            << c.nombre << ::testing::PrintToString(avisosVistos());
        // Not at once: after a pause.
        bombearHasta([] { return false; }, std::chrono::milliseconds(200));
        EXPECT_EQ(intentos(), antes + 1) << c.nombre;
        ASSERT_TRUE(bombearHasta([&] { return intentos() == antes + 2; })) << c.nombre;
        if (c.muestra) {
            ASSERT_TRUE(bombearHasta([&] { return veces(falso.registro(), "guion") > guiones; }))
                << c.nombre;
            falso.funcion<int (*)()>("falsoGuionListo")();
            falso.dibujar();
            EXPECT_EQ(pasos, pasosAntes + 1) << c.nombre;
            EXPECT_FALSE(hayAviso("no se puede mostrar")) << c.nombre;
            // Let go before the next case.
            interno::alEsconderVentana();
            ASSERT_TRUE(
                bombearHasta([] { return !interno::hayVistaWeb(); }, std::chrono::seconds(10)));
        } else {
            const std::string esperado = c.enRespuesta
                                             ? "no pude arrancar WebView2: 0x80004005"
                                             : "no se puede mostrar la página: no pude arrancar "
                                               "WebView2: 0x80004005";
            EXPECT_TRUE(bombearHasta([&] {
                auto v = avisosVistos();
                return !v.empty() && v.back() == esperado;
            })) << c.nombre
                << ::testing::PrintToString(avisosVistos());
            EXPECT_EQ(pasos, pasosAntes) << c.nombre;
            // Its message goes away before the next case.
            HWND mensaje = nullptr;
            ASSERT_TRUE(bombearHasta([&] {
                mensaje = ::FindWindowW(L"#32770", L"Lumbaro");
                return mensaje != nullptr;
            })) << c.nombre;
            ::PostMessageW(mensaje, WM_COMMAND, IDOK, 0);
            ASSERT_TRUE(bombearHasta([] { return !::FindWindowW(L"#32770", L"Lumbaro"); }));
            bombearHasta([] { return false; }, std::chrono::milliseconds(100));
        }
        EXPECT_EQ(intentos(), antes + 2) << c.nombre;
    }
}

TEST(VistaWebWindows, RehaceLaPaginaTrasUnProcesoCaidoConLimite) {
    Falso falso;
    HWND ventana = preparar(rutaFalso());
    mostrarConPagina(falso);
    ::ShowWindow(ventana, SW_SHOWNA);  // in use: a lost browser is made again at once
    auto fallo = falso.funcion<int (*)(int)>("falsoFalloProceso");
    auto cuenta = [&](const std::string& linea) { return veces(falso.registro(), linea); };
    struct Caso {
        int tipo;
        std::string aviso;
        int recargas, cierres;
    };
    const Caso casos[] = {
        {6, "falló un proceso de WebView2 (gráficos)", 0, 0},
        {1, "falló un proceso de WebView2 (página): recargo la página", 1, 0},
        // A hung page says so again every few seconds until its view is made anew.
        {2, "falló un proceso de WebView2 (página sin respuesta): abro WebView2 de nuevo", 1, 1},
        {0, "falló un proceso de WebView2 (navegador): abro WebView2 de nuevo", 1, 2},
    };
    int cerrados = 0;
    for (const Caso& c : casos) {
        const int antes = cuenta("guion");
        const std::string r = falso.registro();
        fallo(c.tipo);
        // Nothing is torn down or reloaded inside the runtime's call, only on the next turn.
        EXPECT_EQ(falso.registro(), r) << c.tipo;
        EXPECT_FALSE(hayAviso(c.aviso)) << c.tipo;
        EXPECT_TRUE(bombearHasta([&] { return hayAviso(c.aviso); }))
            << c.tipo << ::testing::PrintToString(avisosVistos());
        EXPECT_EQ(cuenta("Reload"), c.recargas) << c.tipo;
        EXPECT_EQ(cuenta("Close"), c.cierres) << c.tipo;
        // Remade while a view was in use: a new environment, whose page gets its bridge.
        if (c.cierres > cerrados) {
            ASSERT_TRUE(bombearHasta([&] { return cuenta("guion") == antes + 1; }))
                << falso.registro();
            falso.funcion<int (*)()>("falsoGuionListo")();
        }
        cerrados = c.cierres;
    }
    EXPECT_FALSE(falso.registra("Close dentro de ProcessFailed")) << falso.registro();
    // A fourth remake within the minute is one too many.
    fallo(1);
    EXPECT_TRUE(bombearHasta([] {
        return hayAviso("falló un proceso de WebView2 (página): no rehago la página");
    })) << ::testing::PrintToString(avisosVistos());
    EXPECT_EQ(cuenta("Reload"), 1);
    EXPECT_FALSE(interno::hayVistaWeb());
}

// After a reload, window steps wait for the page no longer than for the first one.
TEST(VistaWebWindows, TrasRecargarLosPasosEsperanLoMismoQueLaPrimeraVez) {
    Falso falso;
    preparar(rutaFalso());
    mostrarConPagina(falso);
    ASSERT_EQ(pasos, 1);
    auto fallo = falso.funcion<int (*)(int)>("falsoFalloProceso");
    // Two reports in one turn are one reload.
    fallo(1);
    fallo(1);
    ASSERT_TRUE(bombearHasta([&] { return falso.registra("Reload"); }));
    bombearHasta([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(veces(falso.registro(), "Reload"), 1);
    pedirVista();
    EXPECT_EQ(pasos, 1) << "ran before the reloaded page drew";
    // The page never says it drew: the step runs at the draw deadline all the same.
    EXPECT_TRUE(bombearHasta([] { return pasos == 2; }, std::chrono::seconds(15)));
}

TEST(VistaWebWindows, SoloNavegaEnSusArchivosYLosEnlacesDelServicioVanAlNavegador) {
    Falso falso;
    preparar(rutaFalso());
    mostrarConPagina(falso);
    std::vector<std::pair<std::string, std::string>> comandos;
    ponerManejadorComandos(
        [&](std::string_view c, std::string_view a) -> std::expected<std::string, std::string> {
            comandos.emplace_back(c, a);
            return std::string("null");
        });
    auto navegar = falso.funcion<long long (*)(LPCWSTR)>("falsoNavegar");
    auto completa = falso.funcion<int (*)(BOOL, int, UINT64)>("falsoNavegacionCompleta");
    auto ventanaNueva = falso.funcion<int (*)(LPCWSTR)>("falsoVentanaNueva");
    const std::wstring servicio = interno::aUtf16(LUMBARO_ORIGEN_TEXTO);

    long long propia = navegar(L"https://lumbaro.localhost/index.html");
    EXPECT_GT(propia, 0);
    long long otra = navegar(L"https://otro.example/");
    EXPECT_LT(otra, 0);
    EXPECT_LT(navegar(L"file:///C:/Windows/win.ini"), 0);
    long long enlace = navegar((servicio + L"/panel?x=1").c_str());
    EXPECT_LT(enlace, 0);
    EXPECT_EQ(ventanaNueva((servicio + L"/ayuda").c_str()), 1);
    EXPECT_EQ(ventanaNueva(L"https://otro.example/"), 1);
    bombearHasta([&] { return comandos.size() >= 2; }, std::chrono::seconds(2));
    bombearHasta([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(comandos, (std::vector<std::pair<std::string, std::string>>{
                            {"abrir_panel", R"({"ruta":"/panel?x=1"})"},
                            {"abrir_panel", R"({"ruta":"/ayuda"})"}}));

    // What the host cancelled itself is no error; a page that did not load is.
    completa(FALSE, 14, UINT64(-otra));
    completa(FALSE, 14, UINT64(-enlace));
    EXPECT_TRUE(avisosVistos().empty()) << ::testing::PrintToString(avisosVistos());
    completa(FALSE, 6, UINT64(propia));
    EXPECT_EQ(avisosVistos(), std::vector<std::string>{"la página no cargó: error 6"});
    ponerManejadorComandos(nullptr);
}

TEST(VistaWebWindows, SirveLaPaginaDesdeElPrograma) {
    Falso falso;
    preparar(rutaFalso());
    mostrarConPagina(falso);
    auto pedir = falso.funcion<int (*)(LPCWSTR, char*, int)>("falsoPedir");
    std::string salida(1 << 20, '\0');
    const std::string politica =
        "Content-Security-Policy: " + std::string(manifiesto::politicaContenido);

    int estado = pedir(L"https://lumbaro.localhost/index.html", salida.data(), int(salida.size()));
    std::string texto = salida.c_str();
    EXPECT_EQ(estado, 200);
    EXPECT_TRUE(texto.starts_with("OK\n")) << texto;
    EXPECT_NE(texto.find(politica), std::string::npos);
    EXPECT_NE(texto.find("Content-Type: text/html"), std::string::npos);
    std::string indice;
    for (const auto& a : interno::archivosIncluidos())
        if (a.ruta == "/index.html") indice.assign(a.bytes.begin(), a.bytes.end());
    ASSERT_FALSE(indice.empty());
    EXPECT_EQ(texto.substr(texto.find("\n\n") + 2), indice);

    estado = pedir(L"https://lumbaro.localhost/no-existe.js", salida.data(), int(salida.size()));
    texto = salida.c_str();
    EXPECT_EQ(estado, 404);
    EXPECT_NE(texto.find(politica), std::string::npos);

    // Every response the host made was released again.
    EXPECT_EQ(falso.funcion<int (*)()>("falsoRespuestasVivas")(), 0);
}

TEST(VistaWebWindows, ElPuenteContestaYEmpujaEventos) {
    Falso falso;
    preparar(rutaFalso());
    // An event before there is a page goes nowhere.
    emitir("foto", R"({"vivo":true})");
    bombearHasta([] { return false; }, std::chrono::milliseconds(200));
    mostrarConPagina(falso);
    EXPECT_TRUE(falso.publicados().empty());
    ponerManejadorComandos(
        [](std::string_view comando, std::string_view) -> std::expected<std::string, std::string> {
            if (comando == "vista") return std::string(R"("ajustes")");
            return std::unexpected("no existe " + std::string(comando));
        });
    auto mensaje = falso.funcion<int (*)(LPCWSTR, LPCWSTR)>("falsoMensaje");
    const wchar_t* llamada = LR"({"tipo":"invocar","id":4,"comando":"vista","argumentos":"{}"})";
    mensaje(L"https://lumbaro.localhost/index.html", llamada);
    // A page of another origin is not answered.
    mensaje(L"https://otro.example/", llamada);
    auto publicados = falso.publicados();
    ASSERT_EQ(publicados.size(), 1u);
    EXPECT_EQ(json::parse(publicados[0]),
              json::parse(R"({"tipo":"respuesta","id":4,"ok":true,"valor":"ajustes"})"));

    emitir("foto", R"({"vivo":false})");
    bombearHasta([&] { return falso.publicados().size() == 2; }, std::chrono::seconds(2));
    publicados = falso.publicados();
    ASSERT_EQ(publicados.size(), 2u);
    EXPECT_EQ(json::parse(publicados[1]),
              json::parse(R"({"tipo":"evento","evento":"foto","carga":"{\"vivo\":false}"})"));
    ponerManejadorComandos(nullptr);
}

// On the window "principal": shown only once its page has drawn, the page drawn only while
// the window is shown, and always filling it.
// The window appears at the click, with the still outline it paints itself and in the
// foreground, before the runtime has even started; the web view it then makes follows the
// window's being shown, minimised and hidden.
TEST(VistaWebWindows, LaVentanaSaleAlClicConSuBocetoYLaVistaLaSigue) {
    Falso falso;
    interno::usarCargador(rutaFalso());
    ASSERT_TRUE(iniciarShell().has_value());
    HWND v = interno::ventana();
    mostrarVentana();
    enfocarVentana();
    EXPECT_TRUE(::IsWindowVisible(v)) << "not shown at once";
    EXPECT_EQ(::GetForegroundWindow(), v);
    const double s = interno::escalaDe(v);
    const auto bloque = bocetoVista(manifiesto::ventana.ancho, manifiesto::ventana.alto)[1];
    HDC dc = ::GetDC(v);
    const COLORREF color = ::GetPixel(dc, interno::aFisico(bloque.x + bloque.ancho / 2, s),
                                      interno::aFisico(bloque.y + bloque.alto / 2, s));
    const COLORREF fuera = ::GetPixel(dc, interno::aFisico(4, s), interno::aFisico(4, s));
    ::ReleaseDC(v, dc);
    EXPECT_EQ(color, RGB((bocetoRgb >> 16) & 0xff, (bocetoRgb >> 8) & 0xff, bocetoRgb & 0xff));
    const auto fondo = manifiesto::ventana.fondoRgb;
    EXPECT_EQ(fuera, RGB((fondo >> 16) & 0xff, (fondo >> 8) & 0xff, fondo & 0xff));
    ASSERT_TRUE(bombearHasta([&] { return falso.registra("guion"); }));
    falso.funcion<int (*)()>("falsoGuionListo")();
    falso.dibujar();
    auto visibles = [&] {
        std::string r = falso.registro(), t;
        for (std::size_t i = 0; (i = r.find("IsVisible ", i)) != std::string::npos; ++i)
            t += r[i + 10];
        return t;
    };
    // Made visible in the shown window.
    bombearHasta([&] { return !visibles().empty(); }, std::chrono::seconds(2));
    EXPECT_EQ(visibles(), "1");
    minimizarVentana();
    desminimizarVentana();
    esconderVentana();
    bombearHasta([&] { return visibles().size() >= 4; }, std::chrono::seconds(2));
    EXPECT_EQ(visibles(), "1010");

    ponerTamanoVentana(480, 700);
    bombearHasta([] { return false; }, std::chrono::milliseconds(200));
    std::string r = falso.registro();
    EXPECT_NE(r.rfind("Bounds " + std::to_string(interno::aFisico(480, s)) + "x" +
                      std::to_string(interno::aFisico(700, s)) + "\n"),
              std::string::npos)
        << r;
}

}  // namespace
