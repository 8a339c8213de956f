# shellcheck shell=bash
# The entries of a program folder as the start step's scripts meet them
# (sourced by tools/start.sh and tools/layout.sh, run at the top of the
# folder): what an entry is, an entry of the wrong kind set aside, a file
# laid in the folder itself. Messages go to the error output, headed by the
# script's name in $me.

say() { printf '%s: %s\n' "${me:?}" "$*" >&2; }

# A name or a link's target fit for a message line: control characters as
# "?", cut after 160 bytes.
shown() { printf '%s' "$1" | head -c 160 | tr '[:cntrl:]' '?'; }

# True when there is an entry of that name, a broken link too.
present() { [ -e "$1" ] || [ -L "$1" ]; }

# What an entry is, for a message.
kind_of() {
  if [ -L "$1" ]; then
    printf 'a symbolic link to %s' "$(shown "$(readlink -- "$1")")"
  elif [ -d "$1" ]; then
    echo "a folder"
  elif [ -f "$1" ]; then
    echo "a plain file"
  elif [ -p "$1" ]; then
    echo "a named pipe"
  elif [ -S "$1" ]; then
    echo "a socket"
  else
    echo "a device"
  fi
}

# Moves an entry aside under the first free name "<entry>.moved-<n>" and
# tells what it was ($2) and where it went.
set_aside() {
  local entry=$1 what=$2 n=1
  while present "$entry.moved-$n"; do n=$((n + 1)); done
  if mv -T -- "$entry" "$entry.moved-$n"; then
    say "$(shown "$entry") is $what; moved it to $(shown "$entry.moved-$n")"
  else
    say "$(shown "$entry") is $what and cannot be moved aside"
    return 1
  fi
}

# Makes sure an entry is a folder in the program folder itself: anything
# else in its place (a symbolic link too) is set aside, and the folder made.
need_folder() {
  local entry=$1
  if [ -d "$entry" ] && [ ! -L "$entry" ]; then return 0; fi
  if present "$entry"; then set_aside "$entry" "$(kind_of "$entry"), not a folder" || return 1; fi
  mkdir -- "$entry" || {
    say "$(shown "$entry") cannot be made"
    return 1
  }
}

# Lays a copy of the file $1 at the entry $2, as a new file renamed into its
# place: what was there (a file, a second name of another file, a symbolic
# link, a pipe) is replaced, never written into or through; a folder there
# is set aside.
lay() {
  local from=$1 entry=$2 new
  if [ -d "$entry" ] && [ ! -L "$entry" ]; then
    set_aside "$entry" "a folder" || return 1
  elif [ -L "$entry" ]; then
    say "$(shown "$entry") is $(kind_of "$entry"); replaced the link, and left what it leads to as it was"
  elif present "$entry" && [ ! -f "$entry" ]; then
    say "$(shown "$entry") is $(kind_of "$entry"); replaced it"
  fi
  if new=$(mktemp -p "$(dirname -- "$entry")" .laying-XXXXXX) &&
    cp --preserve=mode,timestamps -- "$from" "$new" && mv -f -T -- "$new" "$entry"; then
    return 0
  fi
  [ -n "${new:-}" ] && rm -f -- "$new"
  say "$(shown "$entry") cannot be laid"
  return 1
}

# Makes the program folder $1 when it is missing and enters it; the script
# ends when it cannot.
enter_folder() {
  mkdir -p -- "$1" && cd -- "$1" || {
    say "the program folder $1 cannot be entered"
    exit 1
  }
}
