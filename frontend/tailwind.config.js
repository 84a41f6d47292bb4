/** @type {import('tailwindcss').Config} */
export default {
  content: ['./index.html', './src/**/*.{vue,js}'],
  theme: {
    extend: {
      // Spinners turn in eight steps a second: a smooth turn makes the window
      // draw every frame, and without a graphics card each frame holds up the
      // page's messages (a solve shown with a smooth spinner ran three times
      // slower).
      animation: { spin: 'spin 1s steps(8) infinite' },
    },
  },
  plugins: [],
}
