// The real tolv_printer program: documents land as numbered .bin/.txt pairs, and each
// trouble mode behaves as a sender sees it.
#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>

#include "tests/support/printer_process.h"

namespace {

using testsupport::PrinterProcess;

QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) out.append(char(v));
    return out;
}

QByteArray document(const QByteArray& text) { return bytes({27, 64, 27, 116, 16}) + text + bytes({29, 86, 1}); }

// Sends and closes; true when every byte was handed over and the peer did not drop us.
bool send(quint16 port, const QByteArray& data) {
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!s.waitForConnected(3000)) return false;
    s.write(data);
    while (s.bytesToWrite() > 0)
        if (!s.waitForBytesWritten(3000)) return false;
    s.disconnectFromHost();
    if (s.state() != QAbstractSocket::UnconnectedState) s.waitForDisconnected(3000);
    return s.error() == QAbstractSocket::UnknownSocketError || s.error() == QAbstractSocket::RemoteHostClosedError;
}

TEST(PrinterProgram, StoresEachDocumentAsNumberedBytesAndText) {
    PrinterProcess printer;
    ASSERT_TRUE(printer.started()) << printer.error().toStdString();
    const QByteArray first = document("first\n");
    const QByteArray second = document(bytes({0xEB}) + "\n");
    ASSERT_TRUE(send(printer.port(), first + second + "unfinished\n"));
    ASSERT_TRUE(printer.waitForDocuments(3)) << printer.log().toStdString();

    const QStringList docs = printer.documents();
    EXPECT_TRUE(docs[0].contains("L - 1x1 | first\n"));
    EXPECT_TRUE(docs[1].contains("| ë\n"));
    EXPECT_TRUE(docs[2].contains("| unfinished\n"));
    EXPECT_TRUE(docs[2].contains("no cut"));
    QFile raw(QDir(printer.outDir()).filePath("0001.bin"));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_EQ(raw.readAll(), first);
    EXPECT_TRUE(QFile::exists(QDir(printer.outDir()).filePath("0003.txt")));
}

TEST(PrinterProgram, ContinuesTheNumberingOfItsFolder) {
    QTemporaryDir dir;
    QFile old(dir.filePath("0041.txt"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    PrinterProcess printer(PrinterProcess::Options{.outDir = dir.path()});
    ASSERT_TRUE(printer.started()) << printer.error().toStdString();
    ASSERT_TRUE(send(printer.port(), document("x\n")));
    ASSERT_TRUE(printer.waitForDocuments(2));
    EXPECT_TRUE(QFile::exists(dir.filePath("0042.bin")));
}

TEST(PrinterProgram, DropsADocumentOverItsSizeLimit) {
    PrinterProcess printer;
    ASSERT_TRUE(printer.started()) << printer.error().toStdString();
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), printer.port());
    ASSERT_TRUE(s.waitForConnected(3000));
    s.write(QByteArray(1024 * 1024 + 4096, 'x'));
    while (s.state() == QAbstractSocket::ConnectedState && (s.bytesToWrite() > 0 ? s.waitForBytesWritten(3000) : s.waitForDisconnected(3000))) {
    }
    EXPECT_NE(s.state(), QAbstractSocket::ConnectedState);
    printer.stop();
    EXPECT_TRUE(printer.documents().isEmpty());
    EXPECT_TRUE(printer.log().contains("document over 1048576 bytes")) << printer.log().toStdString();
}

// Bytes the system still holds for the peer: unsent or unacknowledged.
int unacknowledged(const QTcpSocket& s) {
    int queued = 0;
    ::ioctl(int(s.socketDescriptor()), SIOCOUTQ, &queued);
    return queued;
}

TEST(PrinterProgram, TroubleModesLeaveTheDocumentUndeliveredAndPrintNothing) {
    // Bigger than the window a stalled or resetting printer leaves open.
    const QByteArray big = document(QByteArray(64 * 1024, 'x') + "\n");
    for (const char* mode : {"refuse", "reset", "stall"}) {
        SCOPED_TRACE(mode);
        PrinterProcess printer(PrinterProcess::Options{.mode = QString::fromLatin1(mode)});
        ASSERT_TRUE(printer.started()) << printer.error().toStdString();
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), printer.port());
        if (!s.waitForConnected(3000)) {
            // A refusing printer resets at once: the reset may come before the connect is seen.
            ASSERT_EQ(QByteArray(mode), "refuse") << s.errorString().toStdString();
            EXPECT_NE(s.error(), QAbstractSocket::SocketTimeoutError) << s.errorString().toStdString();
        } else {
            s.write(big);
            s.waitForBytesWritten(1000);
            if (QByteArray(mode) == "stall") {
                // Connected, nothing read: the bytes wait at the sender.
                EXPECT_FALSE(s.waitForDisconnected(500));
                EXPECT_GT(unacknowledged(s), 0);
            } else {
                // Dropped with a reset: the sender sees the connection end.
                if (s.state() == QAbstractSocket::ConnectedState) s.waitForDisconnected(3000);
                EXPECT_NE(s.state(), QAbstractSocket::ConnectedState);
            }
        }
        s.abort();
        printer.stop();
        EXPECT_TRUE(printer.documents().isEmpty());
    }
}

}  // namespace
