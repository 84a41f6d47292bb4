import { describe, expect, it } from 'vitest'
import { exposedThemes, light, themeRegistry } from '../src/themes.js'

// The entries that hold a CSS colour rather than class names.
const CSS_COLOUR_KEYS = [
  'btnIconStroke',
  'checkmarkFill',
  'fileManagerFolderIconFill',
  'fileManagerBtnIconFill',
  'iconStrokeColor',
  'inputErrorBg',
  'inputErrorText',
  'chartAllinColor',
  'chartRaiseColor',
  'chartCallColor',
  'chartFoldColor',
]

describe('theme registry', () => {
  it('registers the 27 themes in their order, the eight exposed ones offered in it', () => {
    expect(Object.keys(themeRegistry)).toEqual(
      'light dark beige red blackout green ocean sunset mint blue yellow pink purple rose slate teal indigo watermelon coffee arctic lavender copper cherry midnight sandstorm frost volcanic'.split(
        ' ',
      ),
    )
    expect(exposedThemes.map((t) => `${t.key}:${t.label}`)).toEqual([
      'light:Light',
      'dark:Dark',
      'beige:Banana',
      'blackout:Blackout',
      'mint:Mint',
      'rose:Rose',
      'teal:Teal',
      'watermelon:Watermelon',
    ])
    expect(themeRegistry.volcanic.label).toBe('Volcanic')
    expect(themeRegistry.light.coloration).toBe(light)
  })

  it.each(Object.keys(themeRegistry))('%s has exactly the 162 entries, colours where colours go', (key) => {
    const theme = themeRegistry[key].coloration
    expect(Object.keys(theme).sort()).toEqual(Object.keys(light).sort())
    expect(Object.keys(theme)).toHaveLength(162)
    for (const [entry, value] of Object.entries(theme)) {
      expect(typeof value, entry).toBe('string')
      const isColour = value === 'currentColor' || /^#[0-9a-f]{6}$/i.test(value)
      expect(isColour, `${key}.${entry} = ${value}`).toBe(CSS_COLOUR_KEYS.includes(entry))
    }
  })

  it.each([
    ['light', 'bg-slate-200', 'bg-slate-200', '#02d951', '#40bcfc'],
    ['dark', 'bg-gray-900', 'bg-gray-800', '#029e3d', '#2a8fcc'],
    ['beige', 'bg-amber-50', 'bg-amber-100', '#16a34a', '#d97706'],
    ['blackout', 'bg-black', 'bg-neutral-950', '#d4d4d4', '#525252'],
    ['mint', 'bg-emerald-50', 'bg-emerald-100', '#10b981', '#059669'],
    ['rose', 'bg-gray-950', 'bg-rose-950', '#fb7185', '#881337'],
    ['teal', 'bg-gray-950', 'bg-teal-950', '#2dd4bf', '#134e4a'],
    ['watermelon', 'bg-gray-950', 'bg-gray-900', '#4ade80', '#22d3ee'],
  ])('%s has its character: page, bar and chart colours', (key, pageBg, navBg, chartCallColor, chartFoldColor) => {
    expect(themeRegistry[key].coloration).toMatchObject({ pageBg, navBg, chartCallColor, chartFoldColor })
  })

  it('light and dark differ where the base themes must', () => {
    const pairs = {
      cardBg: ['bg-white', 'bg-gray-800'],
      primaryText: ['text-gray-900', 'text-white'],
      navActiveText: ['text-sky-800', 'text-blue-300'],
      inputErrorBg: ['#ffe4e6', '#7f1d1d'],
      inputErrorText: ['#111827', '#fecaca'],
      chartAllinColor: ['#b91c1c', '#8b0000'],
      chartRaiseColor: ['#f76565', '#c94545'],
      spinnerColor: ['text-sky-600', 'text-blue-400'],
      hotkeyHintOpacity: ['opacity-40', 'opacity-60'],
      versionText: ['text-gray-500', 'text-gray-400'],
    }
    for (const [entry, [inLight, inDark]] of Object.entries(pairs)) {
      expect([light[entry], themeRegistry.dark.coloration[entry]], entry).toEqual([inLight, inDark])
    }
    expect(light.btnBorder).toBe('border-2 border-sky-800')
  })

  it('light themes keep the light input-error pair, dark ones a deep red with light text', () => {
    for (const { coloration } of Object.values(themeRegistry)) {
      const lightTheme = coloration.cardBg === 'bg-white'
      if (lightTheme) expect([coloration.inputErrorBg, coloration.inputErrorText]).toEqual(['#ffe4e6', '#111827'])
      else expect([coloration.inputErrorBg, coloration.inputErrorText]).toEqual(['#7f1d1d', '#fecaca'])
    }
  })
})
