// tolv_update_install: the silent installer of an update archive. The till starts it
// with the archive it verified and ends itself; this waits for the till to close,
// checks the archive again, swaps the new build in, and opens the till again: the new
// build is kept once it has shown its first page, otherwise the previous build comes
// back and is opened, so the venue is never left without its till.
#include <QCoreApplication>
#include <QDateTime>
#include <QTextStream>
#include <memory>

#include "platform/logging/rotating_log.h"
#include "tools/update_install/install_steps.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    QString error;
    const auto options = updateinstall::parseArguments(args, &error);
    if (!options) {
        QTextStream(stderr) << "tolv_update_install: " << error << "\n"
                            << "usage: tolv_update_install --archive FILE --sha256 HEX --build N --version TEXT\n"
                               "       --install-dir DIR [--silent] [--close-pid PID [--force-close]] [--restart]\n"
                               "       [--log FILE]\n";
        return 2;
    }
    std::unique_ptr<logging::RotatingLog> file;
    if (!options->log.isEmpty()) {
        file = std::make_unique<logging::RotatingLog>(options->log, updateinstall::kMaxLogBytes, 1);
        if (!file->open()) file.reset();
    }
    const auto log = [&](const QString& line) {
        const QString stamped =
            QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + QStringLiteral(" tolv_update_install: ") + line;
        if (file) file->write(stamped);
        if (!options->silent) QTextStream(stderr) << stamped << '\n';
    };
    if (!updateinstall::waitForClose(*options, log)) {
        log(QStringLiteral("the till (pid %1) is still running; nothing was installed").arg(options->closePid));
        return 3;
    }
    return updateinstall::runInstall(*options, log);
}
