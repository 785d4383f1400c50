#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command with a private JACK server (dummy backend) up, and stops the server after.
# Usage: tools/with-jack.sh NAME COMMAND [ARG...]
set -uo pipefail
name=${1:?server name}; shift
. "$(dirname "$0")/jack.sh"
jack_up "$name" || exit 1
trap 'jack_down' EXIT INT TERM
"$@"
