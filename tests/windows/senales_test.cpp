// Exit requests from the session under Wine: WM_ENDSESSION reaches the program's hidden
// top-level window, the request reaches the handler on this (the main) thread by name, and
// the message is not answered before the exit asked the loop to quit and the tray icon is gone.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "plataforma/bandeja.hpp"
#include "plataforma/manifiesto.hpp"
#include "plataforma/senales.hpp"
#include "plataforma/windows/bucle_principal.hpp"
#include "plataforma/windows/texto_windows.hpp"
#include "windows/bombeo.hpp"

namespace lumbaro::pruebas {
namespace {

HWND ventanaSesion() {
    const std::wstring clase = plataforma::ancho(manifiesto::identificador) + L".sesion";
    return ::FindWindowW(clase.c_str(), nullptr);
}

// Runs this thread's messages until WM_QUIT or the time is up; the quit's code, or -1.
int bombearHastaSalir(std::chrono::milliseconds plazo = std::chrono::seconds(10)) {
    auto fin = std::chrono::steady_clock::now() + plazo;
    while (std::chrono::steady_clock::now() < fin) {
        MSG m;
        while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) return static_cast<int>(m.wParam);
            ::TranslateMessage(&m);
            ::DispatchMessageW(&m);
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return -1;
}

TEST(PedidoDeSalida, ElFinDeSesionLlegaPorNombreYEsperaLaSalida) {
    plataforma::interno::tomarHiloPrincipal();
    // Before any handler: the request is kept.
    plataforma::alPedidoDeSalida(nullptr);
    HWND ventana = ventanaSesion();
    ASSERT_TRUE(ventana) << "no top-level window listens for the session's end";
    EXPECT_EQ(::GetWindowThreadProcessId(ventana, nullptr), ::GetCurrentThreadId());
    EXPECT_FALSE(::IsWindowVisible(ventana));

    // Asked first, never refused, and a query alone asks nothing.
    EXPECT_EQ(::SendMessageW(ventana, WM_QUERYENDSESSION, 0, 0), TRUE);
    // A session end that was called off asks nothing either; the real one is kept.
    ::SendMessageW(ventana, WM_ENDSESSION, FALSE, 0);
    ::SendMessageW(ventana, WM_ENDSESSION, TRUE, 0);

    std::vector<std::string> pedidos;
    bool enPrincipal = true;
    auto anotar = [&](std::string senal) {
        enPrincipal =
            enPrincipal && ::GetCurrentThreadId() == ::GetWindowThreadProcessId(ventana, nullptr);
        pedidos.push_back(std::move(senal));
    };
    plataforma::alPedidoDeSalida(anotar);
    // What was kept arrives in one batch through the main thread's queue.
    EXPECT_TRUE(bombearHasta([&] { return !pedidos.empty(); }));
    EXPECT_EQ(pedidos, std::vector<std::string>{"WM_ENDSESSION"});

    // With a handler: WM_ENDSESSION returns only after the exit asked the loop to quit, and
    // that request still reaches the main loop.
    pedidos.clear();
    std::atomic<bool> volvio = false;
    bool volvioAntesDeSalir = true;
    plataforma::alPedidoDeSalida([&](std::string senal) {
        anotar(std::move(senal));
        ::Sleep(300);  // long enough for a reply sent before the handler ran to arrive
        volvioAntesDeSalir = volvio;
        ::PostQuitMessage(7);
    });
    // The tray icon must not outlive the answer.
    ASSERT_TRUE(plataforma::crearIcono("bandeja", plataforma::Imagen{1, 1, {255, 95, 162, 255}},
                                       "Lumbaro", {}, {}));
    std::thread remitente([&] {
        ::SendMessageW(ventana, WM_ENDSESSION, TRUE, 0);
        volvio = true;
    });
    EXPECT_EQ(bombearHastaSalir(), 7);
    remitente.join();
    EXPECT_TRUE(volvio);
    EXPECT_FALSE(volvioAntesDeSalir) << "the session could end before the ordered exit ran";
    EXPECT_FALSE(plataforma::existeIcono("bandeja"));
    EXPECT_EQ(pedidos, std::vector<std::string>{"WM_ENDSESSION"});
    EXPECT_TRUE(enPrincipal);
    plataforma::alPedidoDeSalida(nullptr);
}

}  // namespace
}  // namespace lumbaro::pruebas
