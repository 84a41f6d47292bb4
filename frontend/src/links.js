// External pages the page opens in the default browser. Each host must be on
// the shell's list of allowed link hosts (VARNEL_LINK_HOSTS), or the shell
// refuses to open it.
export const COFFEE_URL = 'https://donate.varnel.example/varnel'
export const COMMUNITY_URL = 'https://chat.varnel.example/invite'
export const DOWNLOAD_URL = 'https://www.varnel.example/download'
export const RANGE_TUTORIAL_URL = 'https://video.varnel.example/range-editor'
export const CONFIG_TUTORIAL_URL = 'https://video.varnel.example/tree-config'
