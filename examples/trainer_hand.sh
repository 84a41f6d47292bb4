#!/usr/bin/env bash
# Loads a trainer hand from the hand service through the headless driver and
# plays it to the end, as the trainer screen does: the service is the fakes
# program (varnel-fakes), which serves hands that tests/tools made from a solved
# turn spot. The hero takes the solution's most frequent action; after a dealt
# card or a villain action the hand moves on with child 0.
#
#   examples/trainer_hand.sh [varnel-cmd] [varnel-fakes]
#
# The driver reaches the compiled-in hand service through the proxy that the
# fakes program prints. Exits 1 on a rejected command or a hand that does not end.
set -euo pipefail

driver=${1:-build/release/src/varnel-cmd}
fakes=${2:-build/release/tests/varnel-fakes}
max_steps=100

work=$(mktemp -d)
"$fakes" --dir "$work" > "$work/fakes.out" &
fakes_pid=$!
trap 'kill "$fakes_pid" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do
    grep -qx READY "$work/fakes.out" 2>/dev/null && break
    sleep 0.1
done
mapfile -t proxy_env < <(grep -E '^(HTTPS_PROXY|HTTP_PROXY|SSL_CERT_FILE)=' "$work/fakes.out")

coproc DRIVER { env -u http_proxy -u https_proxy -u all_proxy -u ALL_PROXY "${proxy_env[@]}" "$driver"; }
source "$(dirname "$0")/driver_call.sh"

# "Ah" for card byte 50 (rank x 4 + suit).
card() {
    local ranks=23456789TJQKA suits=cdhs
    printf '%s%s' "${ranks:$(($1 / 4)):1}" "${suits:$(($1 % 4)):1}"
}
cards() {
    local text= c
    for c in ${1//,/ }; do text+=$(card "$c"); done
    printf '%s' "$text"
}

call '{"cmd":"set_trainer_settings","gameType":"Cash","numPlayers":"6max","stackSize":"100bb","startFrom":"flop","villainAlwaysRaise":false}'
call '{"cmd":"load_trainer_hand"}'
echo "preflop line: $reply"
call '{"cmd":"get_hand_info"}'
[[ $reply =~ ^\[\[([0-9,]+)\],\[([0-9,]+)\],\[([0-9,]+)\],([0-9]+),([0-9]+),([0-9]+),([0-9]+)\]$ ]]
echo "flop $(cards "${BASH_REMATCH[1]}"), OOP $(cards "${BASH_REMATCH[2]}"), IP $(cards "${BASH_REMATCH[3]}"), hero seat ${BASH_REMATCH[4]}, villain seat ${BASH_REMATCH[5]}, stack ${BASH_REMATCH[6]}, pot ${BASH_REMATCH[7]}"

node='^\[\[([^]]*)\],\[([^]]*)\],\[([^]]*)\],"([^"]*)",(-?[0-9]+),'
for ((step = 1; step <= max_steps; step++)); do
    call '{"cmd":"process_node"}'
    [[ $reply =~ $node ]]
    frequencies=${BASH_REMATCH[1]} names=${BASH_REMATCH[2]} villain=${BASH_REMATCH[4]} dealt=${BASH_REMATCH[5]}
    index=0
    if [ -n "$frequencies" ]; then
        IFS=, read -r -a f <<< "$frequencies"
        IFS=, read -r -a n <<< "${names//\"/}"
        choices=
        for i in "${!f[@]}"; do
            choices+="${choices:+, }${n[$i]} ${f[$i]}"
            awk -v a="${f[$i]}" -v b="${f[$index]}" 'BEGIN { exit !(a > b) }' && index=$i
        done
        echo "hero: $choices -> ${n[$index]}"
    elif [ "$dealt" != -1 ]; then
        echo "dealt $(card "$dealt")"
    elif [ "$villain" != None ]; then
        echo "villain: $villain"
    else
        echo "end of the hand after $((step - 1)) steps"
        break
    fi
    call '{"cmd":"process_action","actionIndex":'"$index"'}'
done
if ((step > max_steps)); then
    echo "the hand did not end in $max_steps steps" >&2
    exit 1
fi

driver_pid=$DRIVER_PID
exec {DRIVER[1]}>&-
wait "$driver_pid"
