#pragma once
// A log file that cannot fill the disk: when the next line would take it past maxBytes,
// FILE becomes FILE.1 (FILE.1 becomes FILE.2, ...) and the oldest beyond `keep` goes.
// The files are the owner's only.
#include <QFile>
#include <QString>

namespace logging {

class RotatingLog {
public:
    RotatingLog(QString path, qint64 maxBytes, int keep = 4);

    // Opens (creating or appending); false with errorString() when it cannot.
    bool open();
    void write(const QString& line);
    QString errorString() const { return file_.errorString(); }

private:
    void rotate();

    QString path_;
    qint64 maxBytes_;
    int keep_;
    QFile file_;
};

}  // namespace logging
