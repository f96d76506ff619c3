// The real lumbaro.exe under Wine, installed in a private folder (its data folder and its
// installation folder named beyond ASCII) with a stand-in worker at
// bin\node\node.exe: it starts hidden, launches the worker with its arguments, tells it the
// machine's conditions, shows its tray icon, relaunches a crashed worker after 5 s, and a
// second launch with "--salir" ends it and its worker with "parar". The end of the session
// gives the worker its "parar" and ends within Windows' budget; a start-up that cannot go on
// says why in a message box and in the log.
#include <gtest/gtest.h>
#include <windows.h>

#include <shellapi.h>

#include <regex>

#include "windows/ayudantes/sin_capa.hpp"
#include "windows/comun_windows.hpp"

namespace lumbaro::pruebas {
namespace {

using Reloj = std::chrono::steady_clock;

// The log's lines without their time prefix.
std::vector<std::string> lineasLog(const fs::path& dir) {
    std::vector<std::string> r;
    for (auto& l : lineas(dir / "app.txt")) r.push_back(l.size() > 21 ? l.substr(21) : l);
    return r;
}

bool hay(const std::vector<std::string>& ls, const std::string& comienzo) {
    for (const auto& l : ls)
        if (l.starts_with(comienzo)) return true;
    return false;
}

// Visible top-level windows of a process.
int ventanasVisibles(DWORD pid) {
    struct Cuenta {
        DWORD pid;
        int n;
    } c{pid, 0};
    ::EnumWindows(
        [](HWND w, LPARAM l) -> BOOL {
            auto* c = reinterpret_cast<Cuenta*>(l);
            DWORD dueno = 0;
            ::GetWindowThreadProcessId(w, &dueno);
            if (dueno == c->pid && ::IsWindowVisible(w)) ++c->n;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&c));
    return c.n;
}

// The process's top-level window whose class name ends with the text; null when none.
HWND ventanaDe(DWORD pid, std::wstring_view finClase) {
    struct Busca {
        DWORD pid;
        std::wstring_view fin;
        HWND hallada;
    } b{pid, finClase, nullptr};
    ::EnumWindows(
        [](HWND w, LPARAM l) -> BOOL {
            auto* b = reinterpret_cast<Busca*>(l);
            DWORD dueno = 0;
            ::GetWindowThreadProcessId(w, &dueno);
            wchar_t clase[256] = {};
            int n = ::GetClassNameW(w, clase, 256);
            if (dueno != b->pid || !std::wstring_view(clase, n).ends_with(b->fin)) return TRUE;
            b->hallada = w;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&b));
    return b.hallada;
}

// Whether the shell holds the program's notification icon: the shell keys icons by their
// window and id, and modifying one it does not hold fails. Nothing is changed (no flags).
bool iconoEnLaBandeja(DWORD pid, UINT id = 1) {
    HWND w = ventanaDe(pid, L"LumbaroBandeja");
    if (!w) return false;
    NOTIFYICONDATAW d{};
    d.cbSize = sizeof d;
    d.hWnd = w;
    d.uID = id;
    d.uFlags = 0;
    return ::Shell_NotifyIconW(NIM_MODIFY, &d) != 0;
}

// The texts of a window and its children (a message box: its title, its message, its button).
std::vector<std::string> textosDe(HWND w) {
    std::vector<std::string> r;
    auto texto = [](HWND h) {
        wchar_t t[1024] = {};
        ::SendMessageTimeoutW(h, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(t), SMTO_ABORTIFHUNG,
                              2000, nullptr);
        return utf8(t);
    };
    r.push_back(texto(w));
    for (HWND h = nullptr; (h = ::FindWindowExW(w, h, nullptr, nullptr));) r.push_back(texto(h));
    return r;
}

// Whether the process with that id has ended (or was never there).
bool terminado(DWORD pid) {
    HANDLE p = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!p) return true;
    bool r = ::WaitForSingleObject(p, 0) == WAIT_OBJECT_0;
    ::CloseHandle(p);
    return r;
}

// Folder names beyond ASCII, as a user named José or 日本 has them.
struct Programa : ::testing::Test {
    CajaWindows caja;
    fs::path instalacion = caja / L"Jos\u00e9" / "Programs" / "Lumbaro";
    fs::path local = caja / L"\u65e5\u672c";
    fs::path datos = local / "Lumbaro";
    fs::path simulado = datos / "simulado.txt";

