#include "actualizacion/firma.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "actualizacion/actualizacion.hpp"
#include "ayuda.hpp"

namespace lumbaro::actualizacion {
namespace {

using prueba::aBase64;
using prueba::deBase64;

// The signature file's four lines, to tamper with one and put it back together.
struct LineasFirma {
    std::string noConfiable, firma, confiable, global;

    static LineasFirma de(const std::string& textoBase64) {
        const auto texto = deBase64(textoBase64);
        LineasFirma l;
        std::istringstream entrada(texto);
        std::getline(entrada, l.noConfiable);
        std::getline(entrada, l.firma);
        std::getline(entrada, l.confiable);
        std::getline(entrada, l.global);
        return l;
    }
    std::string texto() const {
        return aBase64(noConfiable + "\n" + firma + "\n" + confiable + "\n" + global + "\n");
    }
};

// Two fresh keys made by minisign; `datos` signed with `a` in both forms.
class FirmaMinisign : public ::testing::TestWithParam<bool> {
  protected:
    prueba::CarpetaTemporal carpeta;
    prueba::ClaveMinisign a = prueba::ClaveMinisign::generar(carpeta.dir, "a");
    prueba::ClaveMinisign b = prueba::ClaveMinisign::generar(carpeta.dir, "b");
    std::string datos = std::string("instalador\0de prueba\xff\x01", 23) + std::string(70000, 'x');
    std::filesystem::path archivo = carpeta.dir / "instalador.bin";

    void SetUp() override { prueba::escribirArchivo(archivo, datos); }
    bool legado() const { return GetParam(); }

    ClavePublica clave(const prueba::ClaveMinisign& c) const {
        auto r = leerClavePublica(c.texto());
        EXPECT_TRUE(r.has_value()) << r.error();
        return r.value_or(ClavePublica{});
    }

