# SPDX-License-Identifier: GPL-3.0-or-later
"""Prints the cells of an .xls file as JSON: [[type, value], ...] per row (exit 3: no xlrd)."""
import json
import os
import sys

try:
    import xlrd
except ImportError:
    sys.exit(3)

# The files carry no code page record: their text is Windows-1252.
with open(os.devnull, "w") as quiet:
    book = xlrd.open_workbook(sys.argv[1], logfile=quiet, encoding_override="cp1252")
sheet = book.sheet_by_index(0)
rows = []
for r in range(sheet.nrows):
    row = []
    for c in range(sheet.ncols):
        cell = sheet.cell(r, c)
        kind = {xlrd.XL_CELL_NUMBER: "n", xlrd.XL_CELL_TEXT: "s", xlrd.XL_CELL_EMPTY: "e"}.get(
            cell.ctype, "?")
        row.append([kind, cell.value])
    rows.append(row)
# The number format of each cell of the last row, read through the cell's style.
with open(os.devnull, "w") as quiet:
    styled = xlrd.open_workbook(sys.argv[1], logfile=quiet, encoding_override="cp1252",
                                formatting_info=True)
ssheet = styled.sheet_by_index(0)
formats = []
if ssheet.nrows:
    last = ssheet.nrows - 1
    for c in range(ssheet.ncols):
        if ssheet.cell_type(last, c) == xlrd.XL_CELL_EMPTY:
            formats.append(None)  # a cell the file does not hold (beside a footer line)
            continue
        xf = styled.xf_list[ssheet.cell_xf_index(last, c)]
        formats.append(styled.format_map[xf.format_key].format_str)
print(json.dumps({"biff": book.biff_version, "rows": rows, "formats": formats}))
