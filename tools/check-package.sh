#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian package with apt on this machine (as root) and checks it as a newcomer
# finds it: the versions, the simulator's help, the editor and the updater started offscreen
# and closed, the desktop entries and the metainfo validated, lintian's findings, and the
# simulator and tovrelctl talking over a JACK server. Usage: tools/check-package.sh DEB
set -euo pipefail
deb=$(realpath "${1:?usage: tools/check-package.sh DEB}")
export DEBIAN_FRONTEND=noninteractive
step() { echo; echo "== $*"; }

step "the preset library's SQLite driver is a dependency"
dpkg-deb -f "$deb" Depends | tr ',' '\n' | grep -E 'libqt[56]sql[56]-sqlite'

step "apt-get install $deb"
apt-get update -q >/dev/null
apt-get install -y -q "$deb" 2>&1 | grep -E '^(Setting up tovrel|Need to get|After this)' || true
dpkg-query -W tovrel

step "versions"
for p in tovrelctl tovrel-sim TovrelMiniEditor Skelda; do "$p" --version; done
step "tovrel-sim --help"
tovrel-sim --help | head -4

# Started offscreen, each window program is still running after its start-up; SIGTERM then
# closes its windows the usual way and it exits 0.
for p in TovrelMiniEditor Skelda; do
  step "$p started offscreen and closed"
  QT_QPA_PLATFORM=offscreen "$p" 2>"/tmp/$p.err" &
  pid=$!
  sleep 3
  kill -0 "$pid" || { echo "$p did not stay up"; cat "/tmp/$p.err"; exit 1; }
  kill -TERM "$pid"
  status=0
  wait "$pid" || status=$?
  echo "$p exited $status"
  echo "its standard error:"; sed 's/^/  | /' "/tmp/$p.err"
  [ "$status" = 0 ]
done

step "tovrelctl ports without a MIDI system"
status=0
tovrelctl ports || status=$?
echo "exit $status"

step "the preset library through the installed SQLite driver"
library_dir=$(mktemp -d)
tovrelctl library list --library "$library_dir/library.sqlite"
rm -rf "$library_dir"

step "desktop-file-validate, appstreamcli validate, lintian"
apt-get install -y -q --no-install-recommends desktop-file-utils appstream lintian >/dev/null
desktop-file-validate /usr/share/applications/org.tovrel.*.desktop && echo "desktop entries: clean"
appstreamcli validate --no-net /usr/share/metainfo/org.tovrel.MiniEditor.metainfo.xml
lintian --info "$deb" 2>&1 | grep -v 'running with root privileges' || true
man -w tovrelctl tovrel-sim 2>/dev/null || ls /usr/share/man/man1/tovrel*

step "the simulator and tovrelctl over a JACK server"
# The server name: /dev/shm and its table of JACK server names may be shared with others.
jack_name=${TOVREL_JACK_NAME:-tvjack-pkg}
echo "jackd2 jackd/tweak_rt_limits boolean false" | debconf-set-selections
apt-get install -y -q --no-install-recommends jackd2 >/dev/null
# jack_lsp comes with jackd2 on Debian 12 and in a package of its own after.
command -v jack_lsp >/dev/null || apt-get install -y -q --no-install-recommends jack-example-tools >/dev/null
JACK_NO_AUDIO_RESERVATION=1 jackd -S -p 256 -n "$jack_name" -d dummy -r 48000 -p 64 >/tmp/jackd.log 2>&1 &
jackd_pid=$!
export JACK_DEFAULT_SERVER=$jack_name JACK_NO_START_SERVER=1
for _ in $(seq 200); do jack_lsp >/dev/null 2>&1 && break; sleep 0.05; done
tovrel-sim --model zunic >/tmp/sim.log 2>&1 &
sim_pid=$!
for _ in $(seq 200); do grep -q ready /tmp/sim.log && break; sleep 0.05; done
cat /tmp/sim.log
tovrelctl ports
tovrelctl detect
kill -TERM "$sim_pid"; wait "$sim_pid" || true
sleep 0.2
kill -TERM "$jackd_pid"; wait "$jackd_pid" || true
echo "== package checks done"
