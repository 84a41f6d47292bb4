import { defineStore } from 'pinia'

export const useLoadingStore = defineStore('loading', {
  state: () => ({ currAssets: 0, totalAssets: 618 }),
})
