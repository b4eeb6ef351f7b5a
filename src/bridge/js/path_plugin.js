window.__WICK_INTERNALS__.plugins.path = { sep: '/', delimiter: ':' }
