/*
 * Runs a GLib main loop on its own thread and answers a D-Bus method there, while the test thread
 * reads what was recorded. The constructor starts the bus, publishes its address and blocks until
 * servir() has tried to connect and claim the name, so sirve() is meaningful at once. GDBus then
 * dispatches calls to llamada() on the serving thread, which shares pedidos_ and extremos_ with
 * the test under mutex_. The destructor stops the loop and joins the thread before it closes the
 * pipes and takes the bus down.
 */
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
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lumbaro::pruebas {

class LoginFalso {
  public:
    // acepta answers with a descriptor, rechaza with a D-Bus error, and calla leaves the call
    // pending. The mode is fixed at construction, and the request is recorded in all three.
    enum class Modo { acepta, rechaza, calla };
    using Pedido = std::array<std::string, 4>;  // what, who, why, mode

    explicit LoginFalso(Modo modo) : modo_(modo) {
        bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(bus_);
        direccion_ = g_test_dbus_get_bus_address(bus_);
        // The address is read when a system bus connection is opened, so build this object before
        // the program under test opens its own. The destructor removes the variable and does not
        // restore an earlier value.
        setenv("DBUS_SYSTEM_BUS_ADDRESS", direccion_.c_str(), 1);
        hilo_ = std::thread([this] { servir(); });
        std::unique_lock b(mutex_);
        // The predicate covers the case where servir() notifies before this wait begins.
        cambio_.wait(b, [this] { return listo_; });
    }

    ~LoginFalso() {
        if (contexto_) {
            // The loop belongs to the serving thread, so the quit is handed to its context and
            // runs there between dispatches.
            g_main_context_invoke(
                contexto_,
                [](gpointer lazo) -> gboolean {
                    g_main_loop_quit(static_cast<GMainLoop*>(lazo));
                    return G_SOURCE_REMOVE;
                },
                lazo_);
        }
        hilo_.join();
        for (int fd : extremos_) ::close(fd);
        g_test_dbus_down(bus_);
        g_object_unref(bus_);
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }

    // Needs no lock: the serving thread writes sirve_ before it sets listo_ under the mutex, and
    // the constructor waits for listo_.
    bool sirve() const { return sirve_; }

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

    void servir() {
        contexto_ = g_main_context_new();
        // Objects registered from this thread have their calls dispatched on its default context,
        // so this must come before the registration.
        g_main_context_push_thread_default(contexto_);
        lazo_ = g_main_loop_new(contexto_, FALSE);
        GDBusConnection* c = g_dbus_connection_new_for_address_sync(
            direccion_.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr);
        static const GDBusInterfaceVTable tabla{&LoginFalso::llamada, nullptr, nullptr, {}};
        if (c) {
            g_dbus_connection_register_object(c, "/org/freedesktop/login1", info->interfaces[0],
                                              &tabla, this, nullptr, nullptr);
            // The object is registered before the name is requested, so whoever finds the name
            // also finds the object. The synchronous call needs no running loop.
            GVariant* r = g_dbus_connection_call_sync(
                c, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "RequestName", g_variant_new("(su)", "org.freedesktop.login1", 0u),
                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
            if (r) {
                guint32 respuesta = 0;
                g_variant_get(r, "(u)", &respuesta);
                sirve_ = respuesta == 1;  // primary owner
                g_variant_unref(r);
            }
        }
        {
            std::lock_guard b(mutex_);
            listo_ = true;
        }
        cambio_.notify_all();
        if (c) g_main_loop_run(lazo_);
        for (auto* i : sinRespuesta_) g_object_unref(i);
        if (c) {
            g_dbus_connection_close_sync(c, nullptr, nullptr);
            g_object_unref(c);
        }
        g_dbus_node_info_unref(info);
        g_main_loop_unref(lazo_);
        g_main_context_pop_thread_default(contexto_);
        g_main_context_unref(contexto_);
    }

    Modo modo_;
    GTestDBus* bus_ = nullptr;
    std::string direccion_;
    std::thread hilo_;
    GMainContext* contexto_ = nullptr;
    GMainLoop* lazo_ = nullptr;
    bool sirve_ = false;
    std::mutex mutex_;
    std::condition_variable cambio_;
    bool listo_ = false;
    std::vector<Pedido> pedidos_;
    std::vector<int> extremos_;
    // Touched only on the serving thread, by llamada() and at the end of servir(), hence no lock.
    std::vector<GDBusMethodInvocation*> sinRespuesta_;
};

}  // namespace lumbaro::pruebas
