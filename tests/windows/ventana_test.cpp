// The window "principal" and the main thread's loop on the real system calls, with the stand-in
// runtime playing a page that loads and draws by itself (the host's side of the web view is
// vista_web_test.cpp's).
#include "plataforma/ventana.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "bombeo.hpp"
#include "plataforma/aplicacion.hpp"
#include "plataforma/bandeja.hpp"
#include "plataforma/windows/conversiones.hpp"
#include "plataforma/windows/shell.hpp"

using namespace lumbaro::plataforma;
using lumbaro::pruebas::bombearHasta;

namespace {

std::mutex mutexAvisos;
std::vector<std::string> avisos;  // guarded by mutexAvisos

bool arrancadoAqui = false;  // this file's tests started the shell

// Starts the shell once per process, listening to its warnings from the start.
HWND arrancar() {
    static HWND ventana = [] {
        arrancadoAqui = !interno::ventana();
        alAvisoShell([](std::string linea) {
            std::lock_guard b(mutexAvisos);
            avisos.push_back(std::move(linea));
        });
        wchar_t ruta[MAX_PATH];
        std::wstring programa(ruta, ::GetModuleFileNameW(nullptr, ruta, MAX_PATH));
        ::SetEnvironmentVariableW(L"LUMBARO_FALSO_SOLO", L"1");
        interno::usarCargador(programa.substr(0, programa.find_last_of(L"\\/") + 1) +
                              L"webview2_falso.dll");
        auto r = iniciarShell();
        EXPECT_TRUE(r.has_value()) << (r ? "" : r.error());
        // The first view makes the page; the tests' views then show at once.
        mostrarVentana();
        EXPECT_TRUE(bombearHasta([] { return ventanaVisible(); }));
        esconderVentana();
        return interno::ventana();
    }();
    return ventana;
}

RECT rectDe(HWND v) {
    RECT r{};
    ::GetWindowRect(v, &r);
    return r;
}

TEST(VentanaWindows, LaBandejaYLaVentanaAndanJuntas) {
    HWND v = arrancar();
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(existeVentana());
    EXPECT_FALSE(ventanaVisible());  // hidden until a view is shown
    // Events for a page that is not there are dropped quietly.
    emitir("foto", R"({"vivo":true})");
    bombearHasta([] { return false; }, std::chrono::milliseconds(50));

    // The tray and its clicks still work.
    std::vector<RectIcono> clics;
    Imagen imagen{16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 200)};
    auto r =
        crearIcono("bandeja", imagen, "Lumbaro: arrancando",
                   {{.id = "salir", .texto = "Salir", .habilitada = true, .separador = false}},
                   {.alElegir = {}, .alClicIzquierdo = [&](RectIcono i) { clics.push_back(i); }});
    ASSERT_TRUE(r.has_value()) << (r ? "" : r.error());
    ::SendMessageW(interno::ventanaBandeja(), interno::mensajeIconoBandeja, MAKEWPARAM(900, 700),
                   MAKELPARAM(NIN_SELECT, 1));
    EXPECT_EQ(clics.size(), 1u);
    quitarIcono("bandeja");

    // And so does the window.
    mostrarVentana();
    EXPECT_TRUE(ventanaVisible());
    esconderVentana();
    EXPECT_FALSE(ventanaVisible());
}

