// The floor of the Windows click benchmark (bench/rapidez_windows.py): a bare Win32 popup of the
// small view's size in the page's background colour, hidden, shown and brought to the
// foreground when its window receives the tray's click message, as the program's tray window
// does.
#include <windows.h>

namespace {

constexpr UINT mensajeBandeja = WM_APP + 2;  // the program's tray callback message
constexpr UINT ninSelect = WM_USER;          // NIN_SELECT

HWND ventana = nullptr;

LRESULT CALLBACK procesar(HWND v, UINT mensaje, WPARAM w, LPARAM l) {
    if (mensaje == mensajeBandeja && LOWORD(l) == ninSelect) {
        ::ShowWindow(ventana, SW_SHOW);
        ::UpdateWindow(ventana);
        ::SetForegroundWindow(ventana);
        return 0;
    }
    return ::DefWindowProcW(v, mensaje, w, l);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instancia, HINSTANCE, PWSTR, int) {
    WNDCLASSEXW clase{};
    clase.cbSize = sizeof clase;
    clase.lpfnWndProc = procesar;
    clase.hInstance = instancia;
    clase.hbrBackground = ::CreateSolidBrush(RGB(0x14, 0x14, 0x14));
    clase.lpszClassName = L"LumbaroBaseVentana";
    ::RegisterClassExW(&clase);
    ventana = ::CreateWindowExW(WS_EX_APPWINDOW, clase.lpszClassName, L"base", WS_POPUP, 0, 0, 384,
                                400, nullptr, nullptr, instancia, nullptr);
    // Where the click arrives, as the program's tray window is found.
    WNDCLASSEXW bandeja = clase;
    bandeja.hbrBackground = nullptr;
    bandeja.lpszClassName = L"LumbaroBandeja";
    ::RegisterClassExW(&bandeja);
    ::CreateWindowExW(0, bandeja.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                      instancia, nullptr);
    MSG m;
    while (::GetMessageW(&m, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&m);
        ::DispatchMessageW(&m);
    }
    return 0;
}
