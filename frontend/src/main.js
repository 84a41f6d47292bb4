import { createApp } from 'vue'
import { createPinia } from 'pinia'
import App from './App.vue'
import { installErrorHandlers } from './reporting.js'
import './style.css'

const app = createApp(App)
app.use(createPinia())
installErrorHandlers(app)
app.mount('#app')
document.addEventListener('contextmenu', (event) => event.preventDefault())
