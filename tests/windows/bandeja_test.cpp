// The tray icon against the shell that runs it: the icon is added, changed and deleted through
// Shell_NotifyIconW, and the shell's events are played as the messages it sends.
#include "plataforma/bandeja.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include "bombeo.hpp"
#include "plataforma/aplicacion.hpp"
#include "plataforma/windows/conversiones.hpp"
#include "plataforma/windows/shell.hpp"

using namespace lumbaro::plataforma;
using lumbaro::pruebas::bombearHasta;

namespace {

Imagen imagenLisa(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    Imagen i{32, 32, {}};
    for (int k = 0; k < 32 * 32; ++k) i.rgba.insert(i.rgba.end(), {r, g, b, 255});
    return i;
}

std::vector<EntradaMenu> menuDePrueba() {
    return {
        {.id = "estado", .texto = "Trabajando", .habilitada = false},
        {.id = "", .texto = "", .habilitada = true, .separador = true},
        {.id = "pausar", .texto = "Pausar"},
        {.id = "abrir", .texto = "Abrir Lumbaro"},
        {.id = "ajustes", .texto = "Ajustes"},
        {.id = "", .texto = "", .habilitada = true, .separador = true},
        {.id = "salir", .texto = "Salir"},
    };
}

// Whether the shell knows the icon: modifying an icon it does not hold fails.
bool shellTieneIcono(HWND ventana) {
    NOTIFYICONDATAW d{};
    d.cbSize = sizeof d;
    d.hWnd = ventana;
    d.uID = 1;
    d.uFlags = NIF_TIP;
    return ::Shell_NotifyIconW(NIM_MODIFY, &d) != 0;
}

// The shell's version-4 callback: the event in the low word of lParam, the point in wParam.
void avisar(UINT evento, int x, int y) {
    ::SendMessageW(interno::ventanaBandeja(), interno::mensajeIconoBandeja,
                   MAKEWPARAM(static_cast<WORD>(x), static_cast<WORD>(y)), MAKELPARAM(evento, 1));
}

struct Registro {
    std::vector<std::string> elegidos;
    std::vector<RectIcono> clics;
};

struct IconoDePrueba {
    Registro registro;
    IconoDePrueba() {
        auto r = crearIcono(
            "bandeja", imagenLisa(255, 95, 162), "Lumbaro: arrancando", menuDePrueba(),
            {.alElegir = [this](std::string id) { registro.elegidos.push_back(id); },
             .alClicIzquierdo = [this](RectIcono rect) { registro.clics.push_back(rect); }});
        EXPECT_TRUE(r.has_value()) << (r ? "" : r.error());
    }
    ~IconoDePrueba() { quitarIcono("bandeja"); }
};

TEST(BandejaWindows, SeAnadeCambiaYQuitaEnElShell) {
    HWND ventana = nullptr;
    {
        IconoDePrueba icono;
        ventana = interno::ventanaBandeja();
        ASSERT_NE(ventana, nullptr);
        EXPECT_TRUE(existeIcono("bandeja"));
        EXPECT_FALSE(existeIcono("otra"));
        EXPECT_TRUE(shellTieneIcono(ventana));

        EXPECT_TRUE(ponerTooltip("bandeja", "Lumbaro: trabajando\nClip 2 de 6"));
        EXPECT_TRUE(ponerImagen("bandeja", imagenLisa(128, 128, 128)));
        EXPECT_TRUE(ponerMenu("bandeja", menuDePrueba()));
        EXPECT_FALSE(ponerTooltip("otra", "x"));

        // A picture whose bytes do not match its size is refused, and the icon stays.
        EXPECT_FALSE(ponerImagen("bandeja", Imagen{32, 32, {1, 2, 3}}));
        EXPECT_TRUE(shellTieneIcono(ventana));

        auto otra = crearIcono("bandeja", imagenLisa(0, 0, 0), "x", {}, {});
        EXPECT_FALSE(otra.has_value());
    }
    EXPECT_FALSE(existeIcono("bandeja"));
    EXPECT_FALSE(shellTieneIcono(ventana));
    EXPECT_FALSE(ponerTooltip("bandeja", "x"));
    EXPECT_FALSE(ponerImagen("bandeja", imagenLisa(1, 1, 1)));
}

TEST(BandejaWindows, UnaImagenMalFormadaNoCreaElIcono) {
    auto r = crearIcono("bandeja", Imagen{32, 32, {}}, "x", menuDePrueba(), {});
    EXPECT_FALSE(r.has_value());
    EXPECT_FALSE(existeIcono("bandeja"));
}

TEST(BandejaWindows, ElClicIzquierdoPasaElRectanguloDelIcono) {
    IconoDePrueba icono;
    struct Caso {
        const char* nombre;
        int x, y;
    };
    // Points left of and above the primary monitor are negative: signed words.
    const Caso casos[] = {{"abajo a la derecha", 1200, 780},
                          {"monitor a la izquierda", -300, 500},
                          {"monitor arriba", 40, -20}};
    for (const Caso& c : casos) {
        icono.registro.clics.clear();
        avisar(NIN_SELECT, c.x, c.y);
        ASSERT_EQ(icono.registro.clics.size(), 1u) << c.nombre;
        const RectIcono r = icono.registro.clics[0];
        EXPECT_GT(r.ancho, 0) << c.nombre;
        EXPECT_GT(r.alto, 0) << c.nombre;

        NOTIFYICONIDENTIFIER cual{};
        cual.cbSize = sizeof cual;
        cual.hWnd = interno::ventanaBandeja();
        cual.uID = 1;
        RECT real{};
        if (SUCCEEDED(::Shell_NotifyIconGetRect(&cual, &real))) {
            // A shell that knows where the icon is: its rectangle, whatever the click's point.
            EXPECT_EQ(r.x, real.left) << c.nombre;
            EXPECT_EQ(r.y, real.top) << c.nombre;
        } else {
            // Else the icon is taken to be centred on the click.
            EXPECT_DOUBLE_EQ(r.x + r.ancho * 0.5, c.x) << c.nombre;
            EXPECT_DOUBLE_EQ(r.y + r.alto * 0.5, c.y) << c.nombre;
        }
    }
}

TEST(BandejaWindows, OtrosEventosDelIconoNoHacenNada) {
    IconoDePrueba icono;
    // The button's release is followed by a select, which is what acts.
    for (UINT evento :
         {UINT(WM_LBUTTONDOWN), UINT(WM_LBUTTONUP), UINT(WM_LBUTTONDBLCLK), UINT(WM_RBUTTONDOWN),
          UINT(WM_RBUTTONUP), UINT(WM_MOUSEMOVE), UINT(NIN_POPUPOPEN), UINT(NIN_POPUPCLOSE)})
        avisar(evento, 10, 10);
    EXPECT_TRUE(icono.registro.clics.empty());
    EXPECT_TRUE(icono.registro.elegidos.empty());
}

// Win+B and the arrows reach the icon; Space or Enter select it. Enter's select comes twice,
// and counts once; a select later on is a new one, as is a click.
TEST(BandejaWindows, ElTecladoSeleccionaUnaVezAunqueEnterRepita) {
    IconoDePrueba icono;
    avisar(NIN_SELECT, 1200, 780);  // a click
    ASSERT_EQ(icono.registro.clics.size(), 1u);
    EXPECT_FALSE(icono.registro.clics[0].desdeTeclado);
    for (UINT repetido : {UINT(NIN_KEYSELECT), UINT(NIN_SELECT)}) {
        const ULONGLONG desde = ::GetTickCount64();
        ASSERT_TRUE(
            bombearHasta([&] { return ::GetTickCount64() - desde > interno::msSelectRepetido; }));
        const std::size_t antes = icono.registro.clics.size();
        avisar(NIN_KEYSELECT, 1200, 780);
        avisar(repetido, 1200, 780);
        ASSERT_EQ(icono.registro.clics.size(), antes + 1) << repetido;
        EXPECT_TRUE(icono.registro.clics.back().desdeTeclado) << repetido;
    }
    EXPECT_TRUE(icono.registro.elegidos.empty());
}

TEST(BandejaWindows, ElTamanoDelDibujoParaCadaLado) {
    auto dibujo = [](std::vector<int> lados) {
        Dibujo d;
        for (int l : lados)
            d.tamanos.push_back(Imagen{l, l, std::vector<std::uint8_t>(std::size_t(l) * l * 4)});
        return d;
    };
    struct Caso {
        std::vector<int> lados;
        int lado, esperado;  // 0: none
    } casos[] = {
        {{16, 20, 24, 32}, 20, 20},  // exact
        {{16, 24, 32}, 20, 24},      // the smallest larger one
        {{32, 16, 24}, 20, 24},      // whatever the order
        {{16, 20}, 40, 20},          // else the largest
        {{}, 16, 0},
    };
    for (const Caso& c : casos) {
        const Dibujo d = dibujo(c.lados);
        const Imagen* r = d.paraLado(c.lado);
        EXPECT_EQ(r ? r->ancho : 0, c.esperado) << c.lado;
    }
    // Wine's screen is at 96 DPI: the small icon is 16 pixels.
    EXPECT_EQ(interno::ladoIconoBandeja(), ::GetSystemMetrics(SM_CXSMICON));
}

TEST(BandejaWindows, VuelveAlShellCuandoLaBarraRenace) {
    IconoDePrueba icono;
    HWND ventana = interno::ventanaBandeja();
    // What a restart of the taskbar does: it forgets every icon, then says it is back.
    NOTIFYICONDATAW d{};
    d.cbSize = sizeof d;
    d.hWnd = ventana;
    d.uID = 1;
    ASSERT_TRUE(::Shell_NotifyIconW(NIM_DELETE, &d));
    ASSERT_FALSE(shellTieneIcono(ventana));
    ::SendMessageW(ventana, ::RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_TRUE(shellTieneIcono(ventana));
}

TEST(BandejaWindows, ElMenuSeArmaConLasEntradas) {
    std::vector<EntradaMenu> entradas = menuDePrueba();
    entradas[3].texto = "Abrir Lumbaro & más";
    HMENU menu = interno::construirMenu(entradas);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(::GetMenuItemCount(menu), 7);
    for (int i = 0; i < 7; ++i) {
        const EntradaMenu& e = entradas[i];
        UINT estado = ::GetMenuState(menu, i, MF_BYPOSITION);
        EXPECT_EQ((estado & MF_SEPARATOR) != 0, e.separador) << i;
        if (e.separador) continue;
        EXPECT_EQ((estado & MF_GRAYED) != 0, !e.habilitada) << i;
        EXPECT_EQ(::GetMenuItemID(menu, i), UINT(i + 1)) << i;
        wchar_t texto[128] = {};
        ::GetMenuStringW(menu, i, texto, 128, MF_BYPOSITION);
        EXPECT_EQ(interno::aUtf8(texto), i == 3 ? "Abrir Lumbaro && más" : e.texto) << i;
    }
    ::DestroyMenu(menu);
}

TEST(BandejaWindows, ElComandoDelMenuDaElIdDeLaEntrada) {
    const auto entradas = menuDePrueba();
    struct Caso {
        UINT comando;
        std::optional<std::string> id;
    };
    const Caso casos[] = {
        {0, std::nullopt},  // the menu was closed without a choice
        {1, std::nullopt},  // the status line is disabled
        {2, std::nullopt},  // separator
        {3, "pausar"},
        {4, "abrir"},
        {5, "ajustes"},
        {7, "salir"},
        {8, std::nullopt},  // out of range
        {0xFFFFFFFF, std::nullopt},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(interno::idElegido(entradas, c.comando), c.id) << c.comando;
}

// Opens the real popup menu through the icon's context-menu event and picks an entry with the
// keyboard, as a user would.
TEST(BandejaWindows, ElMenuContextualEligeUnaEntrada) {
    IconoDePrueba icono;
    std::atomic<bool> visto{false};
    std::atomic<int> entradasVistas{-1};
    std::thread usuario([&] {
        HWND menu = nullptr;
        for (int i = 0; i < 500 && !menu; ++i) {
            HWND w = ::FindWindowW(L"#32768", nullptr);
            if (w && ::IsWindowVisible(w))
                menu = w;
            else
                ::Sleep(10);
        }
        if (!menu) return;
        visto = true;
        HMENU h = reinterpret_cast<HMENU>(::SendMessageW(menu, MN_GETHMENU, 0, 0));
        entradasVistas = h ? ::GetMenuItemCount(h) : -2;
        // Down to "abrir", the third line that can be selected, then Enter.
        for (int i = 0; i < 3; ++i) {
            ::PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
            ::Sleep(30);
        }
        ::PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
    });
    avisar(WM_CONTEXTMENU, 1200, 780);  // returns when the menu has closed
    usuario.join();
    ASSERT_TRUE(visto.load());
    EXPECT_EQ(entradasVistas.load(), 7);
    EXPECT_EQ(icono.registro.elegidos, std::vector<std::string>{"abrir"});
}

}  // namespace

namespace {

// The icon handed to the shell holds the picture's pixels: same size, rows top to bottom,
// colour channels and alpha in place.
TEST(BandejaWindows, ElIconoLlevaLosPixelesDeLaImagen) {
    Imagen img{4, 3, {}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            img.rgba.insert(img.rgba.end(),
                            {std::uint8_t(10 * x), std::uint8_t(100 + y), std::uint8_t(200 + x + y),
                             std::uint8_t(x == 0 ? 71 : 255)});
    HICON icono = interno::crearHicon(img);
    ASSERT_NE(icono, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(::GetIconInfo(icono, &info));
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = 4;
    bi.bmiHeader.biHeight = -3;  // ask for the rows top to bottom
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint8_t> bgra(4 * 3 * 4);
    HDC dc = ::GetDC(nullptr);
    int filas = ::GetDIBits(dc, info.hbmColor, 0, 3, bgra.data(), &bi, DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, dc);
    ::DeleteObject(info.hbmColor);
    ::DeleteObject(info.hbmMask);
    ::DestroyIcon(icono);
    ASSERT_EQ(filas, 3);
    EXPECT_EQ(bgra, interno::bgraDeRgba(img));
}

// The mask beside the colour bitmap is all clear: a set bit would let the screen show through.
TEST(BandejaWindows, LaMascaraDelIconoEstaVacia) {
    HICON icono = interno::crearHicon(imagenLisa(255, 95, 162));
    ASSERT_NE(icono, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(::GetIconInfo(icono, &info));
    BITMAP bm{};
    ASSERT_TRUE(::GetObjectW(info.hbmMask, sizeof bm, &bm));
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(bm.bmWidthBytes) * bm.bmHeight, 0xAA);
    EXPECT_EQ(::GetBitmapBits(info.hbmMask, static_cast<LONG>(bits.size()), bits.data()),
              static_cast<LONG>(bits.size()));
    ::DeleteObject(info.hbmColor);
    ::DeleteObject(info.hbmMask);
    ::DestroyIcon(icono);
    EXPECT_EQ(bits, std::vector<std::uint8_t>(bits.size(), 0));
}

// A stand-in between the layer and the shell: it writes down every call and can refuse the
// adds and changes, or pretend an add timed out after the shell had taken the icon.
enum class Shell { acepta, rechaza, venceTrasAnadir };
std::mutex mutexLlamadas;
std::vector<std::pair<DWORD, NOTIFYICONDATAW>> llamadas;  // guarded by mutexLlamadas
std::atomic<Shell> shell{Shell::acepta};

BOOL WINAPI notificarDePrueba(DWORD mensaje, NOTIFYICONDATAW* d) {
    {
        std::lock_guard b(mutexLlamadas);
        llamadas.emplace_back(mensaje, *d);
    }
    const Shell s = shell;
    if (s == Shell::rechaza && mensaje != NIM_DELETE) return FALSE;
    BOOL r = ::Shell_NotifyIconW(mensaje, d);
    return s == Shell::venceTrasAnadir && mensaje == NIM_ADD ? FALSE : r;
}

std::vector<DWORD> mensajes() {
    std::lock_guard b(mutexLlamadas);
    std::vector<DWORD> r;
    for (const auto& [m, d] : llamadas) r.push_back(m);
    return r;
}

struct ShellDePrueba : ::testing::Test {
    std::mutex mutexAvisos;
    std::vector<std::string> avisos;  // guarded by mutexAvisos
    void SetUp() override {
        {
            std::lock_guard b(mutexLlamadas);
            llamadas.clear();
        }
        interno::usarNotificador(notificarDePrueba);
        alAvisoShell([this](std::string linea) {
            std::lock_guard b(mutexAvisos);
            avisos.push_back(std::move(linea));
        });
    }
    void TearDown() override {
        shell = Shell::acepta;
        interno::usarNotificador(nullptr);
        alAvisoShell(nullptr);
    }
    std::size_t cuantosAvisos() {
        std::lock_guard b(mutexAvisos);
        return avisos.size();
    }
};

// At logon Explorer may not be there yet: the program keeps its icon and puts it in the
// notification area once the shell takes it, on the timer or on the taskbar's announcement.
TEST_F(ShellDePrueba, SinAreaDeNotificacionElIconoLlegaDespues) {
    for (bool porAnuncio : {false, true}) {
        SCOPED_TRACE(porAnuncio ? "anuncio de la barra" : "reloj");
        {
            std::lock_guard b(mutexAvisos);
            avisos.clear();
        }
        shell = Shell::rechaza;
        IconoDePrueba icono;
        HWND ventana = interno::ventanaBandeja();
        ASSERT_TRUE(existeIcono("bandeja"));
        EXPECT_FALSE(shellTieneIcono(ventana));
        EXPECT_FALSE(ponerTooltip("bandeja", "Lumbaro: trabajando"));
        // Still refused: tried again, and still said only once.
        ::SendMessageW(ventana, ::RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
        EXPECT_FALSE(shellTieneIcono(ventana));
        const auto m = mensajes();
        EXPECT_GE(std::count(m.begin(), m.end(), DWORD(NIM_ADD)), 2);
        EXPECT_EQ(cuantosAvisos(), 1u);

        shell = Shell::acepta;
        if (porAnuncio) ::SendMessageW(ventana, ::RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
        EXPECT_TRUE(bombearHasta([&] { return shellTieneIcono(ventana); }));
        EXPECT_EQ(cuantosAvisos(), 1u);
        // The tooltip set meanwhile is the one the shell got.
        std::lock_guard b(mutexLlamadas);
        auto anadido = std::find_if(llamadas.rbegin(), llamadas.rend(),
                                    [](const auto& l) { return l.first == NIM_SETVERSION; });
        ASSERT_NE(anadido, llamadas.rend());
        EXPECT_EQ(std::wstring(anadido->second.szTip), L"Lumbaro: trabajando");
    }
}

// An add that timed out may have added the icon all the same: a change tells, and nothing is
// retried or logged.
TEST_F(ShellDePrueba, UnAnadirVencidoSeSigueConUnCambio) {
    shell = Shell::venceTrasAnadir;
    IconoDePrueba icono;
    EXPECT_TRUE(shellTieneIcono(interno::ventanaBandeja()));
    const auto m = mensajes();
    ASSERT_GE(m.size(), 3u);
    EXPECT_EQ(std::vector<DWORD>(m.begin(), m.begin() + 3),
              (std::vector<DWORD>{NIM_ADD, NIM_MODIFY, NIM_SETVERSION}));
    EXPECT_EQ(cuantosAvisos(), 0u);
}

// Every change keeps the tooltip shown: a change without it would lose it.
TEST_F(ShellDePrueba, CadaCambioConservaElTooltip) {
    IconoDePrueba icono;
    ASSERT_TRUE(ponerTooltip("bandeja", "Lumbaro: en pausa"));
    ASSERT_TRUE(ponerImagen("bandeja", imagenLisa(128, 128, 128)));
    std::lock_guard b(mutexLlamadas);
    int cambios = 0;
    for (const auto& [m, d] : llamadas) {
        if (m != NIM_MODIFY) continue;
        ++cambios;
        EXPECT_EQ(d.uFlags & (NIF_TIP | NIF_SHOWTIP), UINT(NIF_TIP | NIF_SHOWTIP)) << d.uFlags;
        EXPECT_EQ(std::wstring(d.szTip), L"Lumbaro: en pausa");
    }
    EXPECT_EQ(cambios, 2);
}

// Opens the menu through the icon and presses a key in it, as a user would; returns once the
// menu has closed, with whether a menu was there to take the key.
[[nodiscard]] bool teclaEnElMenu(UINT tecla, int bajar) {
    std::atomic<bool> visto{false};
    std::thread usuario([&] {
        HWND menu = nullptr;
        for (int i = 0; i < 500 && !menu; ++i) {
            HWND w = ::FindWindowW(L"#32768", nullptr);
            if (w && ::IsWindowVisible(w))
                menu = w;
            else
                ::Sleep(10);
        }
        if (!menu) return;
        visto = true;
        for (int i = 0; i < bajar; ++i) ::PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
        ::PostMessageW(menu, WM_KEYDOWN, tecla, 0);
    });
    avisar(WM_CONTEXTMENU, 1200, 780);
    usuario.join();
    return visto;
}

// A menu closed with Esc hands the keyboard back to the notification area; a choice does not.
TEST_F(ShellDePrueba, EscEnElMenuDevuelveElFocoALaBandeja) {
    IconoDePrueba icono;
    auto focos = [] {
        const auto m = mensajes();
        return std::count(m.begin(), m.end(), DWORD(NIM_SETFOCUS));
    };
    ASSERT_TRUE(teclaEnElMenu(VK_ESCAPE, 0)) << "no se abrió el menú";
    EXPECT_EQ(focos(), 1);
    EXPECT_TRUE(icono.registro.elegidos.empty());
    {
        std::lock_guard b(mutexLlamadas);
        auto foco = std::find_if(llamadas.begin(), llamadas.end(),
                                 [](const auto& l) { return l.first == NIM_SETFOCUS; });
        ASSERT_NE(foco, llamadas.end());
        EXPECT_EQ(foco->second.hWnd, interno::ventanaBandeja());
        EXPECT_EQ(foco->second.uID, 1u);
    }
    ASSERT_TRUE(teclaEnElMenu(VK_RETURN, 3)) << "no se abrió el menú";
    EXPECT_EQ(icono.registro.elegidos, std::vector<std::string>{"abrir"});
    EXPECT_EQ(focos(), 1);
}

// The picture handed to the shell is the drawing's size for the notification area's icon
// size, also when the taskbar comes back and when the DPI changes.
TEST_F(ShellDePrueba, ElIconoEsDelTamanoDeLaBandeja) {
    auto lisa = [](int lado, std::uint8_t r) {
        Imagen i{lado, lado, {}};
        for (int k = 0; k < lado * lado; ++k) i.rgba.insert(i.rgba.end(), {r, 0, 0, 255});
        return i;
    };
    const int lado = interno::ladoIconoBandeja();
    // Wine's DPI is fixed at its start; the change's message says the new one.
    const int grande = interno::ladoIconoBandeja(144);
    ASSERT_GT(grande, lado);
    Dibujo d(std::vector<Imagen>{lisa(lado - 4, 10), lisa(lado, 200), lisa(grande, 30)});
    auto r = crearIcono("bandeja", d, "Lumbaro", menuDePrueba(), {});
    ASSERT_TRUE(r.has_value()) << r.error();
    auto anchoDelUltimo = [] {
        HICON h = nullptr;
        {
            std::lock_guard b(mutexLlamadas);
            for (const auto& [m, datos] : llamadas)
                if ((m == NIM_ADD || m == NIM_MODIFY) && (datos.uFlags & NIF_ICON)) h = datos.hIcon;
        }
        ICONINFO info{};
        if (!h || !::GetIconInfo(h, &info)) return -1;
        BITMAP bm{};
        ::GetObjectW(info.hbmColor, sizeof bm, &bm);
        ::DeleteObject(info.hbmColor);
        ::DeleteObject(info.hbmMask);
        return int(bm.bmWidth);
    };
    EXPECT_EQ(anchoDelUltimo(), lado);
    ASSERT_TRUE(
        ponerImagen("bandeja", Dibujo(std::vector<Imagen>{lisa(grande, 30), lisa(lado, 90)})));
    EXPECT_EQ(anchoDelUltimo(), lado);
    ::SendMessageW(interno::ventanaBandeja(), ::RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_EQ(anchoDelUltimo(), lado);
    auto cambiarDpi = [](WORD dpi) {
        RECT sugerido{0, 0, 0, 0};
        ::SendMessageW(interno::ventanaBandeja(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                       reinterpret_cast<LPARAM>(&sugerido));
    };
    cambiarDpi(144);
    EXPECT_EQ(anchoDelUltimo(), grande);
    cambiarDpi(WORD(::GetDpiForSystem()));
    EXPECT_EQ(anchoDelUltimo(), lado);
    quitarIcono("bandeja");
}

// The loop's end is the process's end: the icon leaves the notification area first.
TEST(BandejaWindows, ElFinDelBucleQuitaElIcono) {
    IconoDePrueba icono;
    HWND ventana = interno::ventanaBandeja();
    ASSERT_TRUE(shellTieneIcono(ventana));
    pedirSalida(3);
    EXPECT_EQ(ejecutarShell(), 3);
    EXPECT_FALSE(existeIcono("bandeja"));
    EXPECT_FALSE(shellTieneIcono(ventana));
}

}  // namespace
