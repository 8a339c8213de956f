#!/usr/bin/env bash
# Lays out a program folder: "system/" (the shipped data, replaced as a
# whole), "user/" and "user/nls/" (the player's own files, never touched
# when present), "boards/" (the default boards laid anew, other boards
# kept) and the advertising module "plakard.so" (the stand-in, from the
# build folder $VURNORVEXI_BUILD_DIR, by default build/, when it is built).
# Last, the upgrades applied so far, kept in "upgrades/" under their names
# in the folder, are laid again over what the layout laid anew (system/,
# the default boards, the module), so they stay in use; any other copy
# there (a player's board, from an older run) is never laid.
# Downloaded upgrades not yet applied (system/gzlist and the stored files
# it names below system/) are kept through the replacement of system/.
#
# Everything is laid in the folder itself: a file is laid as a new file
# renamed into its place, so a symbolic link (or a second name of a file
# outside) there is replaced, never written through. An entry of the wrong
# kind where the layout lays a file or needs a folder (a folder in the place
# of a default board, a file or a link in the place of boards/, user/,
# user/nls/ or upgrades/) is moved aside as "<name>.moved-<n>"; system/ is
# replaced whatever it is. Each such entry is told on the error output, and
# the layout goes on: it never stops over one entry. The exit status is 1
# when something could not be laid.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dest=${1:?usage: layout.sh <program folder>}
build=${VURNORVEXI_BUILD_DIR:-$top/build}
me=layout.sh  # heads the messages of entries.sh
# shellcheck source-path=SCRIPTDIR source=start/entries.sh
. "$top/tools/start/entries.sh"
enter_folder "$dest"
failed=0

# The downloaded upgrades held while system/ is replaced, in a folder of the
# layout's own: one that is left by a layout cut short is used again, but
# only when it holds plain files and folders alone.
held=.held-upgrades
if present "$held" && { [ -L "$held" ] || [ ! -d "$held" ] ||
  [ -n "$(find "$held" ! -type d ! -type f -print -quit 2>/dev/null)" ]; }; then
  set_aside "$held" "$(kind_of "$held"), not a folder of plain files" || failed=1
fi
list=system/gzlist
# Holds the list and the stored files it names below system/.
hold_downloads() {
  local listed stored
  [ -s "$list" ] || return 0
  if [ ! -r "$list" ]; then
    say "$list cannot be read; it goes with system/, and so do the downloaded files it names"
    return 0
  fi
  mkdir -p -- "$held/system" && listed=$(mktemp) || return 1
  # The listed names in one spelling ("./system/a.gz", "system//a.gz"),
  # from the list's first MiB only: the applier refuses a larger list whole
  # and leaves it as it is, so this work stays bounded too.
  head -c 1048576 -- "$list" |
    sed -e 's/\r$//' -e 's#//*#/#g' -e ':a' -e 's#\(^\|/\)\./#\1#' -e 'ta' >"$listed"
  # find follows no symbolic link: only files that lie in system/ itself.
  find system -type f -name '*.gz' -print0 | while IFS= read -r -d '' stored; do
    case $stored in *[[:cntrl:]]*) continue ;; esac
    if grep -aqxF -- "$stored" "$listed"; then
      mkdir -p -- "$held/$(dirname -- "$stored")" && mv -f -- "$stored" "$held/$stored"
    fi
  done
  rm -f -- "$listed"
  if [ -f "$held/$list" ]; then
    # Added to the list that a layout cut short holds.
    cat -- "$list" >>"$held/$list" && rm -f -- "$list"
  else
    mv -f -- "$list" "$held/$list"
  fi
}
if [ -d system ] && [ ! -L system ] && present "$list"; then
  if [ -f "$list" ] && [ ! -L "$list" ]; then
    hold_downloads || failed=1
  else
    say "$list is $(kind_of "$list"), not a list of upgrades; it goes with system/"
  fi
fi

# system/: replaced as a whole, whatever is there.
if present system && { [ -L system ] || [ ! -d system ]; }; then
  say "system is $(kind_of system); replaced it with the shipped folder"
fi
if ! rm -rf -- system 2>/dev/null; then
  # Folders in it that its owner may not read or change.
  [ -L system ] || chmod -R u+rwx -- system 2>/dev/null
  rm -rf -- system 2>/dev/null || set_aside system "a folder that cannot be removed" || failed=1
fi
if mkdir -- system && cp -a -- "$top/data/system/." system/; then
  if [ -d "$held/system" ]; then
    if cp -a -- "$held/system/." system/; then rm -rf -- "$held"; else
      say "the downloaded upgrades in $held/ cannot be put back; they wait for the next start"
      failed=1
    fi
  fi
else
  say "system/ cannot be laid out"
  failed=1
fi

if need_folder user; then need_folder user/nls || failed=1; else failed=1; fi
boards=0
if need_folder boards; then boards=1; else failed=1; fi
shipped_boards=()
for from in "$top"/data/boards/*; do
  [ -f "$from" ] && shipped_boards+=("${from##*/}")
done
if [ "$boards" = 1 ]; then
  for name in "${shipped_boards[@]}"; do lay "$top/data/boards/$name" "boards/$name" || failed=1; done
fi
module=$build/standin/ad-module/plakard.so
if [ -f "$module" ]; then lay "$module" plakard.so || failed=1; fi

# The kept upgrades, laid again: plain files only, never one below a
# symbolic link, an unfinished one of a killed applier
# ("<name>.tmp-<process>-<n>") or a list of upgrades.
lay_again() {
  local kept=$1
  if [ -L "$kept" ] || [ ! -f "$kept" ]; then
    say "$(shown "$kept") is $(kind_of "$kept"); it is not laid"
  else
    mkdir -p -- "$(dirname -- "${kept#upgrades/}")" && lay "$kept" "${kept#upgrades/}" || failed=1
  fi
}
if present upgrades; then
  if [ -L upgrades ] || [ ! -d upgrades ]; then
    set_aside upgrades "$(kind_of upgrades), not a folder" || failed=1
  elif [ ! -r upgrades ] || [ ! -x upgrades ]; then
    say "upgrades cannot be read; the upgrades kept in it are not laid"
    failed=1
  else
    if present upgrades/system; then
      # Collected first, so that what is laid never changes what is found;
      # find follows no symbolic link, and tells a folder it cannot read.
      mapfile -d '' found < <(find upgrades/system \( -path upgrades/system/gzlist -o \
        -regex '.*\.tmp-[0-9]+-[0-9]+' \) -prune -o ! -type d -print0)
      for kept in "${found[@]}"; do lay_again "$kept"; done
    fi
    if [ "$boards" = 1 ] && present upgrades/boards; then
      if [ -L upgrades/boards ] || [ ! -d upgrades/boards ]; then
        lay_again upgrades/boards
      else
        for name in "${shipped_boards[@]}"; do
          if present "upgrades/boards/$name"; then lay_again "upgrades/boards/$name"; fi
        done
      fi
    fi
    if present upgrades/plakard.so; then lay_again upgrades/plakard.so; fi
  fi
fi
exit "$failed"
