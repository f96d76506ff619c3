#!/usr/bin/python3
"""The real program against what a desktop does to it: exit signals, kill -9, a second
instance that cannot see the first one's lock. Same set-up as programa.py, whose helpers it
uses; the program's path is the first argument."""
import os
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import programa  # noqa: E402
from programa import Entorno, esperar, salida_tras  # noqa: E402

LISTO = {"empezado": "2026-01-01T00:00:00Z", "listo": "2026-01-01T00:00:00Z"}

# Stand-in worker that starts a long child of its own and, asked to stop, takes a moment.
TRABAJADOR_CON_HIJO = r"""#!/bin/sh
dir=$(dirname "$0")/../../..
sleep 100000 &
echo $! > "$dir/nieto.tmp" && mv "$dir/nieto.tmp" "$dir/nieto"
while IFS= read -r linea; do
    printf '%s\n' "$linea" >> "$dir/entrada"
    if [ "$linea" = parar ]; then
        sleep "$(cat "$dir/demora" 2>/dev/null || echo 0)"
        exit 0
    fi
done
exit 0
"""

# Stand-in worker whose children leave its process group: one in a session of its own, one in a
# group of its own. It exits with 1 at the first line after the file "caer" appears.
TRABAJADOR_QUE_ESCAPA = r"""#!/bin/sh
dir=$(dirname "$0")/../../..
setsid sleep 100000 </dev/null >/dev/null 2>&1 &
echo $! > "$dir/escapados.tmp"
python3 -c 'import os; os.setpgid(0, 0); os.execvp("sleep", ["sleep", "100000"])' &
echo $! >> "$dir/escapados.tmp"
mv "$dir/escapados.tmp" "$dir/escapados"
while IFS= read -r linea; do
    [ "$linea" = parar ] && exit 0
    [ -e "$dir/caer" ] && exit 1
done
exit 0
"""


# The same, deaf to SIGTERM as a worker with no handler of its own would not be: only "parar"
# ends it, so a stop that killed it instead shows as -9.
TRABAJADOR_SIN_SIGTERM = TRABAJADOR_CON_HIJO.replace("#!/bin/sh\n", "#!/bin/sh\ntrap '' TERM\n", 1)


def descendientes(raiz):
    """Every live process below `raiz`, from /proc."""
    hijos = {}
    for nombre in os.listdir("/proc"):
        if not nombre.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % nombre) as f:
                campos = f.read().rsplit(")", 1)[1].split()
        except (FileNotFoundError, ProcessLookupError, IndexError):
            continue
        if campos[0] != "Z":
            hijos.setdefault(int(campos[1]), []).append(int(nombre))
    todos, pendientes = [], [raiz]
    while pendientes:
        for h in hijos.get(pendientes.pop(), []):
            todos.append(h)
            pendientes.append(h)
    return todos


def nombre_de(pid):
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip()
    except (FileNotFoundError, ProcessLookupError):
        return ""


