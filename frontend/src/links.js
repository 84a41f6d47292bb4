// External pages the page opens in the default browser. Each host must be on
// the shell's list of allowed link hosts, or the shell refuses to open it.
export const COFFEE_URL = 'https://www.buymeacoffee.com/varnel'
export const COMMUNITY_URL = 'https://discord.gg/varnel'
export const DOWNLOAD_URL = 'https://varnel.app/download'
