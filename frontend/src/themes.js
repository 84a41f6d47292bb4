// Themes: each one a record of utility class names (a few plain CSS colours)
// that every screen reads from the app store's `coloration`. The data of each
// theme lives in its own file under themes/.
import light from './themes/light.js'
import dark from './themes/dark.js'
import beige from './themes/beige.js'
import red from './themes/red.js'
import blackout from './themes/blackout.js'
import green from './themes/green.js'
import ocean from './themes/ocean.js'
import sunset from './themes/sunset.js'
import mint from './themes/mint.js'
import blue from './themes/blue.js'
import yellow from './themes/yellow.js'
import pink from './themes/pink.js'
import purple from './themes/purple.js'
import rose from './themes/rose.js'
import slate from './themes/slate.js'
import teal from './themes/teal.js'
import indigo from './themes/indigo.js'
import watermelon from './themes/watermelon.js'
import coffee from './themes/coffee.js'
import arctic from './themes/arctic.js'
import lavender from './themes/lavender.js'
import copper from './themes/copper.js'
import cherry from './themes/cherry.js'
import midnight from './themes/midnight.js'
import sandstorm from './themes/sandstorm.js'
import frost from './themes/frost.js'
import volcanic from './themes/volcanic.js'

export { light }

// Key -> theme, in the order the picker offers the exposed ones. A stored key
// may also select one that is not exposed.
export const themeRegistry = {
  light: { coloration: light, label: 'Light', exposed: true },
  dark: { coloration: dark, label: 'Dark', exposed: true },
  beige: { coloration: beige, label: 'Banana', exposed: true },
  red: { coloration: red, label: 'Red', exposed: false },
  blackout: { coloration: blackout, label: 'Blackout', exposed: true },
  green: { coloration: green, label: 'Green', exposed: false },
  ocean: { coloration: ocean, label: 'Ocean', exposed: false },
  sunset: { coloration: sunset, label: 'Sunset', exposed: false },
  mint: { coloration: mint, label: 'Mint', exposed: true },
  blue: { coloration: blue, label: 'Blue', exposed: false },
  yellow: { coloration: yellow, label: 'Yellow', exposed: false },
  pink: { coloration: pink, label: 'Pink', exposed: false },
  purple: { coloration: purple, label: 'Purple', exposed: false },
  rose: { coloration: rose, label: 'Rose', exposed: true },
  slate: { coloration: slate, label: 'Slate', exposed: false },
  teal: { coloration: teal, label: 'Teal', exposed: true },
  indigo: { coloration: indigo, label: 'Indigo', exposed: false },
  watermelon: { coloration: watermelon, label: 'Watermelon', exposed: true },
  coffee: { coloration: coffee, label: 'Coffee', exposed: false },
  arctic: { coloration: arctic, label: 'Arctic', exposed: false },
  lavender: { coloration: lavender, label: 'Lavender', exposed: false },
  copper: { coloration: copper, label: 'Copper', exposed: false },
  cherry: { coloration: cherry, label: 'Cherry', exposed: false },
  midnight: { coloration: midnight, label: 'Midnight', exposed: false },
  sandstorm: { coloration: sandstorm, label: 'Sandstorm', exposed: false },
  frost: { coloration: frost, label: 'Frost', exposed: false },
  volcanic: { coloration: volcanic, label: 'Volcanic', exposed: false },
}

export const exposedThemes = Object.entries(themeRegistry)
  .filter(([, theme]) => theme.exposed)
  .map(([key, theme]) => ({ key, label: theme.label }))
