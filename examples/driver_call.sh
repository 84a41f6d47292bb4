# Talks to a headless driver started by the sourcing script as the coprocess
# DRIVER; sourced by the example scripts.
#
# call JSON-OBJECT: sends the message with fresh reply ids and sets $reply to
# the resolved value. Line ends in the message are dropped, so a script may
# spread a message over several lines; anything else the driver prints (such as
# game_init's ICM report) is passed through indented. Exits 1 on a rejected
# command or when the driver ends early.
id=0
reply=

call() {
    id=$((id + 2))
    local ok=$((id - 1)) message=${1//$'\n'/}
    printf '%s,"callback":%d,"error":%d}\n' "${message%\}}" "$ok" "$id" >&"${DRIVER[1]}"
    local line
    while IFS= read -r line <&"${DRIVER[0]}"; do
        case $line in
            "@reply callback $ok "*) reply=${line#"@reply callback $ok "}; return 0 ;;
            "@reply "*) echo "$message: $line" >&2; exit 1 ;;
            *) echo "  $line" ;;
        esac
    done
    echo "the driver ended early" >&2
    exit 1
}
