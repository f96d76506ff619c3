// One change of the tray picture as the loop makes it when the progress moves on a step: the
// picture drawn at the five sizes a Linux panel asks for, and the check the tray makes before it
// tells the host that the pixels changed. Against a floor that only copies the five finished
// pictures, the least a change that hands over new pixels costs.
#include <benchmark/benchmark.h>

#include "bandeja/bandeja.hpp"

using namespace lumbaro;

namespace {

const std::vector<int> tamanos{16, 22, 24, 32, 48};

void CambioDeAvance(benchmark::State& state) {
    std::uint8_t paso = 0;
    plataforma::Dibujo anterior = dibujarIconos(IconoBandeja::avance, paso, tamanos);
    for (auto _ : state) {
        paso = static_cast<std::uint8_t>((paso + 1) % 9);
        plataforma::Dibujo d = dibujarIconos(IconoBandeja::avance, paso, tamanos);
        benchmark::DoNotOptimize(d == anterior);
        anterior = std::move(d);
    }
}

// The tray's check on the same picture again (a repeat the caller did not filter out).
void MismoDibujo(benchmark::State& state) {
    const plataforma::Dibujo a = dibujarIconos(IconoBandeja::avance, 4, tamanos);
    const plataforma::Dibujo b = dibujarIconos(IconoBandeja::avance, 4, tamanos);
    for (auto _ : state) benchmark::DoNotOptimize(a == b);
}

void PisoCopiarCinco(benchmark::State& state) {
    const plataforma::Dibujo hecho = dibujarIconos(IconoBandeja::avance, 4, tamanos);
    for (auto _ : state) {
        plataforma::Dibujo copia = hecho;
        benchmark::DoNotOptimize(copia);
    }
}

}  // namespace

BENCHMARK(PisoCopiarCinco)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(CambioDeAvance)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(MismoDibujo)->Repetitions(15)->ReportAggregatesOnly(true);
