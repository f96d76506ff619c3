// Reading files that may have been replaced by something else: links, FIFOs, devices, hard
// links, huge files, folders swapped for links while being read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

#include "comun/sandbox.hpp"
#include "plataforma/archivos.hpp"
#include "plataforma/sistema.hpp"

using namespace lumbaro;
using namespace lumbaro::pruebas;
using namespace std::chrono_literals;

namespace {

// Runs the read on another thread so that a read that blocks fails the test instead of hanging
// it; a FIFO left waiting is released by opening its other end.
template <class Lectura>
auto sinBloquear(Lectura leer, const fs::path& fifo = {}) {
    auto futuro = std::async(std::launch::async, leer);
    if (futuro.wait_for(5s) == std::future_status::ready) return futuro.get();
    ADD_FAILURE() << "la lectura se quedó esperando";
    if (!fifo.empty()) ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
    return futuro.get();
}

void crearGrande(const fs::path& ruta, off_t tamano) {
    int fd = ::open(ruta.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, tamano), 0);  // sparse: no disk is spent
    ::close(fd);
}

}  // namespace

TEST(Archivos, LeerArchivoRegularSoloLeeArchivosComunesDentroDelLimite) {
    Sandbox s;
    escribirArchivo(s / "bien.json", "{\"a\":1}");
    escribirArchivo(s / "justo", std::string(100, 'x'));
    escribirArchivo(s / "pasado", std::string(101, 'x'));
    fs::create_symlink(s / "bien.json", s / "enlace.json");
    fs::create_symlink("/dev/zero", s / "cero.json");
    fs::create_directories(s / "carpeta.json");
    ASSERT_EQ(::mkfifo((s / "fifo.json").c_str(), 0600), 0);
    crearGrande(s / "grande", 1 << 30);

    struct Caso {
        fs::path ruta;
        std::optional<std::string> esperado;
    } casos[] = {
        {s / "bien.json", "{\"a\":1}"},    {s / "justo", std::string(100, 'x')},
        {s / "pasado", std::nullopt},      {s / "falta.json", std::nullopt},
        {s / "enlace.json", std::nullopt}, {s / "cero.json", std::nullopt},
        {"/dev/zero", std::nullopt},       {s / "carpeta.json", std::nullopt},
        {s / "fifo.json", std::nullopt},   {s / "grande", std::nullopt},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.ruta.string());
        auto leido =
            sinBloquear([&] { return plataforma::leerArchivoRegular(c.ruta, 100); }, c.ruta);
        EXPECT_EQ(leido, c.esperado);
    }
}

// The read before a rewrite takes the same files and says why not, for the caller to tell a file
// to keep aside from one that only failed to read.
TEST(Archivos, LeerParaReemplazarDiceElMotivo) {
    Sandbox s;
    escribirArchivo(s / "bien.json", "{\"a\":1}");
    escribirArchivo(s / "pasado", std::string(101, 'x'));
    fs::create_symlink(s / "bien.json", s / "enlace.json");
    fs::create_directories(s / "carpeta.json");
    ASSERT_EQ(::mkfifo((s / "fifo.json").c_str(), 0600), 0);
    crearGrande(s / "grande", 1 << 30);

    using Leido = std::expected<std::string, std::error_code>;
    const auto error = [](std::errc e) { return Leido(std::unexpect, std::make_error_code(e)); };
    struct Caso {
        fs::path ruta;
        Leido esperado;
    } casos[] = {
        {s / "bien.json", "{\"a\":1}"},
        {s / "pasado", error(std::errc::file_too_large)},
        {s / "grande", error(std::errc::file_too_large)},
        {s / "falta.json", error(std::errc::no_such_file_or_directory)},
        {s / "enlace.json", error(std::errc::invalid_argument)},
        {s / "carpeta.json", error(std::errc::invalid_argument)},
        {s / "fifo.json", error(std::errc::invalid_argument)},
        {"/dev/zero", error(std::errc::invalid_argument)},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.ruta.string());
        auto leido =
            sinBloquear([&] { return plataforma::leerParaReemplazar(c.ruta, 100); }, c.ruta);
        ASSERT_EQ(leido.has_value(), c.esperado.has_value());
        if (leido)
            EXPECT_EQ(*leido, *c.esperado);
        else
            EXPECT_EQ(leido.error(), c.esperado.error().default_error_condition());
    }
}

