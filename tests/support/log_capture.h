#pragma once
// Collects the messages written to Qt's debug log while it lives (warnings and worse by
// default), for tests of code whose only trace of a failure is a log line.
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace testsupport {

class LogCapture {
public:
    explicit LogCapture(bool includeDebug = false) {
        includeDebug_() = includeDebug;
        messages_().clear();
        previous_ = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const QStringList& messages() const { return messages_(); }
    // The messages that start with prefix.
    QStringList startingWith(const QString& prefix) const {
        QStringList out;
        for (const QString& m : messages_())
            if (m.startsWith(prefix)) out << m;
        return out;
    }
    void clear() { messages_().clear(); }

private:
    static QStringList& messages_() {
        static QStringList m;
        return m;
    }
    static bool& includeDebug_() {
        static bool b = false;
        return b;
    }
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (includeDebug_() || (type != QtDebugMsg && type != QtInfoMsg)) messages_().append(msg);
    }
    QtMessageHandler previous_;
};

}  // namespace testsupport
