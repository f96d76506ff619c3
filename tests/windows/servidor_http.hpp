/*
 * A background thread owns the accept loop: it reads a request's head, parses it into a
 * PedidoHttp, stores it, asks the current responder for a RespuestaHttp and writes that back
 * before closing the connection. The test's thread meanwhile changes the responder and reads the
 * stored requests, so both are shared under one mutex. The constructor returns with the port
 * already listening, and the destructor stops and joins the thread.
 */
#pragma once
// A small loopback HTTP/1.1 server on Winsock for the Windows tests: one connection at a time,
// one request per connection, every request recorded and answered by `responder`.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lumbaro::pruebas {

struct PedidoHttp {
    std::string metodo, ruta;
    std::map<std::string, std::string> cabeceras;  // names in lower case
};

struct RespuestaHttp {
    int estado = 200;
    std::string cuerpo;
    std::string tipo = "application/json";
    std::string ubicacion;  // Location, for a redirection
    int goteoMs = 0;        // when set, the body goes out one byte per this many milliseconds
};

inline RespuestaHttp respuesta(int estado, std::string cuerpo = {},
                               std::string tipo = "application/json") {
    RespuestaHttp r;
    r.estado = estado;
    r.cuerpo = std::move(cuerpo);
    r.tipo = std::move(tipo);
    return r;
}

inline RespuestaHttp redireccion(std::string ubicacion) {
    RespuestaHttp r = respuesta(302);
    r.ubicacion = std::move(ubicacion);
    return r;
}

class ServidorHttp {
  public:
    using Responder = std::function<RespuestaHttp(const PedidoHttp&)>;

    ServidorHttp() {
        WSADATA datos;
        ::WSAStartup(MAKEWORD(2, 2), &datos);
        escucha_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in dir{};
        dir.sin_family = AF_INET;
        dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free one; getsockname below reads back which, so puerto()
        // and base() are right as soon as the constructor ends.
        dir.sin_port = 0;
        ::bind(escucha_, reinterpret_cast<sockaddr*>(&dir), sizeof dir);
        ::listen(escucha_, 8);
        int largo = sizeof dir;
        ::getsockname(escucha_, reinterpret_cast<sockaddr*>(&dir), &largo);
        puerto_ = ntohs(dir.sin_port);
        hilo_ = std::thread([this] { atender(); });
    }
    ~ServidorHttp() {
        // The flag goes up before the socket closes: closing makes a blocked accept fail, and the
        // loop then finds the flag set and ends. The join must come before the members the thread
        // uses are destroyed.
        parar_ = true;
        ::closesocket(escucha_);
        hilo_.join();
        ::WSACleanup();
    }

    int puerto() const { return puerto_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(puerto_); }
    void responder(Responder r) {
        std::lock_guard b(m_);
        responder_ = std::move(r);
    }
    void responder(int estado, std::string cuerpo) {
        // The lambda holds its own copies of the status and body, so it can give the same answer
        // to request after request.
        responder([=](const PedidoHttp&) { return respuesta(estado, cuerpo); });
    }
    std::vector<PedidoHttp> pedidos() {
        std::lock_guard b(m_);
        return pedidos_;
    }

  private:
    void atender() {
        while (!parar_) {
            SOCKET c = ::accept(escucha_, nullptr, nullptr);
            if (c == INVALID_SOCKET) continue;
            servir(c);
            ::shutdown(c, SD_SEND);
            ::closesocket(c);
        }
    }

    void servir(SOCKET c) {
        std::string entrada;
        char bufer[4096];
        // The blank line may arrive split between two reads, so the search runs over everything
        // received so far, not just the last piece.
        while (entrada.find("\r\n\r\n") == std::string::npos) {
            int n = ::recv(c, bufer, sizeof bufer, 0);
            if (n <= 0) return;
            entrada.append(bufer, static_cast<std::size_t>(n));
        }
        PedidoHttp p;
        std::size_t fin = entrada.find("\r\n");
        std::string primera = entrada.substr(0, fin);
        std::size_t e1 = primera.find(' '), e2 = primera.rfind(' ');
        p.metodo = primera.substr(0, e1);
        // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the path is the 2 characters from 4:
        // "/a".
        p.ruta = primera.substr(e1 + 1, e2 - e1 - 1);
        for (std::size_t i = fin + 2; i < entrada.size();) {
            std::size_t f = entrada.find("\r\n", i);
            if (f == std::string::npos || f == i) break;
            std::string linea = entrada.substr(i, f - i);
            std::size_t dos = linea.find(':');
            if (dos != std::string::npos) {
                std::string nombre = linea.substr(0, dos);
                for (auto& ch : nombre)
                    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                std::size_t v = linea.find_first_not_of(' ', dos + 1);
                // "Host: x" is stored as "host" with value "x"; a value of only spaces becomes
                // empty, and a repeated name keeps its last value.
                p.cabeceras[nombre] = v == std::string::npos ? "" : linea.substr(v);
            }
            i = f + 2;
        }
        Responder r;
        {
            // The responder is copied under the lock but called outside it, so it may itself call
            // pedidos() or responder() without deadlocking. The request being answered is already
            // in the list by then.
            std::lock_guard b(m_);
            pedidos_.push_back(p);
            r = responder_;
        }
        RespuestaHttp res = r ? r(p) : respuesta(500);
        std::string salida = "HTTP/1.1 " + std::to_string(res.estado) + " X\r\n";
        if (!res.ubicacion.empty()) salida += "Location: " + res.ubicacion + "\r\n";
        if (res.estado != 204) {
            salida += "Content-Type: " + res.tipo + "\r\n";
            salida += "Content-Length: " + std::to_string(res.cuerpo.size()) + "\r\n";
        }
        salida += "Connection: close\r\n\r\n";
        // With goteoMs set, only the head goes out here, already announcing the full
        // Content-Length.
        if (res.estado != 204 && res.goteoMs == 0) salida += res.cuerpo;
        for (std::size_t enviado = 0; enviado < salida.size();) {
            int n =
                ::send(c, salida.data() + enviado, static_cast<int>(salida.size() - enviado), 0);
            if (n <= 0) return;
            enviado += static_cast<std::size_t>(n);
        }
        // A 4-byte body at 100 ms takes at least 400 ms. Checking parar_ at each byte keeps the
        // destructor from waiting for the rest of a long drip.
        for (std::size_t i = 0; res.goteoMs > 0 && i < res.cuerpo.size() && !parar_; ++i) {
            ::Sleep(static_cast<DWORD>(res.goteoMs));
            if (::send(c, res.cuerpo.data() + i, 1, 0) <= 0) return;
        }
    }

    SOCKET escucha_ = INVALID_SOCKET;
    int puerto_ = 0;
    std::thread hilo_;
    std::atomic<bool> parar_{false};
    std::mutex m_;
    Responder responder_;
    std::vector<PedidoHttp> pedidos_;
};

}  // namespace lumbaro::pruebas