TEST(VentanaWindows, TamanoYPosicionEnPixelesFisicos) {
    HWND v = arrancar();
    ASSERT_NE(v, nullptr);
    const double s = interno::escalaEn(POINT{700, 300});
    ponerTamanoVentana(384, 400);
    moverVentana(700, 300);
    RECT r = rectDe(v);
    EXPECT_EQ(r.left, 700);
    EXPECT_EQ(r.top, 300);
    EXPECT_EQ(r.right - r.left, interno::aFisico(384, s));
    EXPECT_EQ(r.bottom - r.top, interno::aFisico(400, s));

    ponerTamanoVentana(480, 700);
    r = rectDe(v);
    EXPECT_EQ(r.left, 700);  // a new size keeps the corner
    EXPECT_EQ(r.right - r.left, interno::aFisico(480, s));
    EXPECT_EQ(r.bottom - r.top, interno::aFisico(700, s));

    // Sizes that make no sense are ignored.
    ponerTamanoVentana(0, 100);
    EXPECT_EQ(rectDe(v).right - rectDe(v).left, interno::aFisico(480, s));

    // The client area, where the page goes, is the whole window: there is no frame.
    RECT cliente{};
    ::GetClientRect(v, &cliente);
    EXPECT_EQ(cliente.right, interno::aFisico(480, s));
    EXPECT_EQ(cliente.bottom, interno::aFisico(700, s));
}

TEST(VentanaWindows, CentradaEnElAreaDeTrabajoDeSuMonitor) {
    HWND v = arrancar();
    ASSERT_NE(v, nullptr);
    ponerTamanoVentana(600, 460);
    centrarVentana();
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(::GetMonitorInfoW(::MonitorFromWindow(v, MONITOR_DEFAULTTOPRIMARY), &info));
    RECT r = rectDe(v);
    const RECT& t = info.rcWork;
    EXPECT_LE(std::abs((r.left - t.left) - (t.right - r.right)), 1);
    EXPECT_LE(std::abs((r.top - t.top) - (t.bottom - r.bottom)), 1);
}

TEST(VentanaWindows, SinMarcoYEnLaBarraDeTareas) {
    HWND v = arrancar();
    ASSERT_NE(v, nullptr);
    LONG_PTR estilo = ::GetWindowLongPtrW(v, GWL_STYLE);
    LONG_PTR extendido = ::GetWindowLongPtrW(v, GWL_EXSTYLE);
    EXPECT_TRUE(estilo & WS_POPUP);
    EXPECT_FALSE(estilo & WS_CAPTION);
    EXPECT_FALSE(estilo & WS_THICKFRAME);  // not resizable
    EXPECT_FALSE(estilo & WS_MAXIMIZEBOX);
    EXPECT_TRUE(estilo & WS_MINIMIZEBOX);
    EXPECT_TRUE(extendido & WS_EX_APPWINDOW);
    EXPECT_TRUE(::GetClassLongPtrW(v, GCL_STYLE) & CS_DROPSHADOW);
    wchar_t titulo[32] = {};
    ::GetWindowTextW(v, titulo, 32);
    EXPECT_STREQ(titulo, L"Lumbaro");
}

TEST(VentanaWindows, MostrarMinimizarYVolver) {
    HWND v = arrancar();
    ASSERT_NE(v, nullptr);
    mostrarVentana();
    EXPECT_TRUE(::IsWindowVisible(v));
    minimizarVentana();
    EXPECT_TRUE(::IsIconic(v));
    EXPECT_TRUE(ventanaVisible());  // minimised is still shown
    desminimizarVentana();
    EXPECT_FALSE(::IsIconic(v));
    enfocarVentana();
    esconderVentana();
    EXPECT_FALSE(::IsWindowVisible(v));
    EXPECT_FALSE(ventanaVisible());
}

