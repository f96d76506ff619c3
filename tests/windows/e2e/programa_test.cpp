// The real lumbaro.exe under Wine, installed in a private folder (its data folder and its
// installation folder named beyond ASCII) with a stand-in worker at
// bin\node\node.exe: it starts hidden, launches the worker with its arguments, tells it the
// machine's conditions, shows its tray icon, relaunches a crashed worker after 5 s, and a
// second launch with "--salir" ends it and its worker with "parar".
#include <gtest/gtest.h>
#include <windows.h>

#include <shellapi.h>

#include <regex>

#include "windows/comun_windows.hpp"

namespace lumbaro::pruebas {
namespace {

using Reloj = std::chrono::steady_clock;

std::string utf8(const std::wstring& w) {
    if (w.empty()) return {};
    int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                  nullptr, nullptr);
    std::string r(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), r.data(), n, nullptr,
                          nullptr);
    return r;
}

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

// Whether the shell holds the program's notification icon: the shell keys icons by their
// window and id, and modifying one it does not hold fails. Nothing is changed (no flags).
bool iconoEnLaBandeja(DWORD pid, UINT id = 1) {
    for (HWND w = nullptr; (w = ::FindWindowExW(nullptr, w, L"LumbaroBandeja", nullptr));) {
        DWORD dueno = 0;
        ::GetWindowThreadProcessId(w, &dueno);
        if (dueno != pid) continue;
        NOTIFYICONDATAW d{};
        d.cbSize = sizeof d;
        d.hWnd = w;
        d.uID = id;
        d.uFlags = 0;
        if (::Shell_NotifyIconW(NIM_MODIFY, &d)) return true;
    }
    return false;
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

TEST_F(Programa, RelanzaAlTrabajadorQueChocaCincoSegundosDespues) {
    escribir(datos / "chocar", "");
    auto primero = lumbaro({L"--oculta"});
    ASSERT_TRUE(
        esperarHasta([&] { return hay(lineas(simulado), "choque"); }, std::chrono::seconds(30)));
    const auto choque = Reloj::now();
    ASSERT_TRUE(esperarHasta([&] { return inicios().size() >= 2; }, std::chrono::seconds(20)))
        << ::testing::PrintToString(lineasLog(datos));
    const auto relanzado = Reloj::now();
    // One tick notices the exit; the next launch is 5 s after that.
    EXPECT_GE(relanzado - choque, std::chrono::milliseconds(4000));
    EXPECT_LE(relanzado - choque, std::chrono::milliseconds(9000));
    bool linea = false;
    for (const auto& l : lineasLog(datos))
        linea =
            linea ||
            std::regex_match(
                l, std::regex("el trabajador salió con 1 después de [12] s: lo relanzo en 5 s"));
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

}  // namespace
}  // namespace lumbaro::pruebas
