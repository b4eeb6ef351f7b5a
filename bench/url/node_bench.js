// node node_bench.js URLTESTDATA_JSON CASES_OUT SECONDS
// Writes the web-platform-tests cases as [input, base, valid] for bench_url (with lone
// surrogates replaced, as a browser does before parsing), then measures Node's URL class on
// the same cases and the same way. Prints "cases <count>", then "all <rate>" and "valid <rate>" in URLs per second.
'use strict';
const fs = require('node:fs');

const [dataPath, casesOut, secondsText] = process.argv.slice(2);
const seconds = Number(secondsText);

function parseCase([input, base]) {
  try {
    const u = base === null ? new URL(input) : new URL(input, base);
    return u.href.length;
  } catch {
    return 1;
  }
}

function urlsPerSecond(cases) {
  const batches = 7;
  const rates = [];
  let sink = 0;
  for (let batch = 0; batch <= batches; ++batch) {
    const start = process.hrtime.bigint();
    let parsed = 0;
    let elapsed = 0;
    do {
      for (const c of cases) sink += parseCase(c);
      parsed += cases.length;
      elapsed = Number(process.hrtime.bigint() - start) / 1e9;
    } while (elapsed < seconds / batches);
    if (batch > 0) rates.push(parsed / elapsed);
  }
  rates.sort((a, b) => a - b);
  if (sink === 0) console.log('');  // keeps the work observable
  return rates[Math.floor(rates.length / 2)];
}

// A valid case is one the data expects to parse.
const cases = JSON.parse(fs.readFileSync(dataPath, 'utf8'))
    .filter((t) => typeof t === 'object')
    .map((t) => [t.input.toWellFormed(), t.base === null ? null : t.base.toWellFormed(), !t.failure]);
fs.writeFileSync(casesOut, JSON.stringify(cases));
console.log(`cases ${cases.length}`);
console.log(`all ${urlsPerSecond(cases).toFixed(0)}`);
console.log(`valid ${urlsPerSecond(cases.filter((c) => c[2])).toFixed(0)}`);
