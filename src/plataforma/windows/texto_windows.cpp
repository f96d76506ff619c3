#include "plataforma/windows/texto_windows.hpp"

#include <windows.h>

#include <climits>
#include <string_view>
#include <utility>

namespace lumbaro::plataforma {

std::wstring ancho(std::string_view utf8) {
    if (utf8.empty() || utf8.size() > INT_MAX) return {};
    int n =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring r(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), r.data(), n);
    return r;
}

std::string utf8(std::wstring_view texto) {
    if (texto.empty() || texto.size() > INT_MAX) return {};
    int n = ::WideCharToMultiByte(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), nullptr,
                                  0, nullptr, nullptr);
    std::string r(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), r.data(), n,
                          nullptr, nullptr);
    return r;
}

std::string mensajeError(unsigned long codigo) {
    DWORD banderas =
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    // WinHTTP's own codes (12000 to 12999) have their texts in winhttp.dll, when it is loaded.
    HMODULE modulo = nullptr;
    if (codigo >= 12000 && codigo < 13000) {
        modulo = ::GetModuleHandleW(L"winhttp.dll");
        if (modulo) banderas |= FORMAT_MESSAGE_FROM_HMODULE;
    }
    wchar_t* bufer = nullptr;
    DWORD n = ::FormatMessageW(banderas, modulo, codigo, 0, reinterpret_cast<wchar_t*>(&bufer), 0,
                               nullptr);
    std::wstring texto = n && bufer ? std::wstring(bufer, n) : std::wstring();
    if (bufer) ::LocalFree(bufer);
    while (!texto.empty() &&
           (texto.back() == L'\n' || texto.back() == L'\r' || texto.back() == L' '))
        texto.pop_back();
    if (texto.empty()) return "error " + std::to_string(codigo);
    return utf8(texto);
}

namespace {

// The standard library's system category gives the text in the ANSI code page, which garbles
// the log and the page.
struct CategoriaWindows final : std::error_category {
    const char* name() const noexcept override { return "windows"; }
    std::string message(int codigo) const override {
        return mensajeError(static_cast<unsigned long>(codigo));
    }
    std::error_condition default_error_condition(int codigo) const noexcept override {
        return std::system_category().default_error_condition(codigo);
    }
};

}  // namespace

std::error_code errorWindows(unsigned long codigo) {
    static const CategoriaWindows categoria;
    return {static_cast<int>(codigo), categoria};
}

namespace {

// Upper-case forms longer than one character (Unicode's unconditional special casing), which
// the system's case map leaves as they are.
constexpr std::pair<char32_t, std::u32string_view> mayusculasLargas[] = {
    {U'\u00DF', U"SS"},
    {U'\u0149', U"\u02BCN"},
    {U'\u01F0', U"J\u030C"},
    {U'\u0390', U"\u0399\u0308\u0301"},
    {U'\u03B0', U"\u03A5\u0308\u0301"},
    {U'\u0587', U"\u0535\u0552"},
    {U'\u1E96', U"H\u0331"},
    {U'\u1E97', U"T\u0308"},
    {U'\u1E98', U"W\u030A"},
    {U'\u1E99', U"Y\u030A"},
    {U'\u1E9A', U"A\u02BE"},
    {U'\uFB00', U"FF"},
    {U'\uFB01', U"FI"},
    {U'\uFB02', U"FL"},
    {U'\uFB03', U"FFI"},
    {U'\uFB04', U"FFL"},
    {U'\uFB05', U"ST"},
    {U'\uFB06', U"ST"},
    {U'\uFB13', U"\u0544\u0546"},
    {U'\uFB14', U"\u0544\u0535"},
    {U'\uFB15', U"\u0544\u053B"},
    {U'\uFB16', U"\u054E\u0546"},
    {U'\uFB17', U"\u0544\u053D"},
};

std::wstring deU32(std::u32string_view texto) {
    std::wstring r;
    for (char32_t c : texto) {
        if (c >= 0x10000) {
            r += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
            r += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            r += static_cast<wchar_t>(c);
        }
    }
    return r;
}

}  // namespace

std::string mayusculas(std::string_view texto) {
    const std::wstring ancha = ancho(texto);
    std::wstring r;
    std::wstring tramo;  // characters the system maps one to one
    auto volcar = [&] {
        if (tramo.empty()) return;
        int n = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE | LCMAP_LINGUISTIC_CASING,
                                tramo.data(), static_cast<int>(tramo.size()), nullptr, 0, nullptr,
                                nullptr, 0);
        std::wstring mapeado(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
        if (n > 0 &&
            ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE | LCMAP_LINGUISTIC_CASING,
                            tramo.data(), static_cast<int>(tramo.size()), mapeado.data(), n,
                            nullptr, nullptr, 0) == n)
            r += mapeado;
        else
            r += tramo;
        tramo.clear();
    };
    for (wchar_t c : ancha) {
        const std::u32string_view* largo = nullptr;
        for (const auto& [de, a] : mayusculasLargas)
            if (static_cast<char32_t>(c) == de) largo = &a;
        if (largo) {
            volcar();
            r += deU32(*largo);
        } else {
            tramo += c;
        }
    }
    volcar();
    return utf8(r);
}

}  // namespace lumbaro::plataforma
