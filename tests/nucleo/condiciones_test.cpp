#include "lib/condiciones.hpp"

#include "comun/sandbox.hpp"
#include "plataforma/prueba/falso.hpp"

using namespace lumbaro;
using namespace lumbaro::pruebas;
using plataforma::Condiciones;

// The refusal names the system that refused: Windows there, the session's manager on Linux.
#ifdef _WIN32
constexpr const char* kEsperaNegada = "Windows no aceptó el pedido de no entrar en espera";
#else
constexpr const char* kEsperaNegada = "el sistema no aceptó el pedido de no entrar en espera";
#endif

class CondicionesPaso : public ::testing::Test {
  protected:
    void SetUp() override { prueba::reiniciarFalso(); }
    Sandbox s;
    EstadoCondiciones estado;
};

TEST(Condiciones, JsonEnElOrdenDelCable) {
    struct Caso {
        Condiciones c;
        const char* texto;
    } casos[] = {
        {{.cargador = true, .bateria = true, .pantallaCompleta = false},
         R"({"cargador":true,"bateria":true,"pantallaCompleta":false})"},
        {{.cargador = false, .bateria = true, .pantallaCompleta = true},
         R"({"cargador":false,"bateria":true,"pantallaCompleta":true})"},
        {{.cargador = std::nullopt, .bateria = false, .pantallaCompleta = false},
         R"({"cargador":null,"bateria":false,"pantallaCompleta":false})"},
    };
    for (const auto& c : casos) EXPECT_EQ(condicionesJson(c.c), c.texto);
}

TEST(Condiciones, DecisionDeNoDormir) {
    const SituacionTrabajo trabajando{
        .vivo = true, .habilitado = true, .pausado = false, .esperandoAlta = false};
    auto con = [](std::optional<bool> cargador, bool bateria) {
        return Condiciones{.cargador = cargador, .bateria = bateria, .pantallaCompleta = true};
    };
    struct Caso {
        const char* nombre;
        SituacionTrabajo t;
        Condiciones c;
        bool despierta;
    } casos[] = {
        {"portátil con cargador", trabajando, con(true, true), true},
        {"portátil sin cargador", trabajando, con(false, true), false},
        {"portátil, cargador desconocido", trabajando, con(std::nullopt, true), false},
        {"escritorio, cargador falso", trabajando, con(false, false), true},
        {"escritorio, cargador desconocido", trabajando, con(std::nullopt, false), true},
        {"sin trabajador", {.vivo = false, .habilitado = true}, con(true, true), false},
        {"sin habilitar", {.vivo = true, .habilitado = false}, con(true, true), false},
        {"en pausa", {.vivo = true, .habilitado = true, .pausado = true}, con(true, true), false},
        {"esperando el alta",
         {.vivo = true, .habilitado = true, .esperandoAlta = true},
         con(true, true),
         false},
    };
    for (const auto& c : casos) EXPECT_EQ(mantenerDespierta(c.t, c.c), c.despierta) << c.nombre;
}

TEST_F(CondicionesPaso, AnotaSoloLosCambiosPeroDevuelveLaLineaSiempre) {
    Condiciones enchufada{.cargador = true, .bateria = true, .pantallaCompleta = false};
    Condiciones suelta{.cargador = false, .bateria = true, .pantallaCompleta = false};
    const std::string textoEnchufada =
        R"({"cargador":true,"bateria":true,"pantallaCompleta":false})";
    const std::string textoSuelta = R"({"cargador":false,"bateria":true,"pantallaCompleta":false})";
    EXPECT_EQ(anotarCondiciones(s.dir, estado, enchufada), "sistema " + textoEnchufada);
    EXPECT_EQ(anotarCondiciones(s.dir, estado, enchufada), "sistema " + textoEnchufada);
    EXPECT_EQ(anotarCondiciones(s.dir, estado, suelta), "sistema " + textoSuelta);
    EXPECT_EQ(anotarCondiciones(s.dir, estado, enchufada), "sistema " + textoEnchufada);
    EXPECT_EQ(lineasLog(s.dir),
              (std::vector<std::string>{"sistema: " + textoEnchufada, "sistema: " + textoSuelta,
                                        "sistema: " + textoEnchufada}));
}

TEST_F(CondicionesPaso, PideSoloCuandoCambiaLaDecision) {
    for (bool d : {true, true, false, false, true}) decidirEspera(s.dir, estado, d);
    EXPECT_EQ(prueba::llamadasQueEmpiezan("pedirNoDormir"),
              (std::vector<std::string>{"pedirNoDormir true", "pedirNoDormir false",
                                        "pedirNoDormir true"}));
    EXPECT_EQ(lineasLog(s.dir), (std::vector<std::string>{
                                    "la PC no entra en espera mientras trabaja con el cargador",
                                    "la PC puede entrar en espera",
                                    "la PC no entra en espera mientras trabaja con el cargador"}));
}

TEST_F(CondicionesPaso, LaPrimeraDecisionSiemprePide) {
    decidirEspera(s.dir, estado, false);
    EXPECT_EQ(prueba::llamadasQueEmpiezan("pedirNoDormir"),
              std::vector<std::string>{"pedirNoDormir false"});
    EXPECT_EQ(lineasLog(s.dir), std::vector<std::string>{"la PC puede entrar en espera"});
}

TEST_F(CondicionesPaso, UnPedidoRechazadoSeAnotaYNoSeRepite) {
    prueba::falso().aceptaNoDormir = false;
    decidirEspera(s.dir, estado, true);
    decidirEspera(s.dir, estado, true);
    EXPECT_EQ(prueba::llamadasQueEmpiezan("pedirNoDormir").size(), 1u);
    EXPECT_EQ(lineasLog(s.dir),
              (std::vector<std::string>{"la PC no entra en espera mientras trabaja con el cargador",
                                        kEsperaNegada}));
}
