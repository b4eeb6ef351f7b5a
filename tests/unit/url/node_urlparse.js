// The same line protocol as the urlparse tool, answered by Node's URL class.
'use strict';
const readline = require('node:readline');

const fields = ['href', 'protocol', 'username', 'password', 'host', 'hostname', 'port',
                'pathname', 'search', 'hash', 'origin'];

function describe(line) {
  const tab = line.indexOf('\t');
  try {
    const u = tab < 0 ? new URL(line) : new URL(line.slice(0, tab), line.slice(tab + 1));
    const out = {};
    for (const f of fields) out[f] = u[f];
    return out;
  } catch {
    return {failure: true};
  }
}

const rl = readline.createInterface({input: process.stdin, crlfDelay: Infinity});
const lines = [];
rl.on('line', (line) => lines.push(JSON.stringify(describe(line))));
rl.on('close', () => process.stdout.write(lines.join('\n') + (lines.length ? '\n' : '')));
