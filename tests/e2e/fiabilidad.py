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
from programa import Entorno, esperar  # noqa: E402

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
                self.assertIn(pedido, log)
                self.assertEqual(log[log.index(pedido) + 1], "salir")
                self.assertEqual((self.e.archivo("entrada") or [])[-1:], ["parar"])
                self.assertIn("el trabajador salió con 0", log)
                # What the worker started went with it.
                self.assertTrue(esperar(lambda: terminado(self.nietos[-1]), 5))

    def test_una_senal_durante_el_arranque_espera_a_la_salida_ordenada(self):
        p = self.e.lanzar("--oculta")
        self.assertTrue(esperar(lambda: any(l.startswith("app ") for l in self.e.log()), 10))
        p.send_signal(signal.SIGTERM)
        self.assertEqual(p.wait(timeout=20), 0)
        log = self.e.log()
        self.assertEqual(log[log.index("me pidieron salir (SIGTERM)") + 1], "salir")
        if self.e.archivo("nieto"):
            self.nietos.append(int(self.e.archivo("nieto")[0]))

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


if __name__ == "__main__":
    programa.PROGRAMA = sys.argv.pop(1)
    unittest.main(verbosity=2)
