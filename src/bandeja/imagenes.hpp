#pragma once
// The built-in pictures: PNG bytes compiled into the program, and their decoding.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "plataforma/bandeja.hpp"

namespace lumbaro {

// Generated at configure time from src/bandeja/imagenes/*.png.
namespace imagenes {
extern const std::uint8_t normal[];
extern const std::size_t normalTamano;
extern const std::uint8_t pausa[];
extern const std::size_t pausaTamano;
extern const std::uint8_t atencion[];
extern const std::size_t atencionTamano;
}  // namespace imagenes

// Any PNG as 8-bit RGBA pixels.
std::expected<plataforma::Imagen, std::string> decodificarPng(std::span<const std::uint8_t> png);

// A built-in picture; one that does not decode is a defect of the build and stops the
// program with "los íconos de la bandeja vienen en la app".
plataforma::Imagen decodificarIncorporada(std::span<const std::uint8_t> png);

}  // namespace lumbaro
