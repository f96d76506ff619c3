// Plays the tray's click for bench/rapidez_windows.py: posts the select notification to the
// tray window (class "LumbaroBandeja") of the process with that id, saying "clic" on its
// standard output right before, so the bench takes the time.
//
//   bench_clic.exe <windows pid, or 0 for the first tray window found>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const DWORD pid = static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10));
    HWND bandeja = nullptr;
    for (HWND w = nullptr; (w = ::FindWindowExW(HWND_MESSAGE, w, L"LumbaroBandeja", nullptr));) {
        DWORD dueno = 0;
        ::GetWindowThreadProcessId(w, &dueno);
        if (pid == 0 || dueno == pid) bandeja = w;
    }
    for (HWND w = nullptr;
         !bandeja && (w = ::FindWindowExW(nullptr, w, L"LumbaroBandeja", nullptr));) {
        DWORD dueno = 0;
        ::GetWindowThreadProcessId(w, &dueno);
        if (pid == 0 || dueno == pid) bandeja = w;
    }
    if (!bandeja) return 1;
    // The shell lets the process it notifies take the foreground, as after a real click.
    ::AllowSetForegroundWindow(pid == 0 ? ASFW_ANY : pid);
    std::puts("clic");
    std::fflush(stdout);
    ::PostMessageW(bandeja, WM_APP + 2, MAKEWPARAM(900, 700), MAKELPARAM(WM_USER, 1));
    return 0;
}
