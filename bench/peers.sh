#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Our file paths against their peers, side by side in one run. Each round runs every pair in
# turn, so that both sides of a ratio see the same machine; the ratios are of the medians.
#   .TLG load:  `tarnquillo-cli info FILE` (whole process: load, sort check, summary) against a
#               Free Pascal reader built on TReader (bench/peers/tlgread.pas, whole process),
#               with all the processor's threads and with `--threads 2` (a two-core laptop);
#               beside them `cat FILE > /dev/null`, reading the file from the page cache, the
#               floor a load aims at;
#   CSV:        `tarnquillo-cli convert FILE -o out.csv` (whole process) against pandas
#               DataFrame.to_csv of the same rows already in memory (the call alone);
#   dBASE:      `tarnquillo-cli convert FILE -o out.dbf` (whole process) against GDAL
#               `ogr2ogr -f "ESRI Shapefile"` from our CSV (whole process);
#   Excel:      `tarnquillo-cli convert FILE -o out.xls` of 65,534 rows plus the caption row
#               (whole process) against xlwt writing the same 65,535 rows (workbook to file).
# ROWS rows (default 1,000,000) for the first three, RUNS rounds (default 5). The targets are
# ratios of at least 10 (load, all threads), 15, 30 and 40. The peers come from Debian (fpc, python3-pandas,
# gdal-bin, python3-xlwt) and are installed here when missing. Not part of CI: it takes minutes.
# Usage: bench/peers.sh [ROWS]   (BUILD_DIR: a build with TQ_BUILD_BENCH on, default build)
set -euo pipefail
cd "$(dirname "$0")/.."
rows=${1:-1000000}
runs=${RUNS:-5}
build=${BUILD_DIR:-build}
excel_rows=65534

