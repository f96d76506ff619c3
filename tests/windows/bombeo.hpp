#pragma once
// The test thread is the layer's main thread: while it waits, it runs its own messages.
#include <windows.h>

#include <chrono>
#include <thread>

namespace lumbaro::pruebas {

// Runs this thread's messages until the predicate holds or the time is up; returns its answer.
template <class Predicado>
bool bombearHasta(Predicado pred, std::chrono::milliseconds plazo = std::chrono::seconds(10)) {
    auto fin = std::chrono::steady_clock::now() + plazo;
    for (;;) {
        MSG m;
        while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&m);
            ::DispatchMessageW(&m);
        }
        if (pred()) return true;
        if (std::chrono::steady_clock::now() > fin) return pred();
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

}  // namespace lumbaro::pruebas
