#pragma once
// The virtual network printer: accepts ESC/POS over TCP and stores every document in a
// folder as NNNN.bin (the bytes) beside NNNN.txt (the decoded rendering). A document
// ends at a cut or when its connection closes. As a network printer does, it closes its
// side in order once the sender has ended its own and it has read everything: that
// close is how a sender knows the document was taken. Modes stand in for a printer in trouble:
// refuse resets every connection at once, stall accepts and never reads, reset drops the
// connection in the middle of the first document.
#include <QDir>
#include <QHash>
#include <QTcpServer>
#include <QTimer>
#include <chrono>

#include "tools/printer/escpos_decoder.h"

namespace printer {

enum class Mode { accept, refuse, stall, reset };

struct ServerLimits {
    int maxConnections = 16;
    qsizetype maxDocumentBytes = 1024 * 1024;
    std::chrono::milliseconds idle = std::chrono::seconds(30);
    qsizetype resetAfterBytes = 16;  // reset mode: bytes read before the connection drops
};

class PrinterServer : public QTcpServer {
    Q_OBJECT
public:
    PrinterServer(QDir out, CodePage page, Mode mode, ServerLimits limits = {});
    ~PrinterServer() override;

    // The next document number: one above the highest already in the folder.
    int nextNumber() const { return next_; }

protected:
    void incomingConnection(qintptr fd) override;

private:
    struct Connection;
    void serve(qintptr fd);
    // The connection ends; what it sent since its last cut is stored.
    void drop(Connection* c);
    // The connection ends and its unfinished document is thrown away.
    void discard(Connection* c);
    void store(const DecodedDocument& doc);

    QDir out_;
    CodePage page_;
    Mode mode_;
    ServerLimits limits_;
    int next_ = 1;
    QHash<Connection*, std::shared_ptr<Connection>> connections_;
    QList<qintptr> stalled_;
};

}  // namespace printer
