// Removing a page listener: drop it from the page's registry and forget its handler.
Object.defineProperty(window, '__WICK_EVENT_PLUGIN_INTERNALS__', {
  value: Object.freeze({
    unregisterListener: (event, eventId) => {
      const registry = window.__internal_unstable_listeners_object_id__
      const listeners = registry && registry[event]
      const listener = listeners && listeners[eventId]
      if (!listener) return
      window.__WICK_INTERNALS__.unregisterCallback(listener.handlerId)
      delete listeners[eventId]
    },
  }),
})
