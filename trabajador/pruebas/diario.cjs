// Loaded into the worker by its tests (node --require): every status the worker renames into
// place is also appended to the journal named by LUMBARO_DIARIO_ESTADOS, one JSON text a line,
// so that a test sees each one, however short a time it stood in "estado.json".
'use strict';

const fs = require('node:fs');

const diario = process.env.LUMBARO_DIARIO_ESTADOS;
const renombrar = fs.renameSync;
fs.renameSync = function (desde, hacia, ...resto) {
    if (diario && String(hacia).endsWith('estado.json')) {
        const texto = fs.readFileSync(desde, 'utf8');
        fs.appendFileSync(diario, JSON.stringify(JSON.parse(texto)) + '\n');
    }
    return renombrar.call(this, desde, hacia, ...resto);
};
