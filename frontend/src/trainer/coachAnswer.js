// What the coach panel shows of a rejected explanation request.
export function explanationError(error) {
  if (typeof error === 'string') return error
  return error?.message || 'Failed to get explanation'
}
