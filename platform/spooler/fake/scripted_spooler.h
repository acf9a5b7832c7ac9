#pragma once
// A spooler for tests: printers, statuses and failures are scripted, every call is
// counted, and the job statuses that polls see come from a script, one per poll.
#include <QStringList>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "platform/spooler/spooler.h"

namespace spooler {

class ScriptedSpooler final : public Spooler {
public:
    struct Printer {
        PrinterStatus status;
        bool statusReadable = true;
        std::uint32_t startJobId = 7;  // 0: starting a document fails
        qint64 writeShortBy = 0;       // write this many bytes less than asked
        bool writeFails = false;
        // Status per poll; the last one repeats. Empty: the job is gone at once.
        std::deque<std::optional<std::uint32_t>> jobStatuses;
    };

    // Names in enumeration order; none makes the enumeration fail.
    std::optional<QStringList> names = QStringList{};
    std::map<QString, Printer> printers;
    std::uint32_t errorNumber = 1801;
    // Runs inside every call (a test blocks here to stand for a hung driver).
    std::function<void(const char* call)> onCall;

    // Every call by name, in order; the bytes written, per job.
    QStringList calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    QByteArray written() const {
        std::lock_guard lock(mutex_);
        return written_;
    }
    QList<std::uint32_t> deletedJobs() const {
        std::lock_guard lock(mutex_);
        return deleted_;
    }
    int openHandles() const {
        std::lock_guard lock(mutex_);
        return int(open_.size());
    }

    std::optional<QStringList> enumeratePrinters() override {
        record("enumerate");
        return names;
    }
    Handle open(const QString& printerName) override {
        record("open");
        std::lock_guard lock(mutex_);
        if (!printers.count(printerName)) return 0;
        const Handle h = ++next_;
        open_[h] = printerName;
        return h;
    }
    std::optional<PrinterStatus> printerStatus(Handle h) override {
        record("status");
        Printer& p = printer(h);
        if (!p.statusReadable) return std::nullopt;
        return p.status;
    }
    std::uint32_t startDocument(Handle h, const QString& documentName, const QString& dataType) override {
        record("startDocument");
        std::lock_guard lock(mutex_);
        documentName_ = documentName;
        dataType_ = dataType;
        return printers[open_[h]].startJobId;
    }
    bool startPage(Handle) override {
        record("startPage");
        return true;
    }
    std::optional<qint64> write(Handle h, const QByteArray& bytes) override {
        record("write");
        Printer& p = printer(h);
        if (p.writeFails) return std::nullopt;
        std::lock_guard lock(mutex_);
        written_ += bytes;
        return bytes.size() - p.writeShortBy;
    }
    bool endPage(Handle) override {
        record("endPage");
        return true;
    }
    bool endDocument(Handle) override {
        record("endDocument");
        return true;
    }
    std::optional<std::uint32_t> jobStatus(Handle h, std::uint32_t) override {
        record("jobStatus");
        Printer& p = printer(h);
        std::lock_guard lock(mutex_);
        if (p.jobStatuses.empty()) return std::nullopt;
        const auto s = p.jobStatuses.front();
        if (p.jobStatuses.size() > 1) p.jobStatuses.pop_front();
        return s;
    }
    bool deleteJob(Handle, std::uint32_t jobId) override {
        record("deleteJob");
        std::lock_guard lock(mutex_);
        deleted_ << jobId;
        return true;
    }
    void close(Handle h) override {
        record("close");
        std::lock_guard lock(mutex_);
        open_.erase(h);
    }
    std::uint32_t lastError() override { return errorNumber; }

    QString documentName() const {
        std::lock_guard lock(mutex_);
        return documentName_;
    }
    QString dataType() const {
        std::lock_guard lock(mutex_);
        return dataType_;
    }

private:
    void record(const char* call) {
        {
            std::lock_guard lock(mutex_);
            calls_ << QString::fromLatin1(call);
        }
        if (onCall) onCall(call);
    }
    Printer& printer(Handle h) {
        std::lock_guard lock(mutex_);
        return printers[open_[h]];
    }

    mutable std::mutex mutex_;
    QStringList calls_;
    QByteArray written_;
    QList<std::uint32_t> deleted_;
    std::map<Handle, QString> open_;
    Handle next_ = 0;
    QString documentName_;
    QString dataType_;
};

}  // namespace spooler
