#!/usr/bin/env bash
# Renders the demo provider's media with the ffmpeg CLI. Small pictures keep
# the build and CI fast; the content only has to be real, decodable media.
set -euo pipefail
out=${1:?usage: make-media.sh OUTPUT_DIR}
tmp="$out.tmp"
rm -rf "$tmp"
mkdir -p "$tmp/live"

ff() { "${FFMPEG:-ffmpeg}" -nostdin -hide_banner -loglevel error -y "$@"; }
video=(-c:v libx264 -preset veryfast -crf 32 -pix_fmt yuv420p -r 25 -g 50 -keyint_min 50 -sc_threshold 0)
audio=(-c:a aac -b:a 48k -ar 48000)

# Live: a 16 s loop of eight 2 s segments; the server slides a window over it and
# shifts timestamps so the loop plays without a seam. 16 s holds a whole number
# of video frames (400) and of AAC frames (750), which keeps both continuous.
ff -f lavfi -i "testsrc2=size=320x180:rate=25:duration=16" \
   -f lavfi -i "sine=frequency=440:beep_factor=4:sample_rate=48000:duration=16" \
   "${video[@]}" -force_key_frames "expr:gte(t,n_forced*2)" "${audio[@]}" -frames:a 750 \
   -f hls -hls_time 2 -hls_list_size 0 -hls_segment_filename "$tmp/live/seg%03d.ts" "$tmp/live/loop.m3u8"

# Film: 90 s test pattern with a tone.
ff -f lavfi -i "testsrc=size=320x180:rate=25:duration=90" \
   -f lavfi -i "sine=frequency=330:sample_rate=48000:duration=90" \
   "${video[@]}" "${audio[@]}" -movflags +faststart "$tmp/film.mp4"

# Episode: 100 s whose last 25 s are a dark still picture without sound,
# the shape of closing credits.
ff -f lavfi -i "testsrc2=size=320x180:rate=25:duration=75" \
   -f lavfi -i "sine=frequency=523:sample_rate=48000:duration=75" \
   -f lavfi -i "color=c=0x0c0c10:size=320x180:rate=25:duration=25" \
   -f lavfi -i "anullsrc=r=48000:cl=mono" \
   -filter_complex "[3:a]atrim=duration=25[silence];[0:v][1:a][2:v][silence]concat=n=2:v=1:a=1[v][a]" \
   -map "[v]" -map "[a]" "${video[@]}" "${audio[@]}" -movflags +faststart "$tmp/episode.mp4"

# The same episode with its credits as they usually look: white names slowly
# scrolling up over black.
lines=(Regie "Anna Berger" "" Drehbuch "Jonas Keller" "" Kamera "Mira Hoffmann" ""
       Schnitt "Paul Wagner" "" Musik "Lena Schulz" "" Ton "Tim Richter" ""
       Darsteller "Eva Braun" "Max Vogel" "Nina Koch" "Leo Hartmann" ""
       Produktion "Orvanta Studios" "" "Gefördert von" "Filmfonds Köln")
printf '%s\n' "${lines[@]}" "${lines[@]}" > "$tmp/credits.txt"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
ff -f lavfi -i "testsrc2=size=320x180:rate=25:duration=75" \
   -f lavfi -i "sine=frequency=523:sample_rate=48000:duration=75" \
   -f lavfi -i "color=c=black:size=320x180:rate=25:duration=25" \
   -f lavfi -i "anullsrc=r=48000:cl=mono" \
   -filter_complex "[2:v]drawtext=fontfile=$font:textfile=$tmp/credits.txt:fontcolor=white:fontsize=12:line_spacing=4:x=(w-text_w)/2:y=h-t*14[credits];[3:a]atrim=duration=25[silence];[0:v][1:a][credits][silence]concat=n=2:v=1:a=1[v][a]" \
   -map "[v]" -map "[a]" "${video[@]}" "${audio[@]}" -movflags +faststart "$tmp/episode-scroll.mp4"
rm -f "$tmp/credits.txt"

# An episode with a 3 s fade to black and a second of black in the middle
# (45 s to 49 s), a scene change that is no credits, and the usual dark end.
ff -f lavfi -i "testsrc2=size=320x180:rate=25:duration=75" \
   -f lavfi -i "sine=frequency=523:sample_rate=48000:duration=75" \
   -f lavfi -i "color=c=0x0c0c10:size=320x180:rate=25:duration=25" \
   -f lavfi -i "anullsrc=r=48000:cl=mono" \
   -filter_complex "[0:v]split[a][b];[a]trim=0:49,fade=t=out:st=45:d=3[a1];[b]trim=49:75,setpts=PTS-STARTPTS[b1];[a1][b1]concat=n=2:v=1:a=0[scene];[3:a]atrim=duration=25[silence];[scene][1:a][2:v][silence]concat=n=2:v=1:a=1[v][a]" \
   -map "[v]" -map "[a]" "${video[@]}" "${audio[@]}" -movflags +faststart "$tmp/episode-fade.mp4"

# Two audio tracks and a subtitle track, for track selection.
cat > "$tmp/subs.srt" <<'SRT'
1
00:00:01,000 --> 00:00:09,000
Untertitel: Grüße aus dem Demo-Studio

2
00:00:10,000 --> 00:00:19,000
Zweite Zeile – Straße, Köln & Zürich

3
00:00:20,000 --> 00:00:29,000
Dritte Zeile
SRT
ff -f lavfi -i "smptebars=size=320x180:rate=25:duration=30" \
   -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=30" \
   -f lavfi -i "sine=frequency=880:sample_rate=48000:duration=30" \
   -i "$tmp/subs.srt" \
   -map 0:v -map 1:a -map 2:a -map 3:s "${video[@]}" "${audio[@]}" -c:s mov_text \
   -metadata:s:a:0 language=deu -metadata:s:a:0 title=Deutsch \
   -metadata:s:a:1 language=eng -metadata:s:a:1 title=English \
   -metadata:s:s:0 language=deu -metadata:s:s:0 title=Deutsch \
   -movflags +faststart "$tmp/multitrack.mp4"
# Film as HLS: one 20 s film in three qualities, 2 s segments, finished playlists.
for variant in low:256x144 mid:320x180 high:480x270; do
  name=${variant%%:*}
  mkdir -p "$tmp/vod/$name"
  ff -f lavfi -i "testsrc2=size=${variant#*:}:rate=25:duration=20" \
     -f lavfi -i "sine=frequency=660:sample_rate=48000:duration=20" \
     "${video[@]}" -force_key_frames "expr:gte(t,n_forced*2)" "${audio[@]}" \
     -f hls -hls_time 2 -hls_list_size 0 -hls_playlist_type vod \
     -hls_segment_filename "$tmp/vod/$name/seg%03d.ts" "$tmp/vod/$name/index.m3u8"
done
rm -f "$tmp/subs.srt" "$tmp/live/loop.m3u8"

rm -rf "$out"
mv "$tmp" "$out"
