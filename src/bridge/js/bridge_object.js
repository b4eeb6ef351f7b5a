// The bridge object every other script hangs its members on, and the shell-presence flag.
if (!window.__WICK_INTERNALS__) {
  Object.defineProperty(window, '__WICK_INTERNALS__', { value: { plugins: {} } })
}
Object.defineProperty(window, 'isWick', { value: true })
