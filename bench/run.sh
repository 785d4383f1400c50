#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# One table of the tool set's measurements, in one go over a private JACK server against
# tovrel-sim: raw SysEx round trip, detection, Quibo upload, Zunic backup, 64 KiB flash (throughput
# and the worker's CPU), the MIDI monitor under a flood and the start-up of the editor and of the
# updater under Xvfb (time and memory), each beside its limit or goal. With --soak it also runs the soak (bench/soak)
# and adds its figures. With --alsa the same runs over the kernel's ALSA sequencer in the machine
# tools/with-alsa-vm.sh boots: its processor is emulated, so its times are several times longer;
# the ratios are what compare.
# The figures that need no MIDI port (the monitor's table, the start-ups, the preset library)
# are in the JACK table only.
# Usage: bench/run.sh [--soak] [--alsa]
#   TOVREL_JACK_NAME  the JACK server's name (default tvjack-test)
# Exit status: 0 when every measurement ran (a missed goal shows in the table), 1 when one could
# not be made or the soak found a fault.
set -uo pipefail
cd "$(dirname "$0")/.."
bin=build/release/bin

if [ "${1:-}" != --inside-jack ] && [ "${1:-}" != --inside-alsa ]; then
  soak="" alsa=""
  for a in "$@"; do
    case $a in
      --soak) soak=--soak ;;
      --alsa) alsa=1 ;;
      -h | --help) sed -n '2,13s/^# \{0,1\}//p' "$0"; exit 0 ;;
      *) echo "bench/run.sh: unknown option '$a' (try --help)" >&2; exit 2 ;;
    esac
  done
  tools/install-deps.sh >&2 || { echo "bench/run.sh: installing the tools failed" >&2; exit 1; }
  echo "building (release preset) ..." >&2
  { cmake --preset release >/dev/null &&
    cmake --build --preset release -j2 --target roundtrip_bench detect_bench transfer_bench \
      flash_bench monitor_bench soak_bench tovrel-startup-bench tovrel-updater-startup-bench \
      tovrel-sim library_bench \
      library_window_bench >/dev/null; } ||
    { echo "bench/run.sh: the build failed" >&2; exit 1; }
  # No card ports: the detection figures count the outputs asked before the controller.
  [ -n "$alsa" ] && TOVREL_VM_VIRMIDI=0 exec tools/with-alsa-vm.sh "$0" --inside-alsa $soak
  exec tools/with-jack.sh "${TOVREL_JACK_NAME:-tvjack-test}" "$0" --inside-jack $soak
fi
if [ "$1" = --inside-alsa ]; then
  over="Over the ALSA sequencer (kernel $(uname -r) under QEMU, emulated processor)"
else
  over="Over JACK ($JACK_DEFAULT_SERVER, dummy backend, 64 frames at 48 kHz)"
fi

figures=$(mktemp) log=$(mktemp)
trap 'rm -f "$figures" "$log"' EXIT
failed=0
# Runs one measurement; its "key value" lines go to the figures, its other output to the log.
measure() {
  local what=$1; shift
  echo "measuring: $what ..." >&2
  if ! "$@" >>"$figures" 2>>"$log"; then
    echo "bench/run.sh: $what did not complete: $*" >&2
    tail -5 "$log" >&2
    failed=1
  fi
}
start=$(date +%s) load=$(cut -d' ' -f1-3 /proc/loadavg)
measure "raw round trip" "$bin/roundtrip_bench" --summary 200
measure "detection" "$bin/detect_bench" --summary
measure "upload and backup" "$bin/transfer_bench" --summary 10
measure "flash" "$bin/flash_bench" --summary
# The MIDI monitor's table, the start-ups (Qt's and the X server's work more than MIDI's) and
# the library reach no MIDI port: under an emulated processor they say nothing about the
# machines they run on, so the ALSA table leaves them to the JACK one.
[ "$1" = --inside-alsa ] || measure "MIDI monitor under a flood" "$bin/monitor_bench" --summary
[ "$1" = --inside-alsa ] || measure "editor start-up" bench/startup/run.sh --summary --inside-jack 10
[ "$1" = --inside-alsa ] || measure "editor start-up, the controller on output 8 of 8" \
  bench/startup/run.sh --summary --behind 7 --inside-jack 10
[ "$1" = --inside-alsa ] ||
  measure "updater start-up" bench/startup/run.sh --summary --updater --inside-jack 10
