// The per-user folders of this desktop.
#include "plataforma/sistema.hpp"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace lumbaro;

// Checks which data folder is chosen: an absolute XDG value wins, a relative or null one gives way
// to .local/share under the home folder, and with both null the fallback argument is returned
// unchanged.
TEST(DirDatosUsuario, EligeSegunElEntorno) {
    struct Caso {
        const char* xdg;
        const char* home;
        const char* esperado;
    } casos[] = {
        {"/datos/xdg", "/home/ana", "/datos/xdg"},
        {"relativo/xdg", "/home/ana", "/home/ana/.local/share"},
        {nullptr, "/home/ana", "/home/ana/.local/share"},
        {"", "", "/tmp"},
        {nullptr, nullptr, "/tmp"},
    };
    for (auto& c : casos)
        EXPECT_EQ(plataforma::elegirDirDatosUsuario(c.xdg, c.home, "/tmp"), fs::path(c.esperado))
            << c.esperado;
}