# Debian's Python, where Debian's modules are (a python3 earlier on PATH may be another one).
python=/usr/bin/python3
missing=()
command -v fpc >/dev/null || missing+=(fpc)
command -v ogr2ogr >/dev/null || missing+=(gdal-bin)
"$python" -c 'import pandas' 2>/dev/null || missing+=(python3-pandas)
"$python" -c 'import xlwt' 2>/dev/null || missing+=(python3-xlwt)
if ((${#missing[@]})); then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
fi
cmake --build "$build" --target bench_big_log tarnquillo-cli >/dev/null
bench="$build/bench/store/bench_big_log"
cli="$build/src/cli/tarnquillo-cli"
source bench/work_dir.sh

fpc -O3 -v0 -FU"$work" -o"$work/tlgread" bench/peers/tlgread.pas >/dev/null
"$bench" write "$work/big.tlg" "$rows" >/dev/null
"$bench" write "$work/excel.tlg" "$excel_rows" >/dev/null
"$cli" --yes convert "$work/big.tlg" -o "$work/ours.csv" 2>/dev/null
# The same values, comma-separated, no thousands separators: what pandas and GDAL read.
sed 's/,//g; s/;/,/g' "$work/ours.csv" >"$work/plain.csv"
"$cli" --yes convert "$work/excel.tlg" -o "$work/excel.csv" 2>/dev/null
sed -i 's/,//g; s/;/,/g' "$work/excel.csv"
# The peers read what they read, or the ratio means nothing.
[ "$("$work/tlgread" "$work/big.tlg")" = "$rows rows" ] || { echo "tlgread: wrong rows" >&2; exit 1; }

# wall COMMAND...: the command's wall time in seconds (its output is dropped), to the
# millisecond: /usr/bin/time gives hundredths, a tenth of the Excel figure.
wall() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    echo "scale=3; ($end - $start) / 1000000000" | bc -l
}
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# The Python peers time their own call, after the rows are in memory.
cat >"$work/to_csv.py" <<'PY'
import sys, time
import pandas
frame = pandas.read_csv(sys.argv[1])
start = time.perf_counter()
frame.to_csv(sys.argv[2], sep=";", index=False)
print(f"{time.perf_counter() - start:.3f}")
PY
cat >"$work/xlwt_write.py" <<'PY'
import csv, sys, time
import xlwt
with open(sys.argv[1], newline="") as f:
    rows = list(csv.reader(f))
rows = [rows[0]] + [[float(v) if v else None for v in r] for r in rows[1:]]
assert len(rows) == 65535, len(rows)
start = time.perf_counter()
book = xlwt.Workbook()
sheet = book.add_sheet("Log")
for r, values in enumerate(rows):
    for c, v in enumerate(values):
        if v is not None:
            sheet.write(r, c, v)
book.save(sys.argv[2])
print(f"{time.perf_counter() - start:.3f}")
PY

echo "peers: $rows rows ($excel_rows for Excel), $runs rounds ($(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg))"
names=(load load2 cat csv dbf xls)
for n in "${names[@]}"; do : >"$work/$n.ours"; : >"$work/$n.peer"; done
for ((i = 0; i < runs; i++)); do
    wall "$cli" info "$work/big.tlg" >>"$work/load.ours"
    wall "$work/tlgread" "$work/big.tlg" >>"$work/load.peer"
    wall "$cli" --threads 2 info "$work/big.tlg" >>"$work/load2.ours"
    wall cat "$work/big.tlg" >>"$work/cat.ours"
    rm -f "$work/out.csv"
    wall "$cli" convert "$work/big.tlg" -o "$work/out.csv" >>"$work/csv.ours"
    "$python" "$work/to_csv.py" "$work/plain.csv" "$work/pandas.csv" >>"$work/csv.peer"
    rm -f "$work/out.dbf" "$work"/gdal.*
    wall "$cli" convert "$work/big.tlg" -o "$work/out.dbf" >>"$work/dbf.ours"
    wall ogr2ogr -f "ESRI Shapefile" -oo AUTODETECT_TYPE=YES "$work/gdal.dbf" "$work/plain.csv" \
        >>"$work/dbf.peer"
    rm -f "$work/out.xls"
    wall "$cli" convert "$work/excel.tlg" -o "$work/out.xls" >>"$work/xls.ours"
    "$python" "$work/xlwt_write.py" "$work/excel.csv" "$work/xlwt.xls" >>"$work/xls.peer"
done
[ -s "$work/gdal.dbf" ] || { echo "ogr2ogr wrote no .dbf" >&2; exit 1; }

missed=0
report() {
    local n=$1 what=$2 peer=$3 target=$4
    local ours theirs ratio verdict=met
    ours=$(median <"$work/$n.ours")
    theirs=$(median <"$work/$n.peer")
    ratio=$(echo "$theirs / $ours" | bc -l)
    local goal="target >= $target:"
    if ((target == 0)); then goal="no target"; verdict=""; fi
    if ((target > 0)) && (($(echo "$ratio < $target" | bc -l))); then verdict=MISSED; missed=1; fi
    printf '%-6s ours %7.3f s  %-26s %8.3f s  ratio %6.1f  %s %s\n' "$what" "$ours" \
        "$peer" "$theirs" "$ratio" "$goal" "$verdict"
    echo "       ours: $(paste -sd' ' "$work/$n.ours")  peer: $(paste -sd' ' "$work/$n.peer")"
}
cp "$work/load.peer" "$work/load2.peer"
report load ".TLG" "TReader (Free Pascal)" 10
report load2 ".TLG 2" "(2 threads) TReader" 0
printf '%-6s %7.3f s  (cat FILE > /dev/null, the page-cache floor)\n' "cat" "$(median <"$work/cat.ours")"
echo "       $(paste -sd' ' "$work/cat.ours")"
report csv "CSV" "pandas to_csv" 15
report dbf "dBASE" "ogr2ogr from CSV" 30
report xls "Excel" "xlwt" 40
exit $missed
