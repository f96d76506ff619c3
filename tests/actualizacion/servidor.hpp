#pragma once
// Loopback servers for the update facility's tests (HTTP, HTTPS with a certificate of the
// test's own, a port that never answers), and control of the proxy variables curl reads.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ayuda.hpp"

namespace prueba {

// A self-signed certificate and its key, made by openssl for the names given in
// subjectAltName form ("IP:127.0.0.1,DNS:localhost").
struct Certificado {
    fs::path certificado;
    fs::path clave;

    static Certificado generar(const fs::path& carpeta, const std::string& nombre,
                               const std::string& nombres) {
        Certificado c{carpeta / (nombre + ".pem"), carpeta / (nombre + ".key")};
        const std::string orden =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
            "-subj /CN=lumbaro-prueba -addext 'subjectAltName=" +
            nombres + "' -keyout '" + c.clave.string() + "' -out '" + c.certificado.string() +
            "' 2>/dev/null";
        EXPECT_EQ(std::system(orden.c_str()), 0) << orden;
        return c;
    }
};

// A loopback HTTP server in the test process, over TLS when given a certificate. Every GET is
// recorded and answered by `responder`, which a test sets before it makes a request.
class Servidor {
  public:
    struct Pedido {
        std::string ruta, destino, accept, agente;
    };
    using Respuesta = std::function<void(const httplib::Request&, httplib::Response&)>;

    explicit Servidor(const Certificado* tls = nullptr)
        : http_(tls ? std::make_unique<httplib::SSLServer>(tls->certificado.c_str(),
                                                           tls->clave.c_str())
                    : std::make_unique<httplib::Server>()),
          esquema_(tls ? "https" : "http") {
        EXPECT_TRUE(http_->is_valid());
        http_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            Respuesta r;
            {
                std::lock_guard bloqueo(m_);
                pedidos_.push_back({req.path, req.target, req.get_header_value("Accept"),
                                    req.get_header_value("User-Agent")});
                r = responder_;
            }
            if (r) r(req, res);
        });
        puerto_ = http_->bind_to_any_port("127.0.0.1");
        hilo_ = std::thread([this] { http_->listen_after_bind(); });
        EXPECT_GT(puerto_, 0);
        EXPECT_TRUE(prueba::esperarHasta([this] { return http_->is_running(); }));
    }
    ~Servidor() {
        http_->stop();
        hilo_.join();
    }

    int puerto() const { return puerto_; }
    std::string base() const { return esquema_ + "://127.0.0.1:" + std::to_string(puerto_); }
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
    std::unique_ptr<httplib::Server> http_;
    std::string esquema_;
    std::thread hilo_;
    int puerto_ = 0;
    std::mutex m_;
    Respuesta responder_;
    std::vector<Pedido> pedidos_;
};

// A loopback TCP port that answers nothing: connections wait in its queue (counted by
// `conexiones`), and once `llenar` has filled that queue, a new one is never even accepted by
// the system, so a client waits for its connection time-out.
class PuertoMudo {
  public:
    PuertoMudo() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in dir{};
        dir.sin_family = AF_INET;
        dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t largo = sizeof dir;
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&dir), sizeof dir), 0);
        EXPECT_EQ(::listen(fd_, 0), 0);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&dir), &largo);
        puerto_ = ntohs(dir.sin_port);
    }
    ~PuertoMudo() {
        for (int c : propias_) ::close(c);
        ::close(fd_);
    }
    int puerto() const { return puerto_; }

    void llenar() {
        sockaddr_in dir{};
        dir.sin_family = AF_INET;
        dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        dir.sin_port = htons(static_cast<std::uint16_t>(puerto_));
        for (int i = 0; i < 3; ++i) {
            const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            ::connect(c, reinterpret_cast<sockaddr*>(&dir), sizeof dir);
            propias_.push_back(c);
        }
    }

    // Connections that reached the port, taken out of its queue now.
    int conexiones() {
        int n = 0;
        for (int c; (c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0; ++n) ::close(c);
        return n;
    }

  private:
    int fd_ = -1;
    int puerto_ = 0;
    std::vector<int> propias_;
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
