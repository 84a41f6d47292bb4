#!/usr/bin/env bash
# Solves a river spot through the headless driver, the way the page's
# run-solver screen does: both ranges from text, game_init, set_num_threads,
# game_allocate_memory, then game_solve_step with a game_exploitability after
# every second step until the exploitability is below 0.5% of the pot, and
# game_finalize; then it reads the root's results.
#
#   examples/solve_river.sh [varnel-cmd] [threads]
#
# The driver answers each message with one "@reply" line; anything else it
# prints (game_init's ICM report) is passed through. Exits 1 on a rejected
# command or when 1,000 iterations do not reach the target.
set -euo pipefail

driver=${1:-build/release/src/varnel-cmd}
threads=${2:-0}
pot=100
max_iterations=1000

coproc DRIVER { "$driver"; }
source "$(dirname "$0")/driver_call.sh"

# Qs Jh 2h 8d 3s as card bytes (rank x 4 + suit, suits c d h s).
board='[43,38,2,25,7]'

call '{"cmd":"range_from_string","player":0,"str":"AA-99,AKs-ATs,KQs,AKo-AJo,KQo"}'
call '{"cmd":"range_from_string","player":1,"str":"QQ-22,AQs-A2s,KQs-K9s,QJs,JTs,T9s,AQo-ATo,KQo"}'
call '{"cmd":"game_init","board":'"$board"',"startingPot":'"$pot"',"effectiveStack":200,
"rakeRate":0.0,"rakeCap":0.0,"donkOption":false,
"oopFlopBet":"","oopFlopRaise":"","oopTurnBet":"","oopTurnRaise":"","oopTurnDonk":"",
"oopRiverBet":"33%,75%","oopRiverRaise":"60%,a","oopRiverDonk":"",
"ipFlopBet":"","ipFlopRaise":"","ipTurnBet":"","ipTurnRaise":"",
"ipRiverBet":"33%,75%","ipRiverRaise":"60%,a",
"addAllinThreshold":1.5,"forceAllinThreshold":0.15,"mergingThreshold":0.1,
"addedLines":"","removedLines":"",
"usingIcm":false,"payoutsIcm":[],"stacksIcm":[],"oopStackIcm":0,"ipStackIcm":0}'
if [ "$reply" != null ]; then
    echo "game_init: $reply" >&2
    exit 1
fi
call '{"cmd":"game_memory_usage"}'
echo "memory (4-byte, 2-byte values): $reply bytes"
call '{"cmd":"set_num_threads","numThreads":'"$threads"'}'
call '{"cmd":"game_allocate_memory","enableCompression":false}'

target=$(awk -v pot="$pot" 'BEGIN { print pot * 0.005 }')
call '{"cmd":"game_exploitability"}'
exploitability=$reply
t=0
while awk -v e="$exploitability" -v target="$target" 'BEGIN { exit !(e >= target) }'; do
    if [ "$t" -ge "$max_iterations" ]; then
        echo "no convergence after $t iterations: $exploitability" >&2
        exit 1
    fi
    call '{"cmd":"game_solve_step","currentIteration":'"$t"'}'
    call '{"cmd":"game_solve_step","currentIteration":'"$((t + 1))"'}'
    t=$((t + 2))
    call '{"cmd":"game_exploitability"}'
    exploitability=$reply
    echo "iteration $t: exploitability $exploitability"
done
call '{"cmd":"game_finalize"}'
call '{"cmd":"game_actions_after","append":[]}'
echo "solved in $t iterations, below $target chips; root actions $reply"

# End of input ends the driver; its status is the script's.
driver_pid=$DRIVER_PID
exec {DRIVER[1]}>&-
wait "$driver_pid"
