import './estilo.css';
import { arrancarPagina } from './pagina';

void arrancarPagina(window.lumbaroPuente);