def terminado(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except (FileNotFoundError, ProcessLookupError):
        return True


class Fiabilidad(unittest.TestCase):
    def setUp(self):
        self.e = Entorno(LISTO)
        node = os.path.join(self.e.app, "bin", "node", "node")
        with open(node, "w") as f:
            f.write(TRABAJADOR_CON_HIJO)
        self.nietos = []

    def tearDown(self):
        for pid in self.nietos:
            if not terminado(pid):
                os.kill(pid, signal.SIGKILL)
        self.e.cerrar()

    def arrancar(self):
        p = self.e.lanzar("--oculta")
        self.assertTrue(esperar(lambda: self.e.archivo("nieto")), self.e.log())
        self.nietos.append(int(self.e.archivo("nieto")[0]))
        return p

    def terminar_con_sigterm(self, p):
        """SIGTERM ends the program through the ordered exit, whatever stage it was at."""
        p.send_signal(signal.SIGTERM)
        self.assertEqual(p.wait(timeout=20), 0)
        salida_tras(self, self.e.log(), "me pidieron salir (SIGTERM)")
        if self.e.archivo("nieto"):
            self.nietos.append(int(self.e.archivo("nieto")[0]))

    def test_cada_senal_de_salida_toma_la_salida_ordenada(self):
        for senal in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(senal=senal.name):
                for viejo in ("nieto", "entrada"):
                    if os.path.exists(os.path.join(self.e.raiz, viejo)):
                        os.remove(os.path.join(self.e.raiz, viejo))
                antes = len(self.e.log())
                p = self.arrancar()
                p.send_signal(senal)
                self.assertEqual(p.wait(timeout=20), 0)
                log = self.e.log()[antes:]
                pedido = "me pidieron salir (%s)" % senal.name
                salida_tras(self, log, pedido)
                self.assertEqual((self.e.archivo("entrada") or [])[-1:], ["parar"])
                self.assertIn("el trabajador salió con 0", log)
                # What the worker started went with it.
                self.assertTrue(esperar(lambda: terminado(self.nietos[-1]), 5))

    def test_una_senal_durante_el_arranque_espera_a_la_salida_ordenada(self):
        p = self.e.lanzar("--oculta")
        self.assertTrue(esperar(lambda: any(l.startswith("app ") for l in self.e.log()), 10))
        self.terminar_con_sigterm(p)

    def test_otra_senal_durante_la_salida_no_empieza_otra(self):
        with open(os.path.join(self.e.raiz, "demora"), "w") as f:
            f.write("2")
        p = self.arrancar()
        p.send_signal(signal.SIGTERM)
        self.assertTrue(esperar(lambda: "salir" in self.e.log()), self.e.log())
        p.send_signal(signal.SIGINT)
        p.send_signal(signal.SIGHUP)
        self.assertEqual(p.wait(timeout=20), 0)
        log = self.e.log()
        self.assertEqual(log.count("salir"), 1, log)
        self.assertEqual([l for l in log if l.startswith("me pidieron salir")],
                         ["me pidieron salir (SIGTERM)"])
        self.assertIn("el trabajador salió con 0", log)

    def test_kill_9_no_deja_vivo_lo_que_lanzo_el_trabajador(self):
        p = self.arrancar()
        p.kill()
        p.wait(timeout=10)
        self.assertTrue(esperar(lambda: terminado(self.nietos[-1]), 10))

    def test_kill_9_al_guardian_no_deja_vivo_lo_que_lanzo_el_trabajador(self):
        p = self.arrancar()
        guardian = [h for h in descendientes(p.pid) if nombre_de(h) == "lumbaro-guardia"]
        self.assertEqual(len(guardian), 1)
        arbol = descendientes(guardian[0])
        self.assertIn(self.nietos[-1], arbol)
        os.kill(guardian[0], signal.SIGKILL)
        for pid in arbol:
            self.assertTrue(esperar(lambda: terminado(pid), 10), "pid %d survived" % pid)
        self.assertTrue(esperar(lambda: any(l.startswith("el trabajador salió con -9 ")
                                            for l in self.e.log())), self.e.log())
        self.assertIsNone(p.poll(), "the program runs on")

    def test_sigterm_a_todos_sus_procesos_para_al_trabajador_en_orden(self):
        # What a service manager's stop does: SIGTERM to every process of the program at once.
        node = os.path.join(self.e.app, "bin", "node", "node")
        with open(node, "w") as f:
            f.write(TRABAJADOR_SIN_SIGTERM)
        with open(os.path.join(self.e.raiz, "demora"), "w") as f:
            f.write("1")
        p = self.arrancar()
        todos = [p.pid] + descendientes(p.pid)
        for pid in todos:
            os.kill(pid, signal.SIGTERM)
        self.assertEqual(p.wait(timeout=30), 0)
        log = self.e.log()
        salida_tras(self, log, "me pidieron salir (SIGTERM)")
        self.assertIn("parar", self.e.archivo("entrada") or [])
        self.assertIn("el trabajador salió con 0", log)
        for pid in todos:
            self.assertTrue(esperar(lambda: terminado(pid), 10), "pid %d survived" % pid)

    def test_dos_instancias_que_no_se_ven_no_comparten_la_carpeta_de_datos(self):
        p = self.arrancar()
        otra_ejecucion = os.path.join(self.e.raiz, "run2")
        os.makedirs(otra_ejecucion, mode=0o700)
        segunda = subprocess.Popen([os.path.join(self.e.app, "lumbaro"), "--oculta"],
                                   env=dict(self.e.env, XDG_RUNTIME_DIR=otra_ejecucion),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        self.e.procesos.append(segunda)
        _, error = segunda.communicate(timeout=20)
        self.assertEqual(segunda.returncode, 1)
        mensaje = "otra instancia ya usa la carpeta de datos "
        self.assertIn(mensaje, error)
        self.assertTrue(any(l.startswith(mensaje) for l in self.e.log()), self.e.log())
        self.assertEqual(len([l for l in self.e.log() if l.startswith("trabajador lanzado")]), 1)
        self.assertIsNone(p.poll(), "the first instance runs on")

    def test_un_arranque_que_la_instancia_no_atiende_falla_y_lo_dice(self):
        p = self.arrancar()
        os.kill(p.pid, signal.SIGSTOP)  # hung: it holds the lock and answers nothing
        try:
            segunda = self.e.lanzar("--salir")
            _, error = segunda.communicate(timeout=20)
        finally:
            os.kill(p.pid, signal.SIGCONT)
        self.assertEqual(segunda.returncode, 1)
        self.assertIn("no recibió este arranque", error.decode())
        self.assertIsNone(p.poll(), "the first instance runs on")


    # Lumbaro in a hurry: a second exit, a launch during the exit, a lost display, a signal before
    # anything is set up, children that leave the worker's group.

    def test_un_arranque_durante_la_salida_espera_y_queda_como_instancia(self):
        with open(os.path.join(self.e.raiz, "demora"), "w") as f:
            f.write("2")
        p = self.arrancar()
        self.assertEqual(self.e.lanzar("--salir").wait(timeout=20), 0)
        self.assertTrue(esperar(lambda: "salir" in self.e.log()), self.e.log())
        nueva = self.e.lanzar("--oculta")
        time.sleep(1)
        self.assertIsNone(nueva.poll(), "the launch was dropped while the instance was ending")
        self.assertEqual(p.wait(timeout=30), 0)
        self.assertTrue(esperar(lambda: len([l for l in self.e.log() if l.startswith("app ")]) == 2, 20),
                        self.e.log())
        self.assertIsNone(nueva.poll())
        self.assertEqual(self.e.lanzar("--salir").wait(timeout=20), 0)
        self.assertEqual(nueva.wait(timeout=30), 0)

    def test_una_senal_que_llega_antes_del_manejador_espera_a_la_salida_ordenada(self):
        # Held from before the program runs, as one that arrives in its first instant would be.
        bloquear = lambda: signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM})  # noqa: E731
        p = subprocess.Popen([os.path.join(self.e.app, "lumbaro"), "--oculta"], env=self.e.env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=bloquear)
        self.e.procesos.append(p)
        self.terminar_con_sigterm(p)

    def test_perder_la_pantalla_toma_la_salida_ordenada(self):
        leer, escribir = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(escribir), "-screen", "0", "800x600x24",
                                 "-nolisten", "tcp"], pass_fds=(escribir,),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.e.procesos.append(xvfb)
        os.close(escribir)
        with os.fdopen(leer) as f:
            pantalla = f.readline().strip()
        self.assertTrue(pantalla, "Xvfb did not start")
        with open(os.path.join(self.e.raiz, "demora"), "w") as f:
            f.write("1")
        p = self.e.lanzar("--oculta", env={"DISPLAY": ":" + pantalla})
        self.assertTrue(esperar(lambda: self.e.archivo("nieto")), self.e.log())
        self.nietos.append(int(self.e.archivo("nieto")[0]))
        xvfb.kill()
        xvfb.wait()
        self.assertEqual(p.wait(timeout=30), 0)
        log = self.e.log()
        self.assertIn("se perdió la conexión con la pantalla: salgo", log)
        self.assertEqual((self.e.archivo("entrada") or [])[-1:], ["parar"])
        self.assertIn("el trabajador salió con 0", log)

    def test_los_hijos_que_dejan_el_grupo_del_trabajador_no_sobreviven(self):
        node = os.path.join(self.e.app, "bin", "node", "node")
        with open(node, "w") as f:
            f.write(TRABAJADOR_QUE_ESCAPA)

        def por_salir(p):
            self.assertEqual(self.e.lanzar("--salir").wait(timeout=20), 0)
            self.assertEqual(p.wait(timeout=30), 0)

        def por_kill_9(p):
            p.kill()
            p.wait(timeout=10)

        def por_caida(p):
            with open(os.path.join(self.e.raiz, "caer"), "w"):
                pass
            self.assertTrue(esperar(lambda: any(l.startswith("el trabajador salió con 1 ")
                                                for l in self.e.log()), 20), self.e.log())

        for nombre, fin in (("--salir", por_salir), ("kill -9", por_kill_9), ("caída", por_caida)):
            with self.subTest(fin=nombre):
                for viejo in ("escapados", "caer"):
                    if os.path.exists(os.path.join(self.e.raiz, viejo)):
                        os.remove(os.path.join(self.e.raiz, viejo))
                p = self.e.lanzar("--oculta")
                self.assertTrue(esperar(lambda: self.e.archivo("escapados")), self.e.log())
                escapados = [int(x) for x in self.e.archivo("escapados")]
                self.nietos.extend(escapados)
                self.assertEqual(len(escapados), 2)
                fin(p)
                for pid in escapados:
                    self.assertTrue(esperar(lambda: terminado(pid), 10), "pid %d survived" % pid)
                if p.poll() is None:
                    por_salir(p)


if __name__ == "__main__":
    programa.PROGRAMA = sys.argv.pop(1)
    unittest.main(verbosity=2)
