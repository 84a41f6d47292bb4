// Puts text on the clipboard. The web view may offer no asynchronous
// clipboard to a page of its own scheme; the selection copy still works there.
export async function copyToClipboard(text, doc = document) {
  try {
    await navigator.clipboard.writeText(text)
  } catch (error) {
    const field = doc.createElement('textarea')
    field.value = text
    doc.body.append(field)
    field.select()
    const copied = doc.execCommand('copy')
    field.remove()
    if (!copied) throw error
  }
}
