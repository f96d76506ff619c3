/// <reference types="vite/client" />
interface ImportMetaEnv {
  readonly VITE_ORIGEN?: string;
}
