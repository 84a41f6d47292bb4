// A release date of the version service as the update screens show it: in
// the user's locale when it reads as a date, else as it came.
export function releaseDate(text, absent) {
  if (!text) return absent
  const date = new Date(text)
  return Number.isNaN(date.getTime()) ? text : date.toLocaleDateString()
}
