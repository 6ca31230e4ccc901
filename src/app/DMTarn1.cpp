#include "app/DMTarn1.h"

#include "store/LogTable.h"

namespace tq {

namespace {
TDMTarn1 *g_instance = nullptr;
}

TDMTarn1 *DMTarn1()
{
    return g_instance;
}

TDMTarn1::TDMTarn1(const QString &programFolder, QObject *parent)
    : TDMTarn1(programFolder, settingsFileNameFor(programFolder), parent)
{
}

TDMTarn1::TDMTarn1(const QString &programFolder, const QString &settingsFileName,
                   QObject *parent)
    : QObject(parent), m_dataLog(new LogTable(this)),
      m_startup(readStartupSettings(programFolder, settingsFileName))
{
    m_dataLog->setObjectName(QStringLiteral("DataLog"));
    if (!g_instance)
        g_instance = this;
}

TDMTarn1::~TDMTarn1()
{
    if (g_instance == this)
        g_instance = nullptr;
}

} // namespace tq
