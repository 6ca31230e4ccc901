// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstring>
#include <string>
#include <vector>

// The cells of a text log's lines and the numbers in them, read straight from the file's bytes:
// what the import's format guess and its conversion share.
namespace tq::text {

// Only spaces, tabs and carriage returns (or nothing) between b and e.
bool isBlank(const char *b, const char *e);
// Moves b and e past the spaces and tabs at either end.
void trim(const char *&b, const char *&e);

enum class Number { Ok, Empty, Bad, OutOfRange };
// One number with `decimalPoint` ("." or ",") and the other one as a thousands separator in
// groups of three; the nearest double, as the correctly rounding library reader gives it.
// `power10` scales the number by a power of ten exactly, as if its exponent were that much
// larger ("1500" with -3 reads as "1.5").
Number parseNumber(const char *b, const char *e, char decimalPoint, double &out, int power10 = 0);
// Looks like a number in some notation (digits, signs, separators, exponent).
bool isNumberish(const char *b, const char *e);
// Evidence of the decimal point in one number-like cell: +1 for ".", -1 for ",", 0 when the
// cell cannot tell ("1,500" is 1500 or 1.5).
int decimalVote(const char *b, const char *e);

// A cell: bytes of a line, or of a line's unquoted copy.
struct Cell {
    const char *begin;
    const char *end;
};

// The cells of one line together with the unquoted text they may point into, so that no cell
// outlives its text. Neither copied nor moved: a moved string's short text changes its place.
struct LineCells {
    std::vector<Cell> cells;
    std::string scratch;
    LineCells() = default;
    LineCells(const LineCells &) = delete;
    LineCells &operator=(const LineCells &) = delete;
};

// The columns of a delimited line: cells split at the delimiter outside double quotes.
struct DelimitedSplitter {
    char delimiter;
    // Returns 0 on success, else the 1-based column of the first malformed cell with `why`.
    template <typename Out>
    int split(const char *b, const char *e, Out &cells, std::string &scratch, QString &why) const
    {
        // Cells are short: one pass over the bytes beats a library search per cell. A quote
        // anywhere sends the line to the careful path below.
        {
            const std::size_t start = cells.size();
            const char *cell = b;
            const char *p = b;
            for (; p < e; ++p) {
                const char c = *p;
                if (c == delimiter) {
                    cells.push_back({cell, p});
                    cell = p + 1;
                } else if (c == '"') {
                    break;
                }
            }
            if (p == e) {
                cells.push_back({cell, e});
                return 0;
            }
            cells.resize(start);
        }
        // Unquoting only shrinks a cell: room for the whole line keeps the pointers valid.
        scratch.clear();
        scratch.reserve(std::size_t(e - b) + 1);
        for (;;) {
            const char *p = b;
            while (p < e && (*p == ' ' || (*p == '\t' && delimiter != '\t')))
                ++p;
            if (p < e && *p == '"') {
                const std::size_t start = scratch.size();
                ++p;
                for (;;) {
                    if (p >= e) {
                        why = QStringLiteral("the quoted cell has no closing quote");
                        return int(cells.size()) + 1;
                    }
                    if (*p == '"') {
                        if (p + 1 < e && p[1] == '"') {
                            scratch.push_back('"');
                            p += 2;
                            continue;
                        }
                        ++p;
                        break;
                    }
                    scratch.push_back(*p++);
                }
                cells.push_back({scratch.data() + start, scratch.data() + scratch.size()});
                while (p < e && (*p == ' ' || (*p == '\t' && delimiter != '\t')))
                    ++p;
                if (p == e)
                    return 0;
                if (*p != delimiter) {
                    why = QStringLiteral("text after the closing quote");
                    return int(cells.size());
                }
                b = p + 1;
                continue;
            }
            const auto *d =
                static_cast<const char *>(std::memchr(b, delimiter, std::size_t(e - b)));
            if (!d) {
                cells.push_back({b, e});
                return 0;
            }
            cells.push_back({b, d});
            b = d + 1;
        }
    }
    // Splits into `line`'s cells (cleared first).
    int split(const char *b, const char *e, LineCells &line, QString &why) const
    {
        line.cells.clear();
        return split(b, e, line.cells, line.scratch, why);
    }
};

} // namespace tq::text
