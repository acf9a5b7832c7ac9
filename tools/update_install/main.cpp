// tolv_update_install: the silent installer of an update archive. The till starts it
// with the archive it verified and ends itself; this waits for the till to close,
// checks the archive again, swaps the new tolv_pos and data/ in, and opens the till
// again, also after a failed install, so the venue is never left without its till.
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTextStream>

#include "tools/update_install/install_steps.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    QString error;
    const auto options = updateinstall::parseArguments(args, &error);
    if (!options) {
        QTextStream(stderr) << "tolv_update_install: " << error << "\n"
                            << "usage: tolv_update_install --archive FILE --sha256 HEX --install-dir DIR [--silent]\n"
                               "       [--close-pid PID [--force-close]] [--restart] [--log FILE]\n";
        return 2;
    }
    const auto log = [&](const QString& line) {
        const QString stamped = QDateTime::currentDateTime().toString(Qt::ISODateWithMs) +
                                QStringLiteral(" tolv_update_install: ") + line + QLatin1Char('\n');
        if (!options->log.isEmpty()) {
            QFile file(options->log);
            if (file.open(QIODevice::Append)) file.write(stamped.toUtf8());
        }
        if (!options->silent) QTextStream(stderr) << stamped;
    };
    if (!updateinstall::waitForClose(*options, log)) {
        log(QStringLiteral("the till (pid %1) is still running; nothing was installed").arg(options->closePid));
        return 3;
    }
    const QString failure = updateinstall::installArchive(*options, log);
    if (!failure.isEmpty()) log(QStringLiteral("install failed: %1").arg(failure));
    if (options->restart) {
        const qint64 pid = updateinstall::restartTill(*options);
        log(pid ? QStringLiteral("started the till again (pid %1)").arg(pid) : QStringLiteral("could not start the till"));
    }
    return failure.isEmpty() ? 0 : 1;
}
