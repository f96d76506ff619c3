// The web view host against a stand-in loader and runtime (webview2_falso.dll beside this
// program): what the host asks of the runtime, and what it does with the page's requests,
// messages and navigations. The real runtime cannot run here; these tests check the host's
// own logic on the layer's interface tables.
#include <gtest/gtest.h>
#include <windows.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "bombeo.hpp"
#include "plataforma/manifiesto.hpp"
#include "plataforma/aplicacion.hpp"
#include "plataforma/ventana.hpp"
#include "plataforma/windows/conversiones.hpp"
#include "plataforma/windows/shell.hpp"

using namespace lumbaro;
using namespace lumbaro::plataforma;
using lumbaro::pruebas::bombearHasta;
using nlohmann::json;

namespace {

std::wstring rutaFalso() {
    wchar_t ruta[MAX_PATH];
    DWORD n = ::GetModuleFileNameW(nullptr, ruta, MAX_PATH);
    std::wstring r(ruta, n);
    return r.substr(0, r.find_last_of(L"\\/") + 1) + L"webview2_falso.dll";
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
    std::vector<std::string> publicados() {
        std::vector<std::string> r;
        std::string t = texto("falsoPublicados");
        for (std::size_t i = 0, fin; (fin = t.find('\n', i)) != std::string::npos; i = fin + 1)
            r.push_back(t.substr(i, fin - i));
        return r;
    }
};

std::mutex mutexAvisos;
std::vector<std::string> avisos;  // guarded by mutexAvisos

std::vector<std::string> avisosVistos() {
    std::lock_guard b(mutexAvisos);
    return avisos;
}

// A window to host the view in, and the host started on the stand-in.
HWND arrancarCon(Falso& falso, bool sinRuntime) {
    {
        std::lock_guard b(mutexAvisos);
        avisos.clear();
    }
    alAvisoShell([](std::string linea) {
        std::lock_guard b(mutexAvisos);
        avisos.push_back(std::move(linea));
    });
    falso.funcion<void (*)(BOOL)>("falsoSinRuntime")(sinRuntime);
    HWND ventana = ::CreateWindowExW(0, L"STATIC", L"anfitrión", WS_POPUP, 0, 0, 384, 400,
                                     nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    interno::usarCargador(rutaFalso());
    interno::iniciarVistaWeb(ventana);
    return ventana;
}

TEST(VistaWebWindows, SinRuntimeAvisaPorQue) {
    Falso falso;
    ASSERT_NE(falso.modulo, nullptr);
    arrancarCon(falso, true);
    auto vistos = avisosVistos();
    ASSERT_EQ(vistos.size(), 1u);
    EXPECT_TRUE(vistos[0].starts_with("no se puede mostrar la página: WebView2 no está instalado"))
        << vistos[0];
    // No environment was asked for.
    EXPECT_EQ(falso.registro().find("datos "), std::string::npos);
}

TEST(VistaWebWindows, UnCargadorQueNoLoEsSeAvisa) {
    {
        std::lock_guard b(mutexAvisos);
        avisos.clear();
    }
    alAvisoShell([](std::string linea) {
        std::lock_guard b(mutexAvisos);
        avisos.push_back(std::move(linea));
    });
    // Any library without the loader's exports.
    interno::usarCargador(L"kernel32.dll");
    interno::iniciarVistaWeb(nullptr);
    auto vistos = avisosVistos();
    ASSERT_EQ(vistos.size(), 1u);
    EXPECT_NE(vistos[0].find("no es el cargador de WebView2"), std::string::npos) << vistos[0];
}

TEST(VistaWebWindows, PreparaLaVistaYCargaLaPagina) {
    Falso falso;
    ASSERT_NE(falso.modulo, nullptr);
    arrancarCon(falso, false);
    EXPECT_TRUE(avisosVistos().empty());
    std::string r = falso.registro();
    // The runtime's files in the user's local data folder.
    EXPECT_NE(r.find("\\Lumbaro\\webview\n"), std::string::npos) << r;
    EXPECT_NE(r.find("controlador ventana\n"), std::string::npos) << r;
    for (const char* linea :
         {"IsScriptEnabled 1", "IsWebMessageEnabled 1", "AreDevToolsEnabled 0",
          "AreDefaultContextMenusEnabled 0", "IsZoomControlEnabled 0", "AreHostObjectsAllowed 0",
          "AreDefaultScriptDialogsEnabled 0", "IsStatusBarEnabled 0",
          "filtro https://lumbaro.localhost/* 0", "fondo 255 20 20 20", "Bounds 384x400",
          "IsVisible 0", "Navigate https://lumbaro.localhost/index.html"})
        EXPECT_NE(r.find(std::string(linea) + "\n"), std::string::npos) << linea << "\n" << r;
    EXPECT_NE(r.find("guion ((") , std::string::npos);
    EXPECT_NE(r.find("lumbaroPuente"), std::string::npos);
    // The page is loaded once everything is in place.
    EXPECT_LT(r.find("guion "), r.find("Navigate "));
    EXPECT_LT(r.find("filtro "), r.find("Navigate "));

    interno::enfocarVistaWeb();
    EXPECT_NE(falso.registro().find("MoveFocus 0\n"), std::string::npos);
}

TEST(VistaWebWindows, SirveLaPaginaDesdeElPrograma) {
    Falso falso;
    arrancarCon(falso, false);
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
    arrancarCon(falso, false);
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

TEST(VistaWebWindows, SoloNavegaEnSusArchivosYNoAbreVentanas) {
    Falso falso;
    arrancarCon(falso, false);
    auto navegar = falso.funcion<int (*)(LPCWSTR)>("falsoNavegar");
    EXPECT_EQ(navegar(L"https://lumbaro.localhost/index.html"), 0);
    EXPECT_EQ(navegar(L"https://otro.example/"), 1);
    EXPECT_EQ(navegar(L"file:///C:/Windows/win.ini"), 1);
    EXPECT_EQ(falso.funcion<int (*)()>("falsoVentanaNueva")(), 1);
}

TEST(VistaWebWindows, UnaPaginaQueNoCargaSeAvisa) {
    Falso falso;
    arrancarCon(falso, false);
    falso.funcion<int (*)(BOOL, int)>("falsoNavegacionCompleta")(TRUE, 0);
    EXPECT_TRUE(avisosVistos().empty());
    falso.funcion<int (*)(BOOL, int)>("falsoNavegacionCompleta")(FALSE, 6);
    auto vistos = avisosVistos();
    ASSERT_EQ(vistos.size(), 1u);
    EXPECT_EQ(vistos[0], "la página no cargó: error 6");
}

// On the window "principal": the page is drawn only while the window is shown, and always
// fills it.
TEST(VistaWebWindows, LaVistaSigueALaVentana) {
    Falso falso;
    ASSERT_TRUE(iniciarShell().has_value());
    HWND v = interno::ventana();
    esconderVentana();
    falso.funcion<void (*)(BOOL)>("falsoSinRuntime")(FALSE);
    interno::usarCargador(rutaFalso());
    interno::iniciarVistaWeb(v);
    auto visibles = [&] {
        std::string r = falso.registro(), t;
        std::size_t desde = r.rfind("datos ");
        for (std::size_t i = desde; (i = r.find("IsVisible ", i)) != std::string::npos; ++i)
            t += r[i + 10];
        return t;
    };
    EXPECT_EQ(visibles(), "0");
    mostrarVentana();
    minimizarVentana();
    desminimizarVentana();
    esconderVentana();
    EXPECT_EQ(visibles(), "01010");

    ponerTamanoVentana(480, 700);
    const double s = interno::escalaDe(v);
    std::string r = falso.registro();
    EXPECT_NE(r.rfind("Bounds " + std::to_string(interno::aFisico(480, s)) + "x" +
                      std::to_string(interno::aFisico(700, s)) + "\n"),
              std::string::npos)
        << r;
    interno::usarCargador(L"");
}

}  // namespace