using LeerDentro = std::optional<std::string> (*)(const fs::path&, const fs::path&, std::size_t);

struct Dentro : ::testing::TestWithParam<LeerDentro> {
    Sandbox s;
    fs::path trabajo = s / "datos" / "trabajo";
    void SetUp() override {
        fs::create_directories(trabajo / "sub");
        escribirArchivo(trabajo / "cuadro.jpg", "jpg");
        escribirArchivo(trabajo / "sub" / "otro.jpg", "otro");
        escribirArchivo(s / "secreto", "secreto");
        fs::create_directories(s / "afuera");
        escribirArchivo(s / "afuera" / "otro.jpg", "secreto");
    }
    std::optional<std::string> leer(const fs::path& carpeta, const fs::path& relativa,
                                    std::size_t limite = 100) {
        return sinBloquear([&] { return GetParam()(carpeta, relativa, limite); },
                           carpeta / relativa);
    }
};

TEST_P(Dentro, SoloArchivosComunesConUnEnlaceSinSalirDeLaCarpeta) {
    fs::create_symlink(s / "secreto", trabajo / "enlace.jpg");
    fs::create_symlink(s / "afuera", trabajo / "salto");
    fs::create_hard_link(s / "secreto", trabajo / "duro.jpg");
    ASSERT_EQ(::mkfifo((trabajo / "fifo.jpg").c_str(), 0600), 0);
    escribirArchivo(trabajo / "pasado.jpg", std::string(101, 'x'));
    crearGrande(trabajo / "grande.jpg", 300 << 20);

    struct Caso {
        fs::path relativa;
        std::optional<std::string> esperado;
    } casos[] = {
        {"cuadro.jpg", "jpg"},
        {"sub/otro.jpg", "otro"},
        {"sub/../cuadro.jpg", "jpg"},
        {"../secreto", std::nullopt},
        {"sub/../../secreto", std::nullopt},
        {s / "secreto", std::nullopt},
        {"enlace.jpg", std::nullopt},
        {"salto/otro.jpg", std::nullopt},
        {"duro.jpg", std::nullopt},
        {"fifo.jpg", std::nullopt},
        {"pasado.jpg", std::nullopt},
        {"grande.jpg", std::nullopt},
        {"sub", std::nullopt},
        {"falta.jpg", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.relativa.string());
        EXPECT_EQ(leer(trabajo, c.relativa), c.esperado);
    }
}

TEST_P(Dentro, UnaCarpetaQueEsUnEnlaceNoSeSigue) {
    fs::create_symlink("/", s / "datos" / "raiz");
    fs::create_symlink(trabajo, s / "datos" / "otro-trabajo");
    EXPECT_EQ(leer(s / "datos" / "raiz", "etc/hostname"), std::nullopt);
    EXPECT_EQ(leer(s / "datos" / "otro-trabajo", "cuadro.jpg"), std::nullopt);
}

TEST_P(Dentro, CambiarUnaCarpetaPorUnEnlaceMientrasSeLeeNoSacaNadaDeAfuera) {
    // Another thread keeps swapping trabajo/sub for a link to a folder outside.
    std::atomic<bool> fin = false;
    std::thread cambiador([&] {
        const fs::path sub = trabajo / "sub", aparte = trabajo / "sub-aparte",
                       enlace = trabajo / "sub-enlace";
        while (!fin) {
            std::error_code ec;
            fs::remove(enlace, ec);
            fs::create_symlink(s / "afuera", enlace, ec);
            fs::rename(sub, aparte, ec);
            fs::rename(enlace, sub, ec);
            fs::rename(sub, enlace, ec);
            fs::rename(aparte, sub, ec);
        }
    });
    int deAfuera = 0, lecturas = 0;
    for (int i = 0; i < 3000; ++i) {
        auto leido = GetParam()(trabajo, "sub/otro.jpg", 100);
        if (leido) ++lecturas;
        if (leido == "secreto") ++deAfuera;
    }
    fin = true;
    cambiador.join();
    EXPECT_EQ(deAfuera, 0) << "de " << lecturas << " lecturas";
}

INSTANTIATE_TEST_SUITE_P(Archivos, Dentro,
                         ::testing::Values(&plataforma::leerDentro,
                                           &plataforma::leerDentroPasoAPaso),
                         [](const auto& info) {
                             return info.index == 0 ? std::string("Openat2")
                                                    : std::string("PasoAPaso");
                         });
