#!/usr/bin/env bash
# Times a full tournament field through the headless driver, whole processes
# from start to exit: 20 players with every place paid, on the turn Qs Jh 2h
# 8d with bets of 33, 75 and 150% of the pot and a raise on turn and river.
# For each thread count it reports the median of a few runs of
#   first reading  ranges, game_init, allocation, one step and its exploitability
#   ten more steps the same with eleven steps, less the first reading
# and checks that every thread count reads the same exploitability, as the
# solve is the same for any thread count. Goal: the first reading within a
# second, and no slower with more threads.
# Usage: bash scripts/icm_field_bench.sh [build folder] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
runs=${2:-3}
driver=$build/src/varnel-cmd
[ -x "$driver" ] || { echo "$driver is missing: build first (scripts/setup.sh)" >&2; exit 1; }

# The page's messages for one process: `steps` solve steps, then the
# exploitability.
script() {
    local threads=$1 steps=$2 id=0
    message() {
        id=$((id + 2))
        printf '%s,"callback":%d,"error":%d}\n' "${1%\}}" $((id - 1)) "$id"
    }
    message '{"cmd":"range_from_string","player":0,"str":"QQ:0.5,JJ:0.75,TT,99,88,77,66,55,44,33,22,AKo:0.25,AQs,AQo:0.75,AJs,AJo:0.75,ATs,ATo:0.75,A9s,A8s,A7s,A6s,A5s,A4s,A3s,A2s,KQ,KJ,KTs,KTo:0.5,K9s,K8s,K7s,K6s,K5s,QJ,QTs,Q9s,JTs,J9s,T9s,98s,87s,76s,65s,54s"}'
    message '{"cmd":"range_from_string","player":1,"str":"AA,KK,QQ,JJ,TT,99:0.75,88:0.75,77:0.5,66:0.25,55:0.25,AK,AQs,AQo:0.75,AJs,AJo:0.5,ATs:0.75,A5s:0.75,A4s:0.75,KQs,KQo:0.5,KJs,KTs:0.75,QJs:0.75,QTs:0.75,JTs:0.75,T9s:0.75,98s:0.75,87s:0.75,76s:0.75,65s:0.75,54s:0.75"}'
    message '{"cmd":"set_num_threads","numThreads":'"$threads"'}'
    local sizes='"33%,75%,150%"' raise='"60%"'
    message '{"cmd":"game_init","board":[43,38,2,25],"startingPot":100,"effectiveStack":1000,
"rakeRate":0,"rakeCap":0,"donkOption":false,
"oopFlopBet":"","oopFlopRaise":"","oopTurnBet":'"$sizes"',"oopTurnRaise":'"$raise"',"oopTurnDonk":"",
"oopRiverBet":'"$sizes"',"oopRiverRaise":'"$raise"',"oopRiverDonk":"",
"ipFlopBet":"","ipFlopRaise":"","ipTurnBet":'"$sizes"',"ipTurnRaise":'"$raise"',
"ipRiverBet":'"$sizes"',"ipRiverRaise":'"$raise"',
"addAllinThreshold":0,"forceAllinThreshold":0,"mergingThreshold":0,"addedLines":"","removedLines":"",
"usingIcm":true,
"payoutsIcm":[5000,3400,2500,1900,1500,1200,1000,850,700,600,500,450,400,350,300,260,230,200,180,160],
"stacksIcm":[1200,1500,1800,2100,2400,2700,3000,3300,3600,3900,4200,4500,4800,5100,5400,5700,6000,6300],
"oopStackIcm":3000,"ipStackIcm":2500}' | tr -d '\n'
    echo
    message '{"cmd":"game_allocate_memory","enableCompression":true}'
    for ((t = 0; t < steps; t++)); do message '{"cmd":"game_solve_step","currentIteration":'"$t"'}'; done
    message '{"cmd":"game_exploitability"}'
}

# Runs one process; prints its wall seconds and its last reply's value.
run() {
    local input=$1 start end out
    start=$(date +%s%N)
    out=$("$driver" <"$input" 2>/dev/null | grep '^@reply' | tail -n 1)
    end=$(date +%s%N)
    case $out in
        "@reply callback "*) ;;
        *) echo "the driver failed: $out" >&2; exit 1 ;;
    esac
    echo "$(( (end - start) / 1000000 )) ${out##* }"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] / 1000 }'; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
readings=()
printf '%8s %15s %15s\n' threads "first reading" "ten more steps"
for threads in 1 2 6; do
    script "$threads" 1 >"$work/first.jsonl"
    script "$threads" 11 >"$work/eleven.jsonl"
    : >"$work/first.ms"
    : >"$work/more.ms"
    for ((r = 0; r < runs; r++)); do
        read -r first reading < <(run "$work/first.jsonl")
        read -r eleven _ < <(run "$work/eleven.jsonl")
        echo "$first" >>"$work/first.ms"
        echo $((eleven - first)) >>"$work/more.ms"
    done
    readings+=("$reading")
    printf '%8d %14ss %14ss\n' "$threads" "$(median <"$work/first.ms")" "$(median <"$work/more.ms")"
done
echo "first exploitability: ${readings[*]}"
if [ "$(printf '%s\n' "${readings[@]}" | sort -u | wc -l)" -ne 1 ]; then
    echo "the thread counts read different exploitabilities" >&2
    exit 1
fi
