// The page's one way into the core: a frozen `window.ipc` whose postMessage hands a string
// to the web view's "ipc" script message handler.
Object.defineProperty(window, 'ipc', {
  value: Object.freeze({
    postMessage: (message) => window.webkit.messageHandlers.ipc.postMessage(message),
  }),
})
