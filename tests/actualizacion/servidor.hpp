#pragma once
// A loopback HTTP server for the update facility's tests, and control of the proxy
// variables curl reads.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ayuda.hpp"

namespace prueba {

// A loopback HTTP server in the test process. Every GET is recorded and answered by
// `responder`, which a test sets before it makes a request.
class Servidor {
  public:
    struct Pedido {
        std::string ruta, destino, accept, agente;
    };
    using Respuesta = std::function<void(const httplib::Request&, httplib::Response&)>;

    Servidor() {
        http_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            Respuesta r;
            {
                std::lock_guard bloqueo(m_);
                pedidos_.push_back({req.path, req.target, req.get_header_value("Accept"),
                                    req.get_header_value("User-Agent")});
                r = responder_;
            }
            if (r) r(req, res);
        });
        puerto_ = http_.bind_to_any_port("127.0.0.1");
        hilo_ = std::thread([this] { http_.listen_after_bind(); });
        EXPECT_GT(puerto_, 0);
        EXPECT_TRUE(prueba::esperarHasta([this] { return http_.is_running(); }));
    }
    ~Servidor() {
        http_.stop();
        hilo_.join();
    }

    int puerto() const { return puerto_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(puerto_); }
    void responder(Respuesta r) {
        std::lock_guard bloqueo(m_);
        responder_ = std::move(r);
    }
    void responder(int estado, const std::string& cuerpo) {
        responder([=](const httplib::Request&, httplib::Response& res) {
            res.status = estado;
            if (!cuerpo.empty()) res.set_content(cuerpo, "application/json");
        });
    }
    std::vector<Pedido> pedidos() {
        std::lock_guard bloqueo(m_);
        return pedidos_;
    }

  private:
    httplib::Server http_;
    std::thread hilo_;
    int puerto_ = 0;
    std::mutex m_;
    Respuesta responder_;
    std::vector<Pedido> pedidos_;
};

// Sets or clears an environment variable for one test and puts it back.
class VariableEntorno {
  public:
    VariableEntorno(const char* nombre, const char* valor) : nombre_(nombre) {
        if (const char* antes = std::getenv(nombre)) antes_ = antes;
        if (valor)
            setenv(nombre, valor, 1);
        else
            unsetenv(nombre);
    }
    ~VariableEntorno() {
        if (antes_)
            setenv(nombre_, antes_->c_str(), 1);
        else
            unsetenv(nombre_);
    }

  private:
    const char* nombre_;
    std::optional<std::string> antes_;
};

// Proxies set on the machine must not catch the loopback requests.
struct SinProxy {
    VariableEntorno variables[6] = {{"http_proxy", nullptr},  {"HTTP_PROXY", nullptr},
                                    {"https_proxy", nullptr}, {"HTTPS_PROXY", nullptr},
                                    {"all_proxy", nullptr},   {"ALL_PROXY", nullptr}};
};

}  // namespace prueba
