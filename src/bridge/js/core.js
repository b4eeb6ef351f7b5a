// The core bundle: bridge pattern, call transports, callback table, invoke and event
// delivery. Built into one function body so its helpers stay private to it.
;(function () {
  const internals = window.__WICK_INTERNALS__
  const define = (name, value) => Object.defineProperty(internals, name, { value })

  if (__WICK_TEMPLATE_freeze_prototype__) Object.freeze(Object.prototype)

  const deepFreeze = (object) => {
    for (const value of Object.values(object)) {
      if (value && typeof value === 'object') deepFreeze(value)
    }
    return Object.freeze(object)
  }
  define('__WICK_PATTERN__', deepFreeze({ pattern: 'brownfield' }))

  define('ipc', (message) => internals.postMessage(message))

  // -- Transports ------------------------------------------------------------------------
  // Calls go as POST requests on the "ipc" scheme; once that fails in this page they go
  // through the script message handler for good.
  const invokeKey = __WICK_TEMPLATE_invoke_key__
  const toIpcKey = '__WICK_TO_IPC_KEY__'
  let useMessageTransport = false

  const toJson = (value) =>
    JSON.stringify(value, (_key, v) => {
      if (v instanceof Map) return Object.fromEntries(v.entries())
      if (v instanceof Uint8Array) return Array.from(v)
      if (v instanceof ArrayBuffer) return Array.from(new Uint8Array(v))
      if (v !== null && typeof v === 'object' && typeof v[toIpcKey] === 'function') return v[toIpcKey]()
      return v
    })

  const toBody = (payload) => {
    if (payload instanceof ArrayBuffer || ArrayBuffer.isView(payload)) {
      return { contentType: 'application/octet-stream', data: payload }
    }
    if (Array.isArray(payload)) {
      return { contentType: 'application/octet-stream', data: new Uint8Array(payload) }
    }
    return { contentType: 'application/json', data: toJson(payload) }
  }

  // The body as the core typed it: JSON, text (a malformed request's message) or bytes.
  const readAnswer = (response) => {
    switch ((response.headers.get('Content-Type') || '').split(',')[0]) {
      case 'application/json':
        return response.json()
      case 'text/plain':
        return response.text()
      default:
        return response.arrayBuffer()
    }
  }

  function postMessage(message) {
    const { cmd, callback, error, payload, options } = message
    if (!useMessageTransport) {
      const { contentType, data } = toBody(payload)
      fetch(internals.convertFileSrc(cmd, 'ipc'), {
        method: 'POST',
        body: data,
        headers: {
          ...((options && options.headers) || {}),
          'Content-Type': contentType,
          'Wick-Callback': callback,
          'Wick-Error': error,
          'Wick-Invoke-Key': invokeKey,
        },
      }).then(
        (response) => {
          const id = response.headers.get('Wick-Response') === 'ok' ? callback : error
          readAnswer(response).then((value) => internals.runCallback(id, value))
        },
        (reason) => {
          console.warn('wick: the ipc scheme failed, calls from this page now use window.ipc', reason)
          useMessageTransport = true
          postMessage(message)
        }
      )
      return
    }
    window.ipc.postMessage(
      toJson({
        cmd,
        callback,
        error,
        payload,
        options: { ...options, customProtocolIpcBlocked: useMessageTransport },
        __WICK_INVOKE_KEY__: invokeKey,
      })
    )
  }
  define('postMessage', postMessage)

  // -- Callbacks and invoke ----------------------------------------------------------------
  const callbacks = new Map()

  const freshId = () => {
    const ids = new Uint32Array(1)
    do window.crypto.getRandomValues(ids)
    while (callbacks.has(ids[0]))
    return ids[0]
  }

  function transformCallback(callback, once = false) {
    const id = freshId()
    callbacks.set(id, (data) => {
      if (once) callbacks.delete(id)
      return callback && callback(data)
    })
    return id
  }

  function unregisterCallback(id) {
    callbacks.delete(id)
  }

  function runCallback(id, data) {
    const callback = callbacks.get(id)
    if (callback) callback(data)
    else console.warn(`wick: no callback with id ${id}; its page may have been reloaded while the call ran`)
  }

  function convertFileSrc(filePath, protocol = 'asset') {
    return `${protocol}://localhost/${encodeURIComponent(filePath)}`
  }

  function invoke(cmd, payload = {}, options) {
    return new Promise((resolve, reject) => {
      const callback = transformCallback((result) => {
        resolve(result)
        unregisterCallback(error)
      }, true)
      const error = transformCallback((reason) => {
        reject(reason)
        unregisterCallback(callback)
      }, true)
      // `ipc` is defined at the top of this script, before any page script can call.
      internals.ipc({ cmd, callback, error, payload, options })
    })
  }

  define('transformCallback', transformCallback)
  define('unregisterCallback', unregisterCallback)
  define('runCallback', runCallback)
  define('callbacks', callbacks)
  define('convertFileSrc', convertFileSrc)
  define('invoke', invoke)

  // -- Event delivery ----------------------------------------------------------------------
  // The core names the listeners an emit addresses; those still registered in this page get
  // {event, payload, id}, each its own object, so a listener that keeps it sees its own id.
  Object.defineProperty(window, '__internal_unstable_listeners_function_id__', {
    value: ({ event, payload }, ids) => {
      const registry = window.__internal_unstable_listeners_object_id__
      const listeners = registry && registry[event]
      if (!listeners) return
      for (const id of ids) {
        const listener = listeners[id]
        if (listener) runCallback(listener.handlerId, { event, payload, id })
      }
    },
  })
})()
