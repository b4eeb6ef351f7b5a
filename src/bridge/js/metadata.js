// Which window and web view this page lives in.
window.__WICK_INTERNALS__.metadata = {
  currentWindow: { label: __WICK_TEMPLATE_window_label__ },
  currentWebview: { label: __WICK_TEMPLATE_webview_label__ },
}
