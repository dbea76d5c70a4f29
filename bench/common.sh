# Shared helpers for the benchmark scripts (sourced).

# A sandbox for quillane: a temporary HOME and XDG_CONFIG_HOME with English stored.
make_sandbox() {
  local dir
  dir="$(mktemp -d /tmp/quillane-bench-XXXXXX)"
  mkdir -p "$dir/home" "$dir/config/Quillane"
  printf '{\n    "language": "en"\n}' >"$dir/config/Quillane/settings.json"
  echo "$dir"
}

# Peak resident memory in kB of a command reading stdin from a file: peak_kb INPUT CMD...
peak_kb() {
  local input="$1"
  shift
  /usr/bin/time -f '%M' "$@" <"$input" 2>&1 >/dev/null | tail -n 1
}

# Mean wall time in milliseconds from a hyperfine JSON export: mean_ms FILE INDEX
mean_ms() {
  python3 -c "import json,sys; print('%.3f' % (json.load(open(sys.argv[1]))['results'][int(sys.argv[2])]['mean']*1000))" "$1" "$2"
}

ratio() {
  python3 -c "import sys; print('%.2f' % (float(sys.argv[1]) / float(sys.argv[2])))" "$1" "$2"
}
