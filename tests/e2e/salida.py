#!/usr/bin/python3
"""The real program ends cleanly: repeated exits through a later launch with "--salir", each with
the worker running and the loop ticking, end with status 0 and without any report of a checked
build (AddressSanitizer, UndefinedBehaviorSanitizer, ThreadSanitizer) on its error output.

In the plain build this checks the status and the order of the exit; built with
LUMBARO_SANITIZAR it also catches threads running against state destroyed at exit.
Run by CTest under xvfb-run and dbus-run-session; the program's path is the first argument.
"""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import programa  # noqa: E402

INFORMES = ("ERROR: AddressSanitizer", "WARNING: ThreadSanitizer", "ERROR: ThreadSanitizer",
            "runtime error:", "ERROR: LeakSanitizer")
VUELTAS = int(os.environ.get("LUMBARO_VUELTAS_SALIDA", "4"))


class Salida(unittest.TestCase):
    def test_salir_con_el_bucle_andando_termina_limpio(self):
        for vuelta in range(VUELTAS):
            with self.subTest(vuelta=vuelta):
                e = programa.Entorno({"empezado": "2026-01-01T00:00:00Z", "listo": "2026-01-01T00:00:00Z"})
                try:
                    # The error output goes to a file: a long report must not fill a pipe and stall the exit.
                    errores_ruta = os.path.join(e.raiz, "errores.txt")
                    with open(errores_ruta, "wb") as salida_errores:
                        p = subprocess.Popen([os.path.join(e.app, "lumbaro"), "--oculta"], env=e.env,
                                             stdout=subprocess.DEVNULL, stderr=salida_errores)
                    e.procesos.append(p)
                    # A few ticks with the worker running: the loop is busy when the exit comes.
                    self.assertTrue(programa.esperar(lambda: e.archivo("entrada") and any(
                        l.startswith("sistema {") for l in e.archivo("entrada")), 60), e.log())
                    self.assertEqual(e.lanzar("--salir").wait(timeout=60), 0)
                    estado = p.wait(timeout=60)
                    with open(errores_ruta, encoding="utf-8", errors="replace") as f:
                        errores = f.read()
                    self.assertEqual(estado, 0, errores[-6000:])
                    for informe in INFORMES:
                        self.assertNotIn(informe, errores, errores[-6000:])
                    self.assertIn("salir", e.log())
                finally:
                    e.cerrar()


if __name__ == "__main__":
    programa.PROGRAMA = sys.argv.pop(1)
    unittest.main(verbosity=2)
