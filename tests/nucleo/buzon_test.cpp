// Deliveries kept until a handler exists: order, hand-over, and a delivery made while the kept
// ones are being handed over.
#include "plataforma/buzon.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using lumbaro::plataforma::Buzon;
using lumbaro::plataforma::entregar;
using lumbaro::plataforma::escuchar;

TEST(Buzon, GuardaHastaQueHayManejadorYEntregaEnOrden) {
    Buzon<std::string> buzon;
    std::vector<std::string> vistos;
    EXPECT_FALSE(entregar(buzon, std::string("a")));
    EXPECT_FALSE(entregar(buzon, std::string("b")));
    escuchar<std::string>(buzon, [&](std::string v) { vistos.push_back(v); });
    EXPECT_EQ(vistos, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(entregar(buzon, std::string("c")));
    EXPECT_EQ(vistos.back(), "c");

    // Without a handler again: kept, not lost, and handed to the next one.
    escuchar<std::string>(buzon, nullptr);
    EXPECT_FALSE(entregar(buzon, std::string("d")));
    std::vector<std::string> otros;
    escuchar<std::string>(buzon, [&](std::string v) { otros.push_back(v); });
    EXPECT_EQ(otros, std::vector<std::string>{"d"});
    EXPECT_EQ(vistos.size(), 3u);
}

// A delivery that comes while the kept ones are being handed over (here from inside the
// handler, as another thread could) comes after them, never between.
TEST(Buzon, LoQueLlegaDuranteLaEntregaVaDespues) {
    Buzon<std::string> buzon;
    entregar(buzon, std::string("a"));
    entregar(buzon, std::string("b"));
    std::vector<std::string> vistos;
    escuchar<std::string>(buzon, [&](std::string v) {
        if (v == "a") entregar(buzon, std::string("nuevo"));
        vistos.push_back(v);
    });
    EXPECT_EQ(vistos, (std::vector<std::string>{"a", "b", "nuevo"}));
}
