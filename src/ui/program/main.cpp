// SPDX-License-Identifier: GPL-3.0-or-later
// tarnquillo: the desktop program. Start-up order: the application, the data module (settings
// file, link, log table), the main window (opens the port, queries the unit, sets up the chart).
#include "app/DMTarn1.h"
#include "app/Version.h"
#include "link/TarnComPort.h"
#include "ui/common/Logo.h"
#include "ui/common/MessageBoxPrompts.h"
#include "ui/config/frmAppSetup.h"
#include "ui/config/frmLoggerSettings.h"
#include "ui/main/FrmDataLog.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication::setApplicationName(QStringLiteral("tarnquillo"));
    QApplication::setApplicationVersion(tq::applicationVersion());

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(tq::kApplicationTitle));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("A .TLG log to open."),
                                 QStringLiteral("[FILE.TLG]"));
    const QCommandLineOption deviceOption(
        QStringLiteral("device"),
        QStringLiteral("Serial device of the ECU, instead of the settings file's port."),
        QStringLiteral("PATH"));
    const QCommandLineOption settingsOption(QStringLiteral("settings"),
                                            QStringLiteral("The settings file to use."),
                                            QStringLiteral("FILE"));
    parser.addOption(deviceOption);
    parser.addOption(settingsOption);

    // --version and --help answer without a display: the application object below needs one.
    {
        QCoreApplication probe(argc, argv);
        if (parser.parse(QCoreApplication::arguments())) {
            if (parser.isSet(QStringLiteral("version"))) {
                std::fputs(qPrintable(tq::versionText(QStringLiteral("tarnquillo")) + u'\n'),
                           stdout);
                return 0;
            }
            if (parser.isSet(QStringLiteral("help")))
                parser.showHelp();
        }
    }

    QApplication app(argc, argv);
    // Lets the desktop match the windows to the desktop entry (Wayland's app_id).
    QGuiApplication::setDesktopFileName(tq::applicationId());
    QApplication::setWindowIcon(tq::logoIcon());
    parser.process(app);

    tq::MessageBoxPrompts prompts;
    const QString programFolder = QDir::cleanPath(QApplication::applicationDirPath());
    tq::TDMTarn1 dataModule(programFolder, parser.isSet(settingsOption)
                                               ? parser.value(settingsOption)
                                               : tq::settingsFileNameFor(programFolder));
    if (parser.isSet(deviceOption))
        (void)dataModule.ComPort1()->SerialPort()->setDevicePath(parser.value(deviceOption));
    if (parser.isSet(settingsOption)) {
        const QString missing = tq::namedSettingsFileWarning(parser.value(settingsOption));
        if (!missing.isEmpty())
            prompts.notice(missing);
    }
    if (!dataModule.Startup().warning.isEmpty())
        prompts.notice(dataModule.Startup().warning);

    tq::TFrmDataLog window(dataModule, prompts);
    prompts.setParent(&window);
    // The settings windows come after the main window and stay hidden until their menu items.
    tq::TfrmAppSetup setup(dataModule, prompts, &window);
    tq::TfrmLoggerSettings loggerSettings(dataModule, prompts, &window);
    window.setSettingsWindows(&setup, &loggerSettings);
    // The last run's size and position, or maximized as at the first start.
    if (window.restoreUserLayout())
        window.show();
    else
        window.showMaximized();

    const QStringList files = parser.positionalArguments();
    if (!files.isEmpty()) {
        const QString path = QFileInfo(files.first()).absoluteFilePath();
        QTimer::singleShot(0, &window, [&window, path] {
            if (!QFileInfo(path).isFile())
                QMessageBox::warning(&window, QString::fromLatin1(tq::kApplicationTitle),
                                     QStringLiteral("Cannot open file \"%1\".").arg(path));
            else
                window.openLogFile(path);
        });
    }
    return app.exec();
}
