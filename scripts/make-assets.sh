#!/usr/bin/env bash
# Regenerates the whole asset pack from what is in the repository: the pictures (drawn by
# scripts/assets/draw_pictures.py with emblems from the game-icons set), the sound effects
# (synthesised with sox), the background music (composed by scripts/assets/compose_music.py,
# given its room with sox and encoded with oggenc) and the application icons.
# Installs its tools when they are missing. Noise and dither use sox -R (the same random numbers
# on every run), so a run makes the same files again. The generated files are committed, so building and
# playing never need this script.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
icons_version=1.2.4   # @iconify-json/game-icons, CC BY 3.0
font=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
python=/usr/bin/python3   # the system Python, which has the Debian PIL

bash "$root/scripts/install-deps.sh" --assets

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack --silent "@iconify-json/game-icons@$icons_version" >/dev/null && tar xzf ./*.tgz)
icons="$work/package/icons.json"

echo "make-assets: pictures"
rm -rf "$root/assets/cards" "$root/assets/ui" "$root/data/icons"
"$python" "$root/scripts/assets/draw_pictures.py" "$icons" "$font" "$root"

echo "make-assets: sounds"
audio="$root/assets/audio"
rm -rf "$audio"
mkdir -p "$audio"
fmt=(-r 44100 -c 2 -b 16)
cd "$work"
# draw: a short soft swish of a card sliding off the deck
sox -R -n "${fmt[@]}" "$audio/draw.wav" synth 0.22 pinknoise band 2600 1800 fade q 0.015 0.22 0.17 gain -n -9
# play: a muffled tap of the card on the table under a plucked low note
sox -R -n "${fmt[@]}" tap.wav synth 0.07 brownnoise lowpass 900 fade q 0.002 0.07 0.06
sox -R -n "${fmt[@]}" pluck.wav synth 0.35 pluck E4 fade q 0.001 0.35 0.3 lowpass 2500
sox -R -m tap.wav pluck.wav "$audio/play.wav" gain -n -7
# shuffle: a riffle, noise cut into quick bursts
sox -R -n "${fmt[@]}" "$audio/shuffle.wav" synth 0.75 pinknoise band 3200 2400 tremolo 22 95 fade q 0.05 0.75 0.3 \
    gain -n -9
# victory: a rising plucked arpeggio in C major with a little room
for spec in C4:0 E4:0.14 G4:0.28 C5:0.42 E5:0.56; do
    sox -R -n "${fmt[@]}" "v_${spec%%:*}.wav" synth 1.6 pluck "${spec%%:*}" fade q 0.002 1.6 1.2 pad "${spec##*:}"
done
sox -R -m v_*.wav arpeggio.wav
sox -R arpeggio.wav "$audio/victory.wav" lowpass 3500 reverb 30 gain -n -6
# background music: composed as a seamless loop; the reverb runs over three copies and the middle
# one is kept, so the reverb's tail also wraps around the loop point. It is mixed down to one
# channel: decoding it is most of what the idle game spends while it plays, half as much as for
# two, and the reverb's width is all the two channels differed by (13 dB under the sum).
"$python" "$root/scripts/assets/compose_music.py" raw.wav
sox -R raw.wav raw.wav raw.wav -c 2 triple.wav remix 1 1 gain -8
sox -R triple.wav wet.wav lowpass 5000 reverb 50 50 80 100 20
sox -R wet.wav loop.wav trim 48 48 remix 1,2 gain -n -17
oggenc -Q -q 2 --serial 1 -o "$audio/bgm.ogg" loop.wav

echo "make-assets: peaks (dBFS)"
for f in "$audio"/*.wav "$audio"/bgm.ogg; do
    printf '  %-12s %s\n' "$(basename "$f")" "$(sox "$f" -n stats 2>&1 | awk '/Pk lev dB/ {print $4}')"
done
du -sh "$root/assets" | awk '{print "make-assets: the asset tree holds " $1}'
