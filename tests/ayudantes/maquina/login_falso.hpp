#pragma once
// A stand-in for the login manager on a private bus, pointed at by DBUS_SYSTEM_BUS_ADDRESS.
// It records each Inhibit call and hands back the write end of a pipe, keeping the read end,
// so a test sees when the program closes its descriptor.
#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "ayudantes/maquina/bus_falso.hpp"

namespace lumbaro::pruebas {

class LoginFalso {
  public:
    // acepta answers with a descriptor, rechaza with a D-Bus error, and calla leaves the call
    // pending. The mode is fixed at construction, and the request is recorded in all three.
    enum class Modo { acepta, rechaza, calla };
    using Pedido = std::array<std::string, 4>;  // what, who, why, mode

    explicit LoginFalso(Modo modo)
        : modo_(modo),
          info_(g_dbus_node_info_new_for_xml(xml, nullptr)),
          bus_(
              "org.freedesktop.login1", [this](GDBusConnection* c) { return registrar(c); },
              // Never answered; released with the connection.
              [this] {
                  for (auto* i : sinRespuesta_) g_object_unref(i);
              }) {
        setenv("DBUS_SYSTEM_BUS_ADDRESS", bus_.direccion().c_str(), 1);
    }

    ~LoginFalso() {
        bus_.parar();
        for (int fd : extremos_) ::close(fd);
        g_dbus_node_info_unref(info_);
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }

    bool sirve() const { return bus_.sirve(); }

    std::vector<Pedido> pedidos() {
        std::lock_guard b(mutex_);
        return pedidos_;
    }

    // Whether the descriptor handed out for the i-th request is still open somewhere.
    bool abierto(std::size_t i) {
        int fd;
        {
            std::lock_guard b(mutex_);
            if (i >= extremos_.size()) return false;
            fd = extremos_[i];
        }
        // With a zero timeout poll only samples the pipe. While a copy of the write end exists,
        // revents lacks POLLHUP and the result is true; once the last copy is closed the kernel
        // reports POLLHUP and it is false. The descriptor stays valid outside the lock because
        // extremos_ is closed only in the destructor.
        pollfd p{.fd = fd, .events = POLLIN, .revents = 0};
        ::poll(&p, 1, 0);
        return !(p.revents & POLLHUP);
    }

  private:
    static constexpr const char* xml = R"X(
<node>
  <interface name="org.freedesktop.login1.Manager">
    <method name="Inhibit">
      <arg type="s" name="what" direction="in"/>
      <arg type="s" name="who" direction="in"/>
      <arg type="s" name="why" direction="in"/>
      <arg type="s" name="mode" direction="in"/>
      <arg type="h" name="pipe_fd" direction="out"/>
    </method>
  </interface>
</node>)X";

    static void llamada(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar* metodo, GVariant* parametros,
                        GDBusMethodInvocation* invocacion, gpointer datos) {
        auto* self = static_cast<LoginFalso*>(datos);
        if (g_strcmp0(metodo, "Inhibit") != 0) return;
        const gchar *que, *quien, *porque, *modo;
        // The & forms borrow the text from parametros; push_back below copies it into strings that
        // outlive the call.
        g_variant_get(parametros, "(&s&s&s&s)", &que, &quien, &porque, &modo);
        {
            std::lock_guard b(self->mutex_);
            self->pedidos_.push_back({que, quien, porque, modo});
        }
        switch (self->modo_) {
            case Modo::acepta: {
                int tubo[2];
                if (::pipe2(tubo, O_CLOEXEC) != 0) std::abort();
                GUnixFDList* lista = g_unix_fd_list_new();
                // Appending duplicates the descriptor, so the original write end must be closed
                // here too. A copy left in this process would keep POLLHUP from ever showing.
                g_unix_fd_list_append(lista, tubo[1], nullptr);
                ::close(tubo[1]);
                {
                    std::lock_guard b(self->mutex_);
                    self->extremos_.push_back(tubo[0]);
                }
                // The 0 is the index of the descriptor within lista, not a descriptor number.
                g_dbus_method_invocation_return_value_with_unix_fd_list(
                    invocacion, g_variant_new("(h)", 0), lista);
                g_object_unref(lista);
                break;
            }
            case Modo::rechaza:
                g_dbus_method_invocation_return_dbus_error(
                    invocacion, "org.freedesktop.DBus.Error.AccessDenied", "no");
                break;
            case Modo::calla:
                // Never answered; released with the connection.
                g_object_ref(invocacion);
                self->sinRespuesta_.push_back(invocacion);
                break;
        }
    }

    bool registrar(GDBusConnection* c) {
        static const GDBusInterfaceVTable tabla{&LoginFalso::llamada, nullptr, nullptr, {}};
        g_dbus_connection_register_object(c, "/org/freedesktop/login1", info_->interfaces[0],
                                          &tabla, this, nullptr, nullptr);
        return true;
    }

    Modo modo_;
    GDBusNodeInfo* info_;
    std::mutex mutex_;
    std::vector<Pedido> pedidos_;
    std::vector<int> extremos_;
    std::vector<GDBusMethodInvocation*> sinRespuesta_;
    BusFalso bus_;  // last: it serves with all of the above
};

}  // namespace lumbaro::pruebas
