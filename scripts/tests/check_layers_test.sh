#!/bin/sh
# scripts/check-layers passes on the sources as they are and fails, naming the file, once a copy
# of them gains an include that points up, in the application (also between two folders of its
# screens, ui) or in the core.
set -eu
root="$(cd "$(dirname "$0")/../.." && pwd)"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# A fresh copy of the two trees the check reads.
copy_tree() {
  rm -rf "$scratch/tree"
  mkdir -p "$scratch/tree/core" "$scratch/tree/app"
  cp -R "$root/core/CMakeLists.txt" "$root/core/src" "$scratch/tree/core/"
  cp "$root/app/CMakeLists.txt" "$scratch/tree/app/"
  for floor in $(sed -n 's/^set(APP_FOLDERS \([^)]*\)).*/\1/p' "$root/app/CMakeLists.txt"); do
    cp -R "$root/app/$floor" "$scratch/tree/app/"
  done
}

copy_tree
"$root/scripts/check-layers" "$scratch/tree" >"$scratch/out" 2>&1 ||
  fail "the sources as they are fail the check: $(cat "$scratch/out")"

# Each case: the file that gains the include, the included header, the expected message. Folders
# that share a floor in the README (documents, media) still include only one way. The composer
# opens the card sheets, so a card sheet including the composer closes a circle.
while IFS='|' read -r file header message; do
  copy_tree
  printf '#include "%s"\n' "$header" >>"$scratch/tree/$file"
  if "$root/scripts/check-layers" "$scratch/tree" >"$scratch/out" 2>&1; then
    fail "$file including $header passes the check"
  elif ! grep -qxF "$message" "$scratch/out"; then
    fail "$file including $header: expected '$message', got: $(cat "$scratch/out")"
  fi
done <<'CASES'
app/media/text_card.h|state/app_settings.h|app/media/text_card.h: includes state/app_settings.h, which lies above media
app/media/media_engine.cpp|ui/shell/tolvara_app.h|app/media/media_engine.cpp: includes ui/shell/tolvara_app.h, which lies above media
app/platform/app_log.cpp|theme/theme.h|app/platform/app_log.cpp: includes theme/theme.h, which lies above platform
app/theme/theme.cpp|brand/tolvara_mark.h|app/theme/theme.cpp: includes brand/tolvara_mark.h, which lies above theme
app/documents/document_budget.cpp|media/text_card.h|app/documents/document_budget.cpp: includes media/text_card.h, which lies above documents
app/values/setting_values.h|platform/app_log.h|app/values/setting_values.h: includes platform/app_log.h, which lies above values
app/ui/cards/card_look.h|ui/compose/text_card_preview.h|app/ui/cards/card_look.h: includes ui/compose/text_card_preview.h, which lies above ui/cards
app/ui/sheets/sheet_dialog.cpp|ui/shell/tolvara_app.h|app/ui/sheets/sheet_dialog.cpp: includes ui/shell/tolvara_app.h, which lies above ui/sheets
app/ui/settings/data_sections.cpp|ui/shell/tolvara_root.h|app/ui/settings/data_sections.cpp: includes ui/shell/tolvara_root.h, which lies above ui/settings
core/src/model/post.h|publish/publish_options.h|core/src/model/post.h: includes publish/publish_options.h, which lies above model
CASES

# A folder of ui that the written order leaves out fails too.
copy_tree
mkdir "$scratch/tree/app/ui/gallery"
printf '#include "ui/sheets/sheet_dialog.h"\n' >"$scratch/tree/app/ui/gallery/gallery_screen.cpp"
message="app/ui/gallery/gallery_screen.cpp: folder ui/gallery is not a layer in app/CMakeLists.txt"
if "$root/scripts/check-layers" "$scratch/tree" >"$scratch/out" 2>&1; then
  fail "a folder of ui missing from the order passes the check"
elif ! grep -qxF "$message" "$scratch/out"; then
  fail "a folder of ui missing from the order: expected '$message', got: $(cat "$scratch/out")"
fi

[ "$failures" -eq 0 ] || exit 1
echo "check-layers: all cases pass"
