#pragma once

#include <QString>

namespace tq {

// Text in the "ANSI code page" of log files: the system's ANSI code page on Windows,
// Windows-1252 everywhere else (so files move between machines unchanged).
QString fromAnsi(const char *data, qsizetype size);

} // namespace tq
