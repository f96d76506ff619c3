import './estilo.css';
