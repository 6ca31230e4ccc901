# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the benches that write files: sets `work` to a fresh folder, in memory (tmpfs) when
# the machine has one, since saving a log file syncs it and the disk of a shared machine is not
# what they measure. WORK_DIR names another folder (made when missing). The folder goes at exit.
tmp=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && tmp=/dev/shm
work=${WORK_DIR:-$(mktemp -d -p "$tmp")}
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