TEST(VentanaWindows, ElCierreSeAvisaYLaVentanaQueda) {
    HWND v = arrancar();
    ASSERT_NE(v, nullptr);
    std::vector<EventoVentana> eventos;
    alEventoVentana([&](EventoVentana e) { eventos.push_back(e); });
    mostrarVentana();
    ::SendMessageW(v, WM_CLOSE, 0, 0);
    ::SendMessageW(v, WM_SYSCOMMAND, SC_CLOSE, 0);  // Alt+F4 and the taskbar's close
    EXPECT_TRUE(::IsWindow(v));
    EXPECT_TRUE(::IsWindowVisible(v));  // hiding is the handler's business
    EXPECT_EQ(eventos, (std::vector{EventoVentana::cierrePedido, EventoVentana::cierrePedido}));

    // With no web view holding the focus, Escape reaches the window and is passed on.
    eventos.clear();
    ::SendMessageW(v, WM_KEYDOWN, VK_ESCAPE, 0);
    ::SendMessageW(v, WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(eventos, (std::vector{EventoVentana::escapePulsado}));

    // Losing the activation to another window is the focus loss.
    eventos.clear();
    ::SetForegroundWindow(v);
    HWND otra = ::CreateWindowExW(0, L"STATIC", L"otra", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50,
                                  nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ::SetForegroundWindow(otra);
    bombearHasta([&] { return !eventos.empty(); }, std::chrono::seconds(2));
    ::DestroyWindow(otra);
    ::SendMessageW(v, WM_ACTIVATE, WA_INACTIVE, 0);
    ASSERT_GE(eventos.size(), 1u);
    for (EventoVentana e : eventos) EXPECT_EQ(e, EventoVentana::focoPerdido);
    alEventoVentana(nullptr);
    esconderVentana();
}

TEST(VentanaWindows, LosMonitoresConSuAreaDeTrabajoYEscala) {
    auto lista = monitores();
    ASSERT_FALSE(lista.empty());
    int principales = 0;
    for (const Monitor& m : lista) {
        principales += m.principal;
        EXPECT_GT(m.escala, 0);
        EXPECT_GT(m.area.ancho, 0);
        EXPECT_GE(m.areaTrabajo.x, m.area.x);
        EXPECT_GE(m.areaTrabajo.y, m.area.y);
        EXPECT_LE(m.areaTrabajo.x + m.areaTrabajo.ancho, m.area.x + m.area.ancho);
        EXPECT_LE(m.areaTrabajo.y + m.areaTrabajo.alto, m.area.y + m.area.alto);
        if (m.principal) {
            EXPECT_EQ(m.area.x, 0);
            EXPECT_EQ(m.area.y, 0);
            EXPECT_EQ(m.area.ancho, ::GetSystemMetrics(SM_CXSCREEN));
            EXPECT_EQ(m.area.alto, ::GetSystemMetrics(SM_CYSCREEN));
        }
    }
    EXPECT_EQ(principales, 1);
}

TEST(VentanaWindows, ElIconoDeLaVentanaDesdeLosPixeles) {
    HWND v = arrancar();
    ASSERT_NE(v, nullptr);
    Imagen imagen{32, 32, std::vector<std::uint8_t>(32 * 32 * 4, 180)};
    ponerIconoVentana(imagen);
    // This test program carries no icon of its own, so the pixels give it one.
    EXPECT_NE(::SendMessageW(v, WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_NE(::SendMessageW(v, WM_GETICON, ICON_SMALL, 0), 0);
}

// Another thread asks; the main thread, running its loop, does the work.
TEST(VentanaWindows, DesdeOtroHiloSeHaceEnElPrincipal) {
    HWND v = arrancar();
    ASSERT_NE(v, nullptr);
    const DWORD principal = ::GetCurrentThreadId();
    std::atomic<DWORD> hiloTarea{0};
    std::atomic<bool> visible{false}, listo{false};
    std::thread otro([&] {
        ponerTamanoVentana(384, 400);
        moverVentana(100, 120);
        mostrarVentana();
        enHiloPrincipal([&] { hiloTarea = ::GetCurrentThreadId(); });
        visible = ventanaVisible();  // waits for the main thread's answer
        esconderVentana();
        listo = true;
    });
    EXPECT_TRUE(bombearHasta([&] { return listo.load(); }));
    otro.join();
    bombearHasta([&] { return !::IsWindowVisible(v); });
    EXPECT_TRUE(visible.load());
    EXPECT_EQ(hiloTarea.load(), principal);
    EXPECT_EQ(rectDe(v).left, 100);
    EXPECT_EQ(rectDe(v).top, 120);
    EXPECT_FALSE(::IsWindowVisible(v));
}

// At 150 %: the test program runs itself again with the system's DPI at 144 (the value the
// Wine prefix reads at a program's start; on Windows the display settings) and checks there
// that views get their physical size and margin.
TEST(VentanaWindows, ALaEscalaDelMonitor) {
    wchar_t hijo[8] = {};
    if (::GetEnvironmentVariableW(L"LUMBARO_PRUEBA_DPI", hijo, 8)) {
        HWND v = arrancar();
        ASSERT_NE(v, nullptr);
        // A system that takes the DPI from elsewhere says so to the parent.
        if (interno::escalaEn(POINT{0, 0}) != 1.5) ::ExitProcess(3);
        auto lista = monitores();
        ASSERT_FALSE(lista.empty());
        EXPECT_DOUBLE_EQ(lista[0].escala, 1.5);
        ponerTamanoVentana(384, 400);
        moverVentana(40, 30);
        RECT r = rectDe(v);
        EXPECT_EQ(r.right - r.left, 576);
        EXPECT_EQ(r.bottom - r.top, 600);
        ponerTamanoVentana(600, 460);
        centrarVentana();
        r = rectDe(v);
        EXPECT_EQ(r.right - r.left, 900);
        EXPECT_EQ(r.bottom - r.top, 690);
        return;
    }
    HKEY clave = nullptr;
    ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0,
                              KEY_QUERY_VALUE | KEY_SET_VALUE, &clave),
              ERROR_SUCCESS);
    DWORD antes = 0, tam = sizeof antes, tipo = 0;
    bool habia = ::RegQueryValueExW(clave, L"LogPixels", nullptr, &tipo,
                                    reinterpret_cast<BYTE*>(&antes), &tam) == ERROR_SUCCESS;
    DWORD dpi = 144;
    ::RegSetValueExW(clave, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi),
                     sizeof dpi);
    wchar_t programa[MAX_PATH];
    ::GetModuleFileNameW(nullptr, programa, MAX_PATH);
    std::wstring linea =
        L"\"" + std::wstring(programa) + L"\" --gtest_filter=VentanaWindows.ALaEscalaDelMonitor";
    ::SetEnvironmentVariableW(L"LUMBARO_PRUEBA_DPI", L"1");
    STARTUPINFOW inicio{};
    inicio.cb = sizeof inicio;
    PROCESS_INFORMATION proceso{};
    BOOL lanzado = ::CreateProcessW(nullptr, linea.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                    nullptr, &inicio, &proceso);
    ::SetEnvironmentVariableW(L"LUMBARO_PRUEBA_DPI", nullptr);
    DWORD salida = 1;
    if (lanzado) {
        ::WaitForSingleObject(proceso.hProcess, 60000);
        ::GetExitCodeProcess(proceso.hProcess, &salida);
        ::CloseHandle(proceso.hThread);
        ::CloseHandle(proceso.hProcess);
    }
    if (habia)
        ::RegSetValueExW(clave, L"LogPixels", 0, tipo, reinterpret_cast<const BYTE*>(&antes),
                         sizeof antes);
    else
        ::RegDeleteValueW(clave, L"LogPixels");
    ::RegCloseKey(clave);
    ASSERT_TRUE(lanzado);
    if (salida == 3) GTEST_SKIP() << "este sistema no toma los DPI del registro al arrancar";
    EXPECT_EQ(salida, 0u);
}

// Runs last in its program: it ends the loop.
TEST(VentanaWindows, ElBucleTerminaConElEstadoPedido) {
    arrancar();
    std::thread otro([] {
        ::Sleep(50);
        pedirSalida(7);
    });
    EXPECT_EQ(ejecutarShell(), 7);
    otro.join();
    // Once asked, a later run returns at once.
    EXPECT_EQ(ejecutarShell(), 7);
}

}  // namespace