[ "$1" = --inside-alsa ] || measure "preset library" "$bin/library_bench" --summary
[ "$1" = --inside-alsa ] ||
  measure "Library window" env QT_QPA_PLATFORM=offscreen "$bin/library_window_bench" --summary
[ "${2:-}" = --soak ] && measure "soak" "$bin/soak_bench" --summary

echo
echo "$over against tovrel-sim;" \
  "$(( $(date +%s) - start )) s; load average $load at the start, $(cut -d' ' -f1-3 /proc/loadavg) at the end"
awk '
  { v[$1] = $2 }
  function has(k) { return k in v }
  function row(measure, figure, limit, ratio, goal, ok) {
    printf "%-46s %10s %10s %9s  %-34s %s\n", measure, figure, limit, ratio, goal, ok
  }
  function num(x, places) { return sprintf("%." places "f", x) }
  function verdict(pass) { return pass ? "pass" : "MISS" }
  function detection(key, n) {
    if (!has(key "_median_ms")) return
    m = v[key "_median_ms"]; g = v[key "_goal_ms"]; l = v[key "_limit_ms"]
    row("detection, sim on output " v[key "_port"] + 1 " of " n ", ms", num(m, 1), num(l, 1),
        num(m / l, 2), "<= 1.1 x floor + 1 (" num(g, 1) " ms)",
        verdict(m <= g && v[key "_found"] == 1))
    f = v[key "_first_ms"]
    row("  first detection there, opening the ports, ms", num(f, 1), 150, num(f / 150, 2),
        "< 150 ms", verdict(f < 150))
    if (has(key "_fresh_ms")) {
      f = v[key "_fresh_ms"]
      row("  new port set to controller found, ms", num(f, 1), 400, num(f / 400, 2),
          "< 400 ms (MIDI share of start to Connect OK)", verdict(f < 400))
    }
  }
  function transfer(key, label) {
    if (!has(key "_median_ms")) return
    m = v[key "_median_ms"]; l = v[key "_nominal_ms"]
    row(label, num(m, 2), l, num(l / m, 1) "x", ">= 20x faster, same bytes",
        verdict(l / m >= 20 && v[key "_same_bytes"] == 1 && v[key "_answered"] == 1))
  }
  function under(key, label, limit, unit, places) {
    if (!has(key)) return
    row(label, num(v[key], places), limit, num(v[key] / limit, 2), "< " limit " " unit,
        verdict(v[key] < limit))
  }
  END {
    row("measure", "figure", "limit", "ratio", "goal", "result")
    if (has("roundtrip_small_median_ms")) {
      row("raw round trip 6 B -> 15 B, median ms", v["roundtrip_small_median_ms"], "-", "-",
          "reference (p99 " v["roundtrip_small_p99_ms"] " ms)",
          v["roundtrip_small_lost"] == 0 ? "ok" : "LOST " v["roundtrip_small_lost"])
      row("raw round trip 288 B -> 288 B, median ms", v["roundtrip_large_median_ms"], "-", "-",
          "reference (p99 " v["roundtrip_large_p99_ms"] " ms)",
          v["roundtrip_large_lost"] == 0 ? "ok" : "LOST " v["roundtrip_large_lost"])
    }
    detection("detect_n1_k0", 1)
    detection("detect_n8_k0", 8)
    detection("detect_n8_k3", 8)
    detection("detect_n8_k7", 8)
    transfer("transfer_upload", "Quibo upload, median ms")
    transfer("transfer_backup", "Zunic backup, median ms")
    if (has("flash_bps"))
      row("flash 64 KiB, bytes/s", v["flash_bps"], v["flash_limit_bps"], num(v["flash_of_limit"], 3),
          ">= 0.9 of 28 B per round trip", verdict(v["flash_of_limit"] >= 0.9))
    under("flash_worker_cpu_pct", "flash 64 KiB, worker CPU % of a core", 5, "%", 2)
    if (has("monitor_update_max_ms")) {
      under("monitor_update_max_ms", "MIDI monitor, 5,000 msg/s for 10 s: slowest update, ms",
            33, "ms (one frame at 30/s)", 2)
      row("  rows kept, updates a second", v["monitor_rows"], "10000", "-",
          num(v["monitor_updates_per_s"], 1) " updates/s, peak " num(v["monitor_peak_mb"], 0) " MB",
          verdict(v["monitor_rows"] <= 10000 && v["monitor_updates_per_s"] <= 31.5))
    }
    under("startup_median_ms", "editor start-up to window shown, median ms", 250, "ms", 0)
    if (has("startup_peak_mb"))
      row("editor start-up, peak resident MB", v["startup_peak_mb"], "-", "-",
          "reference, JACK shm included", "")
    under("startup_own_mb", "  own memory at the model choice, MB", 50, "MB", 0)
    under("startup_chosen_own_mb", "  own memory, Zunic chosen, ports open, MB", 50, "MB", 0)
    under("startup_connect_median_ms", "editor start to \"Connect OK\", median ms", 400, "ms", 0)
    under("startup_behind7_connect_median_ms", "  the same, controller on output 8 of 8, ms", 400,
          "ms", 0)
    under("updater_startup_median_ms", "updater start-up to dialog shown, median ms", 250, "ms", 0)
    if (has("updater_startup_peak_mb"))
      row("updater start-up, peak resident MB", v["updater_startup_peak_mb"], "-", "-",
          "reference, JACK shm included", "")
    under("updater_startup_own_mb", "  own memory at the dialog shown, MB", 50, "MB", 0)
    under("updater_startup_chosen_own_mb", "  own memory, MIDI ports reached, MB", 50, "MB", 0)
    if (has("library_presets"))
      row("library: " v["library_presets"] " presets, " v["library_versions"] " versions", v["library_contents"],
          "-", "-", "contents kept (built in " v["library_build_s"] " s)", "")
    under("library_search_median_ms", "library: search as you type, median ms", 20, "ms", 2)
    under("library_search_p95_ms", "  the same, p95 ms", 20, "ms", 2)
    under("library_search_every_match_median_ms", "  every match (no row limit), median ms", 20, "ms", 2)
    under("library_window_open_median_ms", "library: the Library window open, median ms", 300, "ms", 1)
    under("library_window_keystroke_median_ms", "  a keystroke in its search to the list, ms", 20, "ms", 1)
    under("library_import_s", "library: import of 10,000 presets from files, s", 5, "s", 2)
    under("library_file_mb", "library: file size, MB", 50, "MB", 1)
    under("library_record_median_ms", "library: recording one version, median ms", 5, "ms", 2)
    under("library_record_p95_ms", "  the same, p95 ms", 5, "ms", 2)
    if (has("soak_cycles")) {
      row("soak: preset write/read cycles", v["soak_cycles"], "-", "-",
          v["soak_cycle_faults"] " faulty, " v["soak_cycle_failed_due"] " failed as due",
          verdict(v["soak_ok"] == 1 && v["soak_cycle_recovered"] >= v["soak_cycle_failed_due"]))
      row("soak: flashes (attempts)", v["soak_flashes"] " (" v["soak_flash_attempts"] ")", "-", "-",
          v["soak_flash_faults"] " faulty, " v["soak_flash_failed_due"] " failed as due",
          verdict(v["soak_ok"] == 1 && v["soak_flash_recovered"] >= v["soak_flash_failed_due"]))
      row("soak: unasked failures (cycles, flashes)",
          v["soak_cycle_failed_unasked"] ", " v["soak_flash_failed_unasked"], "-", "-",
          "each recovered on a retry", "")
      row("soak: peak resident KiB at start (initial)", v["soak_hwm_start_kib"],
          v["soak_hwm_initial_kib"], "-", "after warm-up (before any work)", "")
      row("soak: peak resident KiB, end (start)", v["soak_hwm_end_kib"], v["soak_hwm_start_kib"],
          num(v["soak_hwm_end_kib"] / v["soak_hwm_start_kib"], 3), "no growth",
          verdict(v["soak_hwm_end_kib"] - v["soak_hwm_start_kib"] <= 1024))
      row("soak: resident KiB, end (start)", v["soak_rss_end_kib"], v["soak_rss_start_kib"],
          num(v["soak_rss_end_kib"] / v["soak_rss_start_kib"], 3), "no growth",
          verdict(v["soak_rss_end_kib"] - v["soak_rss_start_kib"] <= 1024))
      row("soak: duration, s", v["soak_seconds"], "-", "-", "", "")
    }
  }' "$figures"
echo "ratio: figure / limit; for upload and backup, the fixed schedule / figure. Limits: detection"
echo "its floor, one raw round trip (every output is asked at once and the answer ends the wait);"
echo "upload and backup the fixed waits (600 ms, 1600 ms); flash 28 data"
echo "bytes per raw round trip of a 42-byte packet. The library's search asks for the window's first"
echo "1,000 rows (last changed first); its collection shares one set of contents between each"
echo "preset's first two versions and its last two."
exit $failed
