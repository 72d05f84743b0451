#!/usr/bin/env bash
# Serves a demo promotion video on 127.0.0.1 for trying the start menu's cross-promotion banner
# without the publisher's server: a four-second clip made by ffmpeg, and the list entry that
# names it, printed for the configuration.
#
#   tools/serve_cross_promotion.sh [PORT] [DIR]   (default port 8765, a temporary directory)
#
# The clip is written to DIR as CrossPromotion_Demo.mp4 and served until Ctrl-C.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
port="${1:-8765}"
dir="${2:-}"
for tool in ffmpeg python3; do
    command -v "$tool" >/dev/null || { echo "serve_cross_promotion: needs $tool" >&2; exit 1; }
done
if [[ -z "$dir" ]]; then
    dir="$(mktemp -d)"
    trap 'rm -rf "$dir"' EXIT
fi
mkdir -p "$dir"

# A game of life in the colours of a puzzle game, with its name bobbing over it.
ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i "life=s=80x80:mold=25:r=12:ratio=0.15:death_color=#26305e:life_color=#ff9a2e:mold_color=#5a3a8a" \
    -t 4 -vf "scale=320:320:flags=neighbor,fps=25,drawtext=fontfile=$root/content/fonts/DejaVuSans-Bold.ttf:text='FusePop':fontsize=58:fontcolor=white:borderw=5:bordercolor=0x202a40:x=(w-tw)/2:y=h*0.70+6*sin(t*4)" \
    -c:v libx264 -pix_fmt yuv420p "$dir/CrossPromotion_Demo.mp4"

cat <<LIST
Cross-promotion list (the value of ns_game_cross_promotion_json_multi):
{"Items":[{"gameName":"FusePop AND","videoName":"FusePop","videoUrl":"http://127.0.0.1:$port/CrossPromotion_Demo.mp4","clickUrl":"https://example.com/fusepop","identifier":"com.example.fusepop","weight":"10"}]}
LIST
echo "Serving $dir on http://127.0.0.1:$port/ (Ctrl-C stops)"
python3 -m http.server --bind 127.0.0.1 --directory "$dir" "$port"
