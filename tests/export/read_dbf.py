# SPDX-License-Identifier: GPL-3.0-or-later
"""Prints an .dbf file as JSON: field names, types and records (exit 3: no dbfread)."""
import json
import sys

try:
    import dbfread
except ImportError:
    sys.exit(3)

table = dbfread.DBF(sys.argv[1], load=True)
fields = [[f.name, f.type, f.length, f.decimal_count] for f in table.fields]
records = [[rec[f.name] for f in table.fields] for rec in table.records]
print(json.dumps({"date": str(table.date), "fields": fields, "records": records}))