    void SetUp() override {
        fs::create_directories(instalacion / "bin" / "node");
        fs::create_directories(instalacion / "trabajador");
        fs::create_directories(datos);
        fs::create_directories(caja / "roaming");
        fs::copy_file(LUMBARO_PROGRAMA, instalacion / "lumbaro.exe");
        fs::copy_file(dirPruebas() / "trabajador_simulado.exe",
                      instalacion / "bin" / "node" / "node.exe");
        escribir(instalacion / "trabajador" / "trabajador.ts", "// simulado\n");
        // The first run is over and the work was started: the worker runs from the first tick.
        escribir(datos / "app.json",
                 R"({"empezado":"2026-12-14T10:00:00Z","listo":"2026-12-14T10:01:00Z"})");
        ::SetEnvironmentVariableW(L"LOCALAPPDATA", local.c_str());
        ::SetEnvironmentVariableW(L"APPDATA", (caja / "roaming").c_str());
    }
    std::unique_ptr<Hijo> lumbaro(std::vector<std::wstring> args) {
        return std::make_unique<Hijo>(instalacion / "lumbaro.exe", args);
    }
    std::vector<std::string> inicios() {
        std::vector<std::string> r;
        for (auto& l : lineas(simulado))
            if (l.starts_with("inicio ")) r.push_back(l);
        return r;
    }
};

TEST_F(Programa, ArrancaOcultoManejaAlTrabajadorYSaleConSalir) {
    auto primero = lumbaro({L"--oculta"});
    ASSERT_TRUE(esperarHasta([&] { return !inicios().empty(); }, std::chrono::seconds(30)))
        << ::testing::PrintToString(lineasLog(datos));

    // The worker's command line and working directory.
    const std::string inicio = inicios()[0];
    const std::string resto = inicio.substr(inicio.find('|'));
    EXPECT_EQ(resto, "|" + utf8((instalacion / "trabajador" / "trabajador.ts").wstring()) +
                         "|--dir|" + utf8(datos.wstring()) + "|--bin|" +
                         utf8((instalacion / "bin").wstring()) + "|--sin-navegador");
    EXPECT_TRUE(esperarHasta([&] {
        return hay(lineas(simulado), "dir " + utf8((instalacion / "trabajador").wstring()));
    }));
    const std::string pid = inicio.substr(7, inicio.find('|') - 7);
    EXPECT_TRUE(esperarHasta(
        [&] { return hay(lineasLog(datos), "trabajador lanzado (pid " + pid + ")"); }));
    EXPECT_TRUE(hay(lineasLog(datos), "app 0.6.0 arrancada"));

    // The machine's conditions reach the worker.
    ASSERT_TRUE(esperarHasta([&] { return hay(lineas(simulado), "linea sistema {\"cargador\":"); },
                             std::chrono::seconds(20)));
    std::string sistema;
    for (auto& l : lineas(simulado))
        if (l.starts_with("linea sistema ")) sistema = l.substr(14);
    EXPECT_TRUE(std::regex_match(
        sistema,
        std::regex(
            R"(\{"cargador":(true|false|null),"bateria":(true|false),"pantallaCompleta":(true|false)\})")))
        << sistema;

    // Hidden, with its icon in the tray.
    EXPECT_EQ(ventanasVisibles(primero->pi.dwProcessId), 0);
    EXPECT_TRUE(esperarHasta([&] { return iconoEnLaBandeja(primero->pi.dwProcessId); }))
        << "the shell holds no icon of the program";
    EXPECT_FALSE(iconoEnLaBandeja(primero->pi.dwProcessId, 2)) << "the probe tells nothing apart";

    auto segundo = lumbaro({L"--salir"});
    EXPECT_EQ(segundo->esperarFin(std::chrono::seconds(20)), 0u);
    EXPECT_EQ(primero->esperarFin(std::chrono::seconds(30)), 0u);
    EXPECT_TRUE(hay(lineas(simulado), "linea parar"));
    auto log = lineasLog(datos);
    EXPECT_TRUE(hay(log, "me pidieron salir (--salir)"));
    EXPECT_TRUE(hay(log, "el trabajador salió con 0"));
    EXPECT_FALSE(hay(log, "el trabajador no contestó: lo maté"));
}

// The session ends with a worker that does not stop when asked: it gets its "parar", and the
// program ends well before its own ten seconds of patience, its worker with it.
TEST_F(Programa, ElFinDeSesionParaAlTrabajadorYTerminaATiempo) {
    escribir(datos / "sordo", "");
    auto primero = lumbaro({L"--oculta"});
    ASSERT_TRUE(esperarHasta([&] { return !inicios().empty(); }, std::chrono::seconds(30)))
        << ::testing::PrintToString(lineasLog(datos));
    const std::string inicio = inicios()[0];
    const DWORD trabajador = std::stoul(inicio.substr(7, inicio.find('|') - 7));
    ASSERT_TRUE(esperarHasta([&] { return iconoEnLaBandeja(primero->pi.dwProcessId); }));
    HWND sesion = ventanaDe(primero->pi.dwProcessId, L".sesion");
    ASSERT_TRUE(sesion) << "no window of the program hears the session's end";

    EXPECT_EQ(::SendMessageTimeoutW(sesion, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF,
                                    SMTO_ABORTIFHUNG, 20000, nullptr),
              TRUE);
    ::SendMessageTimeoutW(sesion, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 20000,
                          nullptr);
    EXPECT_TRUE(primero->esperarFin(std::chrono::seconds(30)));
    EXPECT_TRUE(hay(lineas(simulado), "linea parar"));
    EXPECT_TRUE(esperarHasta([&] { return terminado(trabajador); }))
        << "the worker outlived the program";
    auto log = lineasLog(datos);
    EXPECT_TRUE(hay(log, "me pidieron salir (WM_ENDSESSION)"));
    // The ten seconds a stop waits before it kills were not waited.
    EXPECT_FALSE(hay(log, "el trabajador no contestó: lo maté"));
}

// A start-up that cannot go on says why to the user, in the system's own message box, and in
// the log: here another process holds the data folder. A launch meanwhile waits for it to end.
TEST_F(Programa, UnArranqueFallidoLoMuestraYLoAnota) {
    HANDLE candado = ::CreateFileW((datos / "app.lock").c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                   nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(candado, INVALID_HANDLE_VALUE);
    auto programa = lumbaro({});
    HWND caja = nullptr;
    ASSERT_TRUE(esperarHasta(
        [&] { return (caja = ventanaDe(programa->pi.dwProcessId, L"#32770")) != nullptr; },
        std::chrono::seconds(30)))
        << ::testing::PrintToString(lineasLog(datos));
    const auto textos = textosDe(caja);
    // A launch while the message is up is not taken in by a process about to end: it waits for
    // it to be gone and starts as the instance.
    ::CloseHandle(candado);
    auto segundo = lumbaro({L"--oculta"});
    EXPECT_FALSE(segundo->esperarFin(std::chrono::seconds(3)).has_value())
        << "the later launch was taken in by the failed one";
    ::PostMessageW(caja, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(programa->esperarFin(std::chrono::seconds(20)), 1u);
    EXPECT_TRUE(esperarHasta([&] { return !inicios().empty(); }, std::chrono::seconds(30)))
        << ::testing::PrintToString(lineasLog(datos));
    EXPECT_EQ(lumbaro({L"--salir"})->esperarFin(std::chrono::seconds(20)), 0u);
    EXPECT_EQ(segundo->esperarFin(std::chrono::seconds(30)), 0u);

    ASSERT_GE(textos.size(), 2u);
    EXPECT_EQ(textos[0], "Lumbaro");
    const std::string esperado =
        "no se pudo armar la app: otra instancia ya usa la carpeta de datos";
    bool dicho = false;
    for (const auto& t : textos)
        dicho = dicho || (t.starts_with("Lumbaro no pudo arrancar.") &&
                          t.find(esperado) != std::string::npos);
    EXPECT_TRUE(dicho) << ::testing::PrintToString(textos);
    EXPECT_TRUE(hay(lineasLog(datos), esperado)) << ::testing::PrintToString(lineasLog(datos));
}

TEST_F(Programa, RelanzaAlTrabajadorQueChocaCincoSegundosDespues) {
    escribir(datos / "chocar", "");
    auto primero = lumbaro({L"--oculta"});
    ASSERT_TRUE(
        esperarHasta([&] { return hay(lineas(simulado), "choque"); }, std::chrono::seconds(30)));
    const auto choque = Reloj::now();
    ASSERT_TRUE(esperarHasta([&] { return inicios().size() >= 2; }, std::chrono::seconds(20)))
        << ::testing::PrintToString(lineasLog(datos));
    const auto relanzado = Reloj::now();
    // One tick notices the exit; the next launch is 5 s after that, never sooner. How much
    // later depends on the machine's load: no upper bound.
    EXPECT_GE(relanzado - choque, std::chrono::milliseconds(4000));
    bool linea = false;
    for (const auto& l : lineasLog(datos))
        linea =
            linea ||
            std::regex_match(
                l, std::regex("el trabajador salió con 1 después de \\d+ s: lo relanzo en 5 s"));
    EXPECT_TRUE(linea) << ::testing::PrintToString(lineasLog(datos));

    auto segundo = lumbaro({L"--salir"});
    EXPECT_EQ(segundo->esperarFin(std::chrono::seconds(20)), 0u);
    EXPECT_EQ(primero->esperarFin(std::chrono::seconds(30)), 0u);
}

TEST_F(Programa, SalirSinInstanciaNoEscribeNada) {
    fs::remove_all(datos);
    auto solo = lumbaro({L"--salir"});
    EXPECT_EQ(solo->esperarFin(std::chrono::seconds(20)), 0u);
    EXPECT_FALSE(fs::exists(datos));
}

// The runtime's processes are worth running only while the window is in use: a hidden start
// reaches no runtime, the first tray click makes the web view (here through the runtime found
// from the registry, the stand-in installed where it points), the window shows once the page
// has drawn, and a while after it is hidden again the environment is let go.
TEST_F(Programa, LaVistaWebSoloDesdeElPrimerClicHastaUnRatoDespuesDeEsconderse) {
    const fs::path runtime = caja / "EdgeWebView" / "Application";
    fs::create_directories(runtime / "120.0.1.2" / "EBWebView" / "x64");
    fs::copy_file(LUMBARO_RUNTIME_FALSO,
                  runtime / "120.0.1.2" / "EBWebView" / "x64" / "EmbeddedBrowserWebView.dll");
    const wchar_t* clave =
        L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
    struct Registro {
        const wchar_t* clave;
        ~Registro() { ::RegDeleteTreeW(HKEY_CURRENT_USER, clave); }
    } limpieza{clave};
    HKEY k = nullptr;
    ASSERT_EQ(
        ::RegCreateKeyExW(HKEY_CURRENT_USER, clave, 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr),
        ERROR_SUCCESS);
    for (auto [nombre, valor] : {std::pair<const wchar_t*, std::wstring>{L"pv", L"120.0.1.2"},
                                 {L"location", runtime.wstring()}})
        ::RegSetValueExW(k, nombre, 0, REG_SZ, reinterpret_cast<const BYTE*>(valor.c_str()),
                         DWORD((valor.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(k);
    const fs::path registro = caja / "runtime.txt";
    ::SetEnvironmentVariableW(L"LUMBARO_FALSO_REGISTRO", registro.c_str());
    ::SetEnvironmentVariableW(L"LUMBARO_FALSO_SOLO", L"1");
    ::SetEnvironmentVariableW(L"LUMBARO_SOLTAR_PAGINA_S", L"3");

    auto programa = lumbaro({L"--oculta"});
    const DWORD pid = programa->pi.dwProcessId;
    ASSERT_TRUE(esperarHasta([&] { return iconoEnLaBandeja(pid); }, std::chrono::seconds(30)));
    ASSERT_TRUE(esperarHasta([&] { return !inicios().empty(); }, std::chrono::seconds(30)));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(leer(registro), "") << "a hidden start reached the runtime";

    auto clic = [&] {
        HWND bandeja = nullptr;
        for (HWND w = nullptr; (w = ::FindWindowExW(nullptr, w, L"LumbaroBandeja", nullptr));) {
            DWORD dueno = 0;
            ::GetWindowThreadProcessId(w, &dueno);
            if (dueno == pid) bandeja = w;
        }
        ASSERT_NE(bandeja, nullptr);
        ::PostMessageW(bandeja, WM_APP + 2, MAKEWPARAM(900, 700), MAKELPARAM(NIN_SELECT, 1));
    };
    clic();
    EXPECT_TRUE(esperarHasta([&] { return ventanasVisibles(pid) == 1; }, std::chrono::seconds(30)))
        << leer(registro);
    // The window is up at the click; the runtime is reached right after.
    EXPECT_TRUE(
        esperarHasta([&] { return leer(registro).find("runtime 0 datos ") != std::string::npos; },
                     std::chrono::seconds(30)))
        << leer(registro);
    EXPECT_EQ(leer(registro).find("entorno soltado"), std::string::npos);

    // Hidden (the click, or the focus lost on the way), then let go after the time.
    EXPECT_TRUE(esperarHasta(
        [&] {
            if (ventanasVisibles(pid) == 0) return true;
            clic();
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            return ventanasVisibles(pid) == 0;
        },
        std::chrono::seconds(15)));
    EXPECT_TRUE(
        esperarHasta([&] { return leer(registro).find("entorno soltado") != std::string::npos; },
                     std::chrono::seconds(30)))
        << leer(registro);
    EXPECT_NE(leer(registro).find("Close\n"), std::string::npos);

    auto salir = lumbaro({L"--salir"});
    EXPECT_EQ(salir->esperarFin(std::chrono::seconds(20)), 0u);
    EXPECT_EQ(programa->esperarFin(std::chrono::seconds(30)), 0u);
    for (const wchar_t* v :
         {L"LUMBARO_FALSO_REGISTRO", L"LUMBARO_FALSO_SOLO", L"LUMBARO_SOLTAR_PAGINA_S"})
        ::SetEnvironmentVariableW(v, nullptr);
}

}  // namespace
}  // namespace lumbaro::pruebas
