#!/usr/bin/env bash
# The main job's tracking time per event (first event to last acknowledgement, as vorn_demo
# prints it) now against the same main job at an earlier revision, both built in Release and run
# in turns on this machine in one run of this script, so that both meet the same disk and load.
#
#   bash scripts/main-job-then-now.sh [--then REV] [--runs N] [--events N]
#
# REV defaults to 5e683dd, the last revision before the tracking database and the delivery path
# were reworked (synchronous=FULL, every acknowledgement compressed, the main job polling every
# 5 ms). The earlier revision is checked out in build-then/src (a detached worktree) and built in
# build-then/src/build-demo; the present one in build-demo (scripts/demo.sh). Prints each run's
# figure, the medians and their ratio beside its target (at most 0.5), and the medians of the two
# phases the demo reports (intake with the forced save; the syncs after it); exits 1 when a run
# did not deliver every event.
set -euo pipefail
cd "$(dirname "$0")/.."
then_rev=5e683dd
runs=7
events=10000
while [ $# -gt 0 ]; do
  case "$1" in
    --then) then_rev="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --events) events="$2"; shift 2 ;;
    *) echo "usage: $0 [--then REV] [--runs N] [--events N]" >&2; exit 2 ;;
  esac
done

src=build-then/src
if [ -d "$src" ]; then
  git -C "$src" checkout --quiet --detach "$then_rev"
else
  mkdir -p build-then
  git worktree prune  # a worktree whose folder was removed is forgotten first
  git worktree add --quiet --detach "$src" "$then_rev"
fi
cmake -S "$src" -B "$src/build-demo" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORN_BUILD_TESTS=ON \
  -DVORN_BUILD_BENCH=OFF >/dev/null
cmake --build "$src/build-demo" -j "$(nproc)" --target vorn_demo >/dev/null
bash scripts/demo.sh --build-only >/dev/null

# One run of the demo in `dir`: its microseconds per event, and those of its two phases (the
# intake with the forced save, then the syncs until the last acknowledgement), or "failed".
figure() {
  local out
  out=$(cd "$1" && ./build-demo/demo/vorn_demo --events "$events" 2>/dev/null) || true
  if grep -q "^every event acknowledged" <<<"$out"; then
    local total intake tracking
    total=$(sed -n 's/^  microseconds\/event: *//p' <<<"$out")
    read -r tracking intake < <(sed -n 's/^  tracking: *\([0-9.]*\) s .*intake and save \([0-9.]*\) s.*/\1 \2/p' <<<"$out")
    awk -v t="$total" -v i="$intake" -v k="$tracking" -v n="$events" \
      'BEGIN { printf "%s %.2f %.2f\n", t, i * 1e6 / n, (k - i) * 1e6 / n }'
  else
    echo failed
  fi
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

then_figures=()
now_figures=()
then_intake=()
now_intake=()
then_sync=()
now_sync=()
for ((i = 1; i <= runs; i++)); do
  read -r t ti ts < <(figure "$src")
  read -r n ni ns < <(figure .)
  echo "run $i: then $t us/event, now $n us/event"
  if [ "$t" = failed ] || [ "$n" = failed ]; then
    echo "a run did not deliver every event" >&2
    exit 1
  fi
  then_figures+=("$t")
  now_figures+=("$n")
  then_intake+=("$ti")
  now_intake+=("$ni")
  then_sync+=("$ts")
  now_sync+=("$ns")
done
m() { printf '%s\n' "$@" | median; }
awk -v t="$(m "${then_figures[@]}")" -v n="$(m "${now_figures[@]}")" \
  -v ti="$(m "${then_intake[@]}")" -v ni="$(m "${now_intake[@]}")" \
  -v ts="$(m "${then_sync[@]}")" -v ns="$(m "${now_sync[@]}")" -v rev="$then_rev" -v runs="$runs" 'BEGIN {
  printf "medians of %d runs in turns, now against %s:\n", runs, rev
  printf "  intake and forced save:            now %.2f us/event, then %.2f: %.2f\n", ni, ti, ni / ti
  printf "  syncs until the last acknowledgement: now %.2f us/event, then %.2f: %.2f\n", ns, ts, ns / ts
  r = n / t
  printf "main job, first event to last acknowledgement: now %.2f us/event, at %s %.2f us/event\n", n, rev, t
  printf "main job, now against %s: %.2f (target <= 0.50: %s)\n", rev, r, r <= 0.5 ? "met" : "MISSED"
}'
