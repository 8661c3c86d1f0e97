#!/usr/bin/env bash
# Records the packaged pronunciations of the built-in lesson (日, 月, 山) with the reference server's
# own voice pipeline (espeak-ng reading the reviewed pinyin of server/content/curriculum.json at the slow
# pace of a character voice, lame at 48 kbit/s mono), into app/assets/audio/golden/. The output is committed; run this again only when
# the voice pipeline changes.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=app/assets/audio/golden
mkdir -p "$out"
for entry in ri:1 yue:2 shan:3; do
  name=${entry%%:*}
  id=${entry##*:}
  pinyin=$(python3 -c "import json,sys; d=json.load(open('server/content/curriculum.json')); print(next(c for c in d['characters'] if c['id']==$id)['speech']['char'])")
  espeak-ng -v cmn-latn-pinyin -s 100 -g 4 --stdout -- "$pinyin" | lame --quiet -b 48 -m m - "$out/${name}_char.mp3"
  echo "$out/${name}_char.mp3: $pinyin"
done
