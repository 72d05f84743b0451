#!/usr/bin/env bash
# Draws docs/screenshots/ anew: six moments of one level of the meadow and of the canyon, three
# close-ups (a gate choice, a tall stack, a boss landing on the bridge), an obstacle section of
# each of these themes, three moments of a glacier level, bombs lost on an obstacle, a boss's
# final blow, a bonus level's end, a boss fight with the balloon bomb skin, the start screen with
# a seven-digit balance at 540x960 and on a tall 20:9 screen, the shop's pages and the house ads
# of a normal start (the win screen's video button, the rewarded video playing, the shop's video
# offer), rendered offscreen by the built game (build/blastline; build it with ./run.sh or
# ./test.sh first). Each picture is its own run from a fresh progress store, replaying an input
# script with a fixed 1/60 s step, so the same frame number always shows the same moment. Runs
# that start with the splash count their frames and script times from the level's first frame
# (--from-scene MyLevel), so the splash's varying length moves nothing.
#
#   tools/take_screenshots.sh [OUTPUT_DIR]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
game="$root/build/blastline"
scripts="$root/tests/data/scripts"
out="${1:-$root/docs/screenshots}"
[[ -x "$game" ]] || { echo "take_screenshots: $game is missing; build the game first" >&2; exit 1; }
command -v sqlite3 >/dev/null || { echo "take_screenshots: needs the sqlite3 command" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
echo '[]' >"$work/idle.json"
cat >"$work/hold.json" <<'EOF'
[{"t": 0.2, "type": "down", "x": 0.5, "y": 0.7}, {"t": 0.7, "type": "up", "x": 0.5, "y": 0.7}]
EOF

# shot NAME SCENE PROGRESS SCRIPT FRAMES [ARGS...]: PROGRESS is the saved progress as SQL values
# of the key-value table, e.g. "('SelectedTheme', 2), ('PlayerCoins', 100)"; ARGS go to the game.
shot() {
    local name=$1 scene=$2 progress=$3 script=$4 frames=$5
    shift 5
    local data="$work/$name"
    mkdir -p "$data"
    sqlite3 "$data/progress.db" \
        "CREATE TABLE kv(key TEXT PRIMARY KEY, value); INSERT INTO kv VALUES $progress;"
    SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$game" --scene "$scene" --seed 1 \
        --data-dir "$data" --input-script "$script" --frames "$frames" \
        --log "$data/log.txt" --screenshot "$out/$name.png" "$@" >/dev/null 2>&1 ||
        { echo "take_screenshots: the run for $name failed; see its log:" >&2; cat "$data/log.txt" >&2
          touch "$work/failed"; return 1; }
    echo "$out/$name.png"
}

# The pictures are independent runs: draw them side by side, each with two software-renderer
# threads and as many at once as there are pairs of cores, so the machine is not swamped.
export LP_NUM_THREADS=2
max_runs=$((($(nproc) + 1) / 2))
launch() {
    while (($(jobs -rp | wc -l) >= max_runs)); do wait -n || true; done
    "$@" &
}
while read -r name theme level script frames; do
    launch shot "$name" MyLevel "('SelectedTheme', $theme), ('Theme${theme}_CurrentLevel', $level)" \
        "$script" "$frames"
done <<EOF
meadow_start 1 2 $work/idle.json 30
meadow_truck 1 2 $scripts/t1_l2_win.json 707
meadow_stack 1 2 $scripts/t1_l2_win.json 955
meadow_boss 1 2 $scripts/t1_l2_win.json 1635
meadow_win 1 2 $scripts/t1_l2_win.json 1960
meadow_lose 1 2 $work/hold.json 1924
canyon_start 2 3 $work/idle.json 30
canyon_truck 2 3 $scripts/t2_l3_win.json 542
canyon_stack 2 3 $scripts/t2_l3_win.json 955
canyon_boss 2 3 $scripts/t2_l3_win.json 1961
canyon_win 2 3 $scripts/t2_l3_win.json 2380
canyon_lose 2 3 $work/hold.json 2191
meadow_obstacles 1 2 $scripts/t1_l2_win.json 130
canyon_obstacles 2 2 $scripts/t2_l2_win.json 113
meadow_gate 1 2 $scripts/t1_l2_win.json 270
canyon_tower 2 3 $scripts/t2_l3_win.json 1532
meadow_landing 1 2 $scripts/t1_l2_win.json 1720
glacier_boss 3 2 $scripts/t3_l2_win.json 1845
glacier_win 3 2 $scripts/t3_l2_win.json 2350
glacier_obstacles 3 2 $scripts/t3_l2_win.json 700
glacier_loss 3 1 $scripts/t3_l1_win.json 890
canyon_boss_down 2 3 $scripts/t2_l3_win.json 2050
meadow_bonus 1 9 $scripts/t1_l9_win.json 2100
EOF
# The start screen with a seven-digit balance, on the usual screen and on a tall 20:9 phone.
long="('SelectedTheme', 1), ('Theme1_CurrentLevel', 2), ('PlayerCoins', 1234567)"
launch shot start_long_balance MyLevel "$long" "$work/idle.json" 30
launch shot start_tall MyLevel "$long" "$work/idle.json" 30 --size 540x1200
# The balloon bomb skin bought and selected: its bombs fly at the boss and let balloons go.
launch shot balloon_boss MyLevel "('SelectedTheme', 1), ('Theme1_CurrentLevel', 2), ('SelectedBomb', 4),
    ('UnlockedBombs', '1 4')" "$scripts/t1_l2_win.json" 1635
# The shop with enough coins for the golden skin but not the neon one; the confirmation is the
# golden skin's item pressed.
cat >"$work/buy_golden.json" <<'EOF'
[{"t": 0.3, "type": "down", "x": 0.73, "y": 0.33}, {"t": 0.4, "type": "up", "x": 0.73, "y": 0.33}]
EOF
shop="('PlayerCoins', 18250), ('UnlockedThemes', '1 2'), ('SelectedTheme', 2)"
launch shot shop_bombs MyStore "$shop" "$work/idle.json" 20
launch shot shop_themes MyStore "$shop, ('ShopCurrentTab', 0)" "$work/idle.json" 20
launch shot shop_confirm MyStore "$shop" "$work/buy_golden.json" 40
# A normal start: the splash starts the services (the house ads among them) and then opens the
# level, whose script and frames count from there; the level is won about 30 s in. The second
# run then presses the win screen's video button and shows the video three seconds in.
python3 - "$scripts/t1_l2_win.json" "$work" <<'EOF'
import json, sys
events = json.load(open(sys.argv[1]))
events += [{"t": 31.7, "type": "down", "x": 0.5, "y": 0.68},
           {"t": 31.8, "type": "up", "x": 0.5, "y": 0.68}]
json.dump(events, open(sys.argv[2] + "/win_video.json", "w"))
EOF
level="('SelectedTheme', 1), ('Theme1_CurrentLevel', 2)"
launch shot ads_win_video_button Splash "$level" "$scripts/t1_l2_win.json" 1900 --from-scene MyLevel
launch shot ads_rewarded_video Splash "$level" "$work/win_video.json" 2090 --from-scene MyLevel
# A normal start with too few coins for the golden skin and a house video loaded: the start
# menu's shop button, then the golden skin's item offers the video.
cat >"$work/shop_video.json" <<'EOF'
[{"t": 0.5, "type": "down", "x": 0.19, "y": 0.875}, {"t": 0.6, "type": "up", "x": 0.19, "y": 0.875},
 {"t": 1.5, "type": "down", "x": 0.73, "y": 0.33}, {"t": 1.6, "type": "up", "x": 0.73, "y": 0.33}]
EOF
launch shot shop_video_offer Splash "('PlayerCoins', 120)" "$work/shop_video.json" 130 \
    --from-scene MyLevel
# A normal start whose remote configuration puts the banner at the top: the level's top bar sits
# under it.
cp -r "$root/content" "$work/content_top_banner"
cat >"$work/content_top_banner/settings/remote_config_default.json" <<'EOF'
{"entries": {"ns_ad_banner_position": "top"}, "state": "UPDATE"}
EOF
launch shot ads_top_banner Splash "$level" "$work/idle.json" 90 --content "$work/content_top_banner"
wait
[[ ! -e "$work/failed" ]]
