#!/usr/bin/env bash
# Takes the README's screenshots from the application's own window (Main.qml) while the end-to-end
# pass drives it against the reference server, on an X server so shadows are drawn too.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2 --target tst_app_e2e tst_games_e2e tst_books_e2e tst_insights_e2e
for pass in tst_app_e2e tst_games_e2e tst_books_e2e tst_insights_e2e; do
  QT_QPA_PLATFORM=xcb MINGTU_TEST_BINARY_DIR="$PWD/build" \
    xvfb-run -a -s "-screen 0 1280x800x24" tests/support/with-keyring.sh "build/tests/$pass"
done
mkdir -p docs/screenshots
cp build/screens/xcb/e2e_sign_in.png docs/screenshots/sign-in.png
cp build/screens/xcb/e2e_child_selection.png docs/screenshots/child-selection.png
for step in recognize practice write test summary; do
  cp "build/screens/xcb/e2e_learn_$step.png" "docs/screenshots/learn-$step.png"
done
cp build/screens/xcb/e2e_learn_write_strokes.png docs/screenshots/learn-write-strokes.png
for page in home map hub review parent_report; do
  cp "build/screens/xcb/e2e_$page.png" "docs/screenshots/${page//_/-}.png"
done
cp build/screens/xcb/e2e_game_hub.png docs/screenshots/game-hub.png
for shot in find_char find_char_result whack_a_mole whack_a_mole_result sort sort_result; do
  cp "build/screens/xcb/e2e_$shot.png" "docs/screenshots/game-${shot//_/-}.png"
done
cp build/screens/xcb/e2e_book_shelf.png docs/screenshots/book-shelf.png
cp build/screens/xcb/e2e_book_page.png docs/screenshots/book-page.png
for shot in ai_recommend placement_question placement_result learning_analysis; do
  cp "build/screens/xcb/e2e_$shot.png" "docs/screenshots/${shot//_/-}.png"
done
echo "docs/screenshots/ updated"