    // Checks both ways of verifying (bytes in memory and a file on disk) and that they agree.
    std::expected<void, std::string> verificar(const std::string& firmaTexto,
                                               const std::string& contenido) {
        const auto firma = leerFirma(firmaTexto);
        if (!firma) return std::unexpected(firma.error());
        const auto otro = carpeta.dir / "verificado.bin";
        prueba::escribirArchivo(otro, contenido);
        const auto enMemoria = verificarDatos(clave(a), *firma, contenido);
        const auto enArchivo = verificarArchivo(clave(a), *firma, otro);
        EXPECT_EQ(enMemoria.has_value(), enArchivo.has_value());
        return enMemoria;
    }
};

TEST_P(FirmaMinisign, AceptaLaFirmaDeLaClave) {
    const auto texto = a.firmar(archivo, legado());
    const auto firma = leerFirma(texto);
    ASSERT_TRUE(firma.has_value()) << firma.error();
    EXPECT_EQ(firma->prehash, !legado());
    EXPECT_EQ(firma->comentarioConfiable, "lanzamiento de prueba");
    const auto r = verificar(texto, datos);
    EXPECT_TRUE(r.has_value()) << r.error();
}

TEST_P(FirmaMinisign, RechazaLoAlterado) {
    const auto buena = a.firmar(archivo, legado());
    const auto lineas = LineasFirma::de(buena);

    auto volteado = datos;
    volteado[volteado.size() / 2] ^= 0x01;

    // Another key's signature under this key's id: only the Ed25519 check can catch it.
    const auto deB = LineasFirma::de(b.firmar(archivo, legado()));
    auto firmaB = deBase64(deB.firma);
    const auto firmaA = deBase64(lineas.firma);
    firmaB.replace(2, 8, firmaA.substr(2, 8));
    auto otraClave = deB;
    otraClave.firma = aBase64(firmaB);
    // This key's signature under another id: only the id check can catch it.
    auto idCambiado = lineas;
    auto bytes = firmaA;
    bytes[5] ^= 0x40;
    idCambiado.firma = aBase64(bytes);
    auto comentario = lineas;
    comentario.confiable = "trusted comment: lanzamiento de prueba, otra versión";

    struct Caso {
        const char* nombre;
        std::string firma;
        std::string contenido;
        const char* error;
    };
    const Caso casos[] = {
        {"byte volteado", buena, volteado, "no corresponde al archivo"},
        {"un byte menos", buena, datos.substr(1), "no corresponde al archivo"},
        {"firma de otra clave", otraClave.texto(), datos, "no corresponde al archivo"},
        {"id de clave cambiado", idCambiado.texto(), datos, "es de la clave"},
        {"comentario confiable alterado", comentario.texto(), datos, "comentario confiable"},
    };
    ASSERT_TRUE(verificar(buena, datos).has_value());
    for (const auto& caso : casos) {
        const auto r = verificar(caso.firma, caso.contenido);
        ASSERT_FALSE(r.has_value()) << caso.nombre;
        EXPECT_NE(r.error().find(caso.error), std::string::npos)
            << caso.nombre << ": " << r.error();
    }
}

// "ED" signs the hash and "Ed" the bytes: relabelling one as the other must not pass.
TEST_P(FirmaMinisign, RechazaOtroAlgoritmo) {
    auto lineas = LineasFirma::de(a.firmar(archivo, legado()));
    auto bytes = deBase64(lineas.firma);
    bytes[1] = legado() ? 'D' : 'd';
    lineas.firma = aBase64(bytes);
    EXPECT_FALSE(verificar(lineas.texto(), datos).has_value());
}

INSTANTIATE_TEST_SUITE_P(Formas, FirmaMinisign, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "legado" : "prehash"; });

// The id minisign writes in the key file's comment; it drops leading zeros.
std::uint64_t idDelComentario(const std::string& archivo) {
    const std::string prefijo = "untrusted comment: minisign public key ";
    EXPECT_TRUE(archivo.starts_with(prefijo)) << archivo;
    return std::stoull(archivo.substr(prefijo.size(), archivo.find('\n') - prefijo.size()), nullptr,
                       16);
}

TEST(ClaveMinisign, LeeElIdQueMuestraMinisign) {
    prueba::CarpetaTemporal carpeta;
    const auto c = prueba::ClaveMinisign::generar(carpeta.dir, "c");
    const auto archivo = prueba::leerArchivo(c.publica);
    const auto clave = leerClavePublica(c.texto());
    ASSERT_TRUE(clave.has_value()) << clave.error();
    EXPECT_EQ(idDelComentario(archivo), std::stoull(textoIdClave(clave->id), nullptr, 16));
    EXPECT_EQ(textoIdClave(clave->id).size(), 16u);
}

TEST(ClaveMinisign, LaClaveDeLaCompilacionEsValida) {
    const auto texto = configuracionPorDefecto().clavePublica;
    const auto clave = leerClavePublica(texto);
    ASSERT_TRUE(clave.has_value()) << clave.error();
    const auto archivo = deBase64(texto);
    EXPECT_EQ(idDelComentario(archivo), std::stoull(textoIdClave(clave->id), nullptr, 16));
}

TEST(ClaveMinisign, RechazaTextosMalFormados) {
    const std::string linea = "RWQw3qbP6S/WZesyB0FpmTu/sl5KL7ju5cdER+0wVnE6PCZbWCsPjojc";
    const struct {
        const char* nombre;
        std::string texto;
    } casos[] = {
        {"vacío", ""},
        {"no es Base64", "no es base64!"},
        {"sin comentario", aBase64(linea + "\n")},
        {"una línea sola", aBase64("untrusted comment: x\n")},
        {"clave corta", aBase64("untrusted comment: x\n" + linea.substr(0, 52) + "\n")},
        {"otro algoritmo", aBase64("untrusted comment: x\nRV" + linea.substr(2) + "\n")},
        {"la línea sin envolver", linea},
    };
    EXPECT_TRUE(leerClavePublica(aBase64("untrusted comment: x\n" + linea + "\n")).has_value());
    for (const auto& caso : casos)
        EXPECT_FALSE(leerClavePublica(caso.texto).has_value()) << caso.nombre;
}

TEST(FirmaMinisignFormato, RechazaArchivosMalFormados) {
    prueba::CarpetaTemporal carpeta;
    const auto c = prueba::ClaveMinisign::generar(carpeta.dir, "c");
    prueba::escribirArchivo(carpeta.dir / "x", "x");
    const auto buena = LineasFirma::de(c.firmar(carpeta.dir / "x"));
    ASSERT_TRUE(leerFirma(buena.texto()).has_value());

    auto sinPrefijo = buena;
    sinPrefijo.confiable = sinPrefijo.confiable.substr(std::string("trusted comment: ").size());
    auto sinComentario = buena;
    sinComentario.noConfiable = "comment: x";
    auto globalCorta = buena;
    globalCorta.global = aBase64(deBase64(buena.global).substr(1));
    auto firmaCorta = buena;
    firmaCorta.firma = aBase64(deBase64(buena.firma).substr(0, 73));
    const struct {
        const char* nombre;
        std::string texto;
    } casos[] = {
        {"no es Base64", "%%%"},
        {"sin comentario confiable", aBase64(buena.noConfiable + "\n" + buena.firma + "\n")},
        {"comentario confiable sin prefijo", sinPrefijo.texto()},
        {"comentario no confiable sin prefijo", sinComentario.texto()},
        {"firma global corta", globalCorta.texto()},
        {"firma corta", firmaCorta.texto()},
        {"líneas de más", aBase64(deBase64(buena.texto()) + "otra\n")},
    };
    for (const auto& caso : casos) EXPECT_FALSE(leerFirma(caso.texto).has_value()) << caso.nombre;
}

}  // namespace
}  // namespace lumbaro::actualizacion
