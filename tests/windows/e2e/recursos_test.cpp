// The program file's resources, read back from lumbaro.exe: version information, the
// application icon's sizes and the manifest.
#include <gtest/gtest.h>
#include <windows.h>

#include <regex>
#include <set>
#include <string>

#include "windows/comun_windows.hpp"

namespace lumbaro::pruebas {
namespace {

// Looks the name up in the string table keyed by language 0409 and code page 04B0. A missing value
// comes back as "(falta)", so the caller's comparison fails with a readable text instead of
// reading a null pointer.
std::wstring valorVersion(const std::vector<BYTE>& info, const wchar_t* nombre) {
    wchar_t* valor = nullptr;
    UINT largo = 0;
    std::wstring ruta = std::wstring(L"\\StringFileInfo\\040904B0\\") + nombre;
    if (!::VerQueryValueW(info.data(), ruta.c_str(), reinterpret_cast<void**>(&valor), &largo))
        return L"(falta)";
    // For strings the length counts characters including the final null, so "0.6.0" reports 6 and
    // 5 are copied; the check for zero keeps the subtraction from wrapping around.
    return std::wstring(valor, largo ? largo - 1 : 0);
}

TEST(Recursos, VersionIconoYManifiesto) {
    const fs::path programa = LUMBARO_PROGRAMA;
    DWORD tam = ::GetFileVersionInfoSizeW(programa.c_str(), nullptr);
    ASSERT_GT(tam, 0u);
    std::vector<BYTE> info(tam);
    ASSERT_TRUE(::GetFileVersionInfoW(programa.c_str(), 0, tam, info.data()));
    for (const wchar_t* nombre : {L"ProductName", L"FileDescription", L"CompanyName"})
        EXPECT_EQ(valorVersion(info, nombre), L"Lumbaro") << nombre;
    EXPECT_EQ(valorVersion(info, L"ProductVersion"), L"0.6.0");
    EXPECT_EQ(valorVersion(info, L"FileVersion"), L"0.6.0");
    // This pointer leads into the info buffer, which has to outlive it. Each 32-bit half packs two
    // numbers, the high word first: 0x00000006 is 0 and 6.
    VS_FIXEDFILEINFO* fijo = nullptr;
    UINT largo = 0;
    ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fijo), &largo));
    EXPECT_EQ(fijo->dwFileVersionMS, 0x00000006u);  // 0.6
    EXPECT_EQ(fijo->dwFileVersionLS, 0x00000000u);  // .0.0
    EXPECT_EQ(fijo->dwProductVersionMS, 0x00000006u);

    // Mapped as data only: none of the program's code runs, and the resource functions still work
    // on the handle.
    HMODULE m = ::LoadLibraryExW(programa.c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_TRUE(m);
    // The icon group 32512 and the sizes of its images, each stored as PNG.
    HRSRC grupo = ::FindResourceW(m, MAKEINTRESOURCEW(32512), RT_GROUP_ICON);
    ASSERT_TRUE(grupo);
    const BYTE* g = static_cast<const BYTE*>(::LockResource(::LoadResource(m, grupo)));
    // The group starts with a 6-byte header whose third word is the image count; packed 14-byte
    // entries follow, so entry 2 starts at byte 34.
    const WORD cuantos = *reinterpret_cast<const WORD*>(g + 4);
    std::set<int> lados;
    for (WORD i = 0; i < cuantos; ++i) {
        const BYTE* e = g + 6 + 14 * i;  // width, height, colours, reserved, planes, bpp, size, id
        // The width is a single byte, which cannot hold 256, so the format stores that size as 0.
        lados.insert(e[0] == 0 ? 256 : e[0]);
        EXPECT_EQ(*reinterpret_cast<const WORD*>(e + 6), 32) << "bits per pixel";
        // The entry holds no pixels, only the id of the separate RT_ICON resource that does.
        WORD id = *reinterpret_cast<const WORD*>(e + 12);
        HRSRC img = ::FindResourceW(m, MAKEINTRESOURCEW(id), RT_ICON);
        ASSERT_TRUE(img);
        const char* bytes = static_cast<const char*>(::LockResource(::LoadResource(m, img)));
        EXPECT_EQ(std::string(bytes, 4), "\x89PNG");
    }
    // Comparing whole sets fails on a missing size and on an unexpected one alike.
    EXPECT_EQ(lados, (std::set<int>{16, 24, 32, 48, 64, 256}));

    HRSRC manifiesto = ::FindResourceW(m, MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_TRUE(manifiesto);
    // Resource data carries no terminating null, so the length must come from SizeofResource.
    std::string texto(static_cast<const char*>(::LockResource(::LoadResource(m, manifiesto))),
                      ::SizeofResource(m, manifiesto));
    EXPECT_NE(texto.find("Microsoft.Windows.Common-Controls"), std::string::npos);
    EXPECT_NE(texto.find("version=\"6.0.0.0\""), std::string::npos);
    // Scaled per monitor from the process's first instruction, and paths past MAX_PATH.
    struct Ajuste {
        const char* elemento;
        const char* valor;
    };
    for (const Ajuste& a : {Ajuste{"dpiAwareness", "PerMonitorV2, PerMonitor"},
                            Ajuste{"dpiAware", "true/pm"}, Ajuste{"longPathAware", "true"}}) {
        // The value goes into the pattern unescaped, which works while it has no regex
        // metacharacters, as with "true/pm". Either year of the settings namespace matches, 2005
        // or 2016.
        const std::regex patron(
            "<" + std::string(a.elemento) +
            R"( xmlns="http://schemas\.microsoft\.com/SMI/20(05|16)/WindowsSettings">)" + a.valor +
            "</" + a.elemento + ">");
        EXPECT_TRUE(std::regex_search(texto, patron)) << a.elemento;
    }
    ::FreeLibrary(m);
}

}  // namespace
}  // namespace lumbaro::pruebas
