// Start at logon in Wine's registry (the test prefix's own HKCU).
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <string>

#include "plataforma/autoinicio.hpp"
#include "plataforma/sistema.hpp"

namespace lumbaro::plataforma {
namespace {

constexpr const wchar_t* claveRun = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* claveAprobados =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

std::optional<std::wstring> valorRun() {
    wchar_t bufer[2048];
    DWORD largo = sizeof bufer;
    if (::RegGetValueW(HKEY_CURRENT_USER, claveRun, L"Lumbaro", RRF_RT_REG_SZ, nullptr, bufer,
                       &largo) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(bufer);
}

std::optional<std::array<BYTE, 12>> valorAprobado() {
    std::array<BYTE, 12> v{};
    DWORD largo = static_cast<DWORD>(v.size());
    if (::RegGetValueW(HKEY_CURRENT_USER, claveAprobados, L"Lumbaro", RRF_RT_REG_BINARY, nullptr,
                       v.data(), &largo) != ERROR_SUCCESS)
        return std::nullopt;
    return v;
}

struct Autoinicio : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(ponerAutoinicio(false)); }
    void TearDown() override { (void)ponerAutoinicio(false); }
};

TEST_F(Autoinicio, EncenderEscribeElProgramaEntreComillasConOcultaYLoAprueba) {
    EXPECT_EQ(autoinicioActivo(), false);
    ASSERT_TRUE(ponerAutoinicio(true));
    auto programa = rutaEjecutable();
    ASSERT_TRUE(programa);
    EXPECT_EQ(valorRun(), L"\"" + programa->wstring() + L"\" --oculta");
    auto aprobado = valorAprobado();
    ASSERT_TRUE(aprobado);
    EXPECT_EQ((*aprobado)[0], 2);
    EXPECT_EQ(autoinicioActivo(), true);
}

TEST_F(Autoinicio, ApagarBorraAmbosValoresYApagarDosVecesNoFalla) {
    ASSERT_TRUE(ponerAutoinicio(true));
    ASSERT_TRUE(ponerAutoinicio(false));
    EXPECT_FALSE(valorRun());
    EXPECT_FALSE(valorAprobado());
    EXPECT_EQ(autoinicioActivo(), false);
    EXPECT_TRUE(ponerAutoinicio(false));
}

TEST_F(Autoinicio, ElInterruptorDelUsuarioCuentaYEncenderLoVuelveAAprobar) {
    ASSERT_TRUE(ponerAutoinicio(true));
    // The task manager switches an entry off with an odd first byte.
    std::array<BYTE, 12> apagado{3};
    ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, claveAprobados, L"Lumbaro", REG_BINARY,
                                apagado.data(), 12),
              ERROR_SUCCESS);
    EXPECT_EQ(autoinicioActivo(), false);
    ASSERT_TRUE(ponerAutoinicio(true));
    EXPECT_EQ(autoinicioActivo(), true);
}

TEST_F(Autoinicio, UnaEntradaSinMarcaDeAprobacionEstaActiva) {
    const std::wstring comando = L"\"C:\\x\\Lumbaro.exe\" --oculta";
    ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, claveRun, L"Lumbaro", REG_SZ, comando.c_str(),
                                static_cast<DWORD>((comando.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    EXPECT_EQ(autoinicioActivo(), true);
}

}  // namespace
}  // namespace lumbaro::plataforma
