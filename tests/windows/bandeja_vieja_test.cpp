#include <gtest/gtest.h>
#include <windows.h>

#include "plataforma/bandeja_vieja.hpp"

namespace lumbaro::plataforma {
namespace {

TEST(BandejaViejaWindows, SinBandejaViejaNadaResponde) {
    EXPECT_FALSE(avisarBandejaVieja());
    EXPECT_FALSE(bandejaViejaCorre());
}

TEST(BandejaViejaWindows, ElAvisoSenalaSuEventoYSuMutexDiceQueCorre) {
    // The older tray's own objects, as it creates them.
    HANDLE evento = ::CreateEventW(nullptr, TRUE, FALSE, L"Local\\Lumbaro.Salir");
    HANDLE mutex = ::CreateMutexW(nullptr, TRUE, L"Local\\Lumbaro.Bandeja");
    ASSERT_TRUE(evento && mutex);

    EXPECT_EQ(::WaitForSingleObject(evento, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(avisarBandejaVieja());
    EXPECT_EQ(::WaitForSingleObject(evento, 0), static_cast<DWORD>(WAIT_OBJECT_0));

    EXPECT_TRUE(bandejaViejaCorre());
    ::ReleaseMutex(mutex);
    ::CloseHandle(mutex);
    EXPECT_FALSE(bandejaViejaCorre()) << "the mutex went with the older tray";
    ::CloseHandle(evento);
    EXPECT_FALSE(avisarBandejaVieja());
}

}  // namespace
}  // namespace lumbaro::plataforma
