// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/LogTable.h"

// A log as a download leaves it: 2 samples per second, FR2 never set, varied values.
inline void fillSampleLog(tq::LogTable &t, qsizetype rows)
{
    using tq::LogTable;
    t.disableControls();
    t.reserve(rows);
    // The values depend on i alone, so two calls with the same row count fill equal logs.
    for (qsizetype i = 0; i < rows; ++i) {
        const auto r = t.insert();
        // Numbers count from 1 while i counts from 0: row 0 is record 1 at 0.5 s, row 1999 is
        // record 2000 at 1000 s.
        const qint64 n = i + 1;
        t.setInt(r, LogTable::RecordNumber, n);
        t.setFloat(r, LogTable::LogTime, double(n) / 2.0);
        // 37 and 7000 share no factor, so 7000 successive rows take each value from 800 to 7799
        // once; i = 190 gives 7030 % 7000 = 30, hence 830.
        t.setInt(r, LogTable::RPM, 800 + (i * 37) % 7000);
        t.setFloat(r, LogTable::Pressure, -0.9 + double(i % 300) / 100.0);
        t.setFloat(r, LogTable::FR1, 10.0 + double(i % 97) * 0.1);
        t.setFloat(r, LogTable::IgnTiming, double(i % 61) * 0.5 - 10.0);
        t.setFloat(r, LogTable::TPS, double(i % 101) / 1.01);
        t.setFloat(r, LogTable::InjMS, 1.0 / double(1 + i % 13));
        t.setFloat(r, LogTable::BatVolts, 12.0 + double(i % 30) / 7.0);
        t.setFloat(r, LogTable::WTemp, 20.0 + double(i % 80));
        t.setFloat(r, LogTable::ATemp, 15.0 + double(i % 40) / 3.0);
        t.setInt(r, LogTable::StagedInj, i % 3);
    }
    t.post();
    t.enableControls();
}

// The sample log of a benchmark program, made at its first use and kept to the end: a program's
// benchmarks all read the same rows, and none pays for making them.
inline const tq::LogTable &sharedSampleLog(qsizetype rows)
{
    static tq::LogTable *table = [rows] {
        auto *t = new tq::LogTable;
        fillSampleLog(*t, rows);
        return t;
    }();
    return *table;
}
