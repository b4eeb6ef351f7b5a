// Window dragging from page elements marked with data-wick-drag-region: a single press
// starts a move, a double press toggles maximisation.
;(function () {
  const attribute = 'data-wick-drag-region'
  const clickableTags = new Set(['A', 'BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'LABEL', 'SUMMARY', 'OPTION'])
  const interactiveRoles = new Set([
    'button', 'checkbox', 'combobox', 'link', 'listbox', 'menuitem', 'menuitemcheckbox', 'menuitemradio',
    'option', 'radio', 'scrollbar', 'searchbox', 'slider', 'spinbutton', 'switch', 'tab', 'textbox', 'treeitem',
  ])

  const isClickable = (element) =>
    clickableTags.has(element.tagName) ||
    element.isContentEditable ||
    element.hasAttribute('tabindex') ||
    interactiveRoles.has(element.getAttribute('role'))

  // Walks up from the pressed element: the nearest element that carries the attribute
  // decides ("deep" covers its whole subtree, "" and "true" only itself, "false" blocks);
  // a clickable element on the way that does not carry it blocks.
  const inDragRegion = (target) => {
    for (let element = target; element instanceof Element; element = element.parentElement) {
      const value = element.getAttribute(attribute)
      if (value === 'false') return false
      if (value === 'deep') return true
      if (value === '' || value === 'true') return element === target
      if (isClickable(element)) return false
    }
    return false
  }

  document.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2)) return
    if (!inDragRegion(event.target)) return
    event.preventDefault()
    const command = event.detail === 2 ? 'plugin:window|internal_toggle_maximize' : 'plugin:window|start_dragging'
    window.__WICK_INTERNALS__.invoke(command).catch(() => {})
  })
})()
