// The conditions step over a whole App: what a stand-in worker hears and when sleep is
// requested.
#include <sstream>

#include "comun/app_prueba.hpp"
#include "lib/condiciones.hpp"

using namespace lumbaro;
using namespace lumbaro::pruebas;

namespace {

// Writes every input line to recibido.txt beside its script; ends on "parar".
const std::string trabajadorQueAnota =
    "while read l; do echo \"$l\" >> \"$(dirname \"$0\")/recibido.txt\"; "
    "[ \"$l\" = parar ] && exit 0; done\n";

const std::string enchufada = R"({"cargador":true,"bateria":true,"pantallaCompleta":false})";
const std::string suelta = R"({"cargador":false,"bateria":true,"pantallaCompleta":false})";
const std::string despierta = "la PC no entra en espera mientras trabaja con el cargador";
const std::string duerme = "la PC puede entrar en espera";

void condiciones(std::optional<bool> cargador, bool bateria) {
    prueba::falso().condiciones = {
        .cargador = cargador, .bateria = bateria, .pantallaCompleta = false};
}

std::vector<std::string> lineasSistema(const AppDePrueba& p) {
    std::vector<std::string> r;
    std::istringstream lineas(leerArchivo(p.s / "recibido.txt"));
    for (std::string l; std::getline(lineas, l);)
        if (l.starts_with("sistema")) r.push_back(l);
    return r;
}

}  // namespace

TEST(PasoCondiciones, SinTrabajadorElPrimerPasoPermiteDormir) {
    AppDePrueba p("", /*habilitado=*/true);
    EstadoCondiciones estado;
    condiciones(true, true);
    pasoCondiciones(*p.app, estado);
    EXPECT_EQ(prueba::llamadasQueEmpiezan("pedirNoDormir"),
              std::vector<std::string>{"pedirNoDormir false"});
    EXPECT_EQ(lineasLog(p.datos), (std::vector<std::string>{"sistema: " + enchufada, duerme}));
}

TEST(PasoCondiciones, PortatilQueSeDesenchufaMientrasTrabaja) {
    AppDePrueba p(trabajadorQueAnota, /*habilitado=*/true);
    ASSERT_TRUE(p.app->trabajador.revisar());
    EstadoCondiciones estado;
    condiciones(true, true);
    pasoCondiciones(*p.app, estado);
    pasoCondiciones(*p.app, estado);
    condiciones(false, true);
    pasoCondiciones(*p.app, estado);
    const std::vector<std::string> esperado{"sistema " + enchufada, "sistema " + enchufada,
                                            "sistema " + suelta};
    EXPECT_TRUE(esperarHasta([&] { return lineasSistema(p) == esperado; }));
    EXPECT_EQ(prueba::llamadasQueEmpiezan("pedirNoDormir"),
              (std::vector<std::string>{"pedirNoDormir true", "pedirNoDormir false"}));
    std::vector<std::string> log;
    for (auto& l : lineasLog(p.datos))
        if (l.starts_with("sistema") || l.starts_with("la PC")) log.push_back(l);
    EXPECT_EQ(log, (std::vector<std::string>{"sistema: " + enchufada, despierta,
                                             "sistema: " + suelta, duerme}));
}

TEST(PasoCondiciones, LaPausaDelUsuarioPermiteDormirYReanudarLoImpide) {
    AppDePrueba p(trabajadorQueAnota, /*habilitado=*/true);
    ASSERT_TRUE(p.app->trabajador.revisar());
    EstadoCondiciones estado;
    condiciones(std::nullopt, false);  // a desktop that cannot tell: stays awake anyway
    pasoCondiciones(*p.app, estado);
    p.app->trabajador.pausar(true);
    pasoCondiciones(*p.app, estado);
    p.app->trabajador.pausar(false);
    pasoCondiciones(*p.app, estado);
    EXPECT_EQ(prueba::llamadasQueEmpiezan("pedirNoDormir"),
              (std::vector<std::string>{"pedirNoDormir true", "pedirNoDormir false",
                                        "pedirNoDormir true"}));
    EXPECT_TRUE(esperarHasta([&] { return lineasSistema(p).size() == 3; }));
}

TEST(PasoCondiciones, SinHabilitarNoSeMantieneDespierta) {
    AppDePrueba p(trabajadorQueAnota, /*habilitado=*/false);
    EstadoCondiciones estado;
    condiciones(true, true);
    pasoCondiciones(*p.app, estado);
    p.app->trabajador.habilitar();
    ASSERT_TRUE(p.app->trabajador.revisar());
    pasoCondiciones(*p.app, estado);
    EXPECT_EQ(prueba::llamadasQueEmpiezan("pedirNoDormir"),
              (std::vector<std::string>{"pedirNoDormir false", "pedirNoDormir true"}));
}
