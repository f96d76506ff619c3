// The system the page runs on, which the program's bridge names: only the start-at-login
// checkbox depends on it, since what it starts with is Windows there and the session on Linux.
export type Sistema = 'windows' | 'linux';

let sistema: Sistema = 'windows';

export function ponerSistema(s: unknown) {
  sistema = s === 'linux' ? 'linux' : 'windows';
}

export function textoInicio(): string {
  return sistema === 'linux' ? 'Iniciar con la sesión' : 'Iniciar con Windows';
}
