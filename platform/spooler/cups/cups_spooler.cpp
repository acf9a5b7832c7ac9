// The spooler on CUPS: raw jobs to a named queue, with the queue's and the job's states
// mapped onto the status bits of spooler.h.
#include <cups/cups.h>

#include <QHash>
#include <mutex>

#include "platform/spooler/spooler.h"

namespace spooler {

namespace {

thread_local std::uint32_t lastErrorValue = 0;

void recordError() { lastErrorValue = static_cast<std::uint32_t>(cupsLastError()); }

class CupsSpooler final : public Spooler {
public:
    std::optional<QStringList> enumeratePrinters() override {
        cups_dest_t* dests = nullptr;
        const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
        if (count < 0) {
            recordError();
            return std::nullopt;
        }
        QStringList names;
        for (int i = 0; i < count; ++i) names << QString::fromUtf8(dests[i].name);
        cupsFreeDests(count, dests);
        return names;
    }

    Handle open(const QString& printerName) override {
        cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, printerName.toUtf8().constData(), nullptr);
        if (!dest) {
            lastErrorValue = 1801;  // the Windows number for an unknown printer name
            return 0;
        }
        std::lock_guard lock(mutex_);
        const Handle h = ++next_;
        open_.insert(h, Open{QString::fromUtf8(dest->name), 0});
        cupsFreeDests(1, dest);
        return h;
    }

    std::optional<PrinterStatus> printerStatus(Handle printer) override {
        const QString name = nameOf(printer);
        if (name.isEmpty()) return std::nullopt;
        cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.toUtf8().constData(), nullptr);
        if (!dest) return std::nullopt;
        PrinterStatus s;
        const char* accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
        const char* state = cupsGetOption("printer-state", dest->num_options, dest->options);
        const QString reasons = QString::fromUtf8(cupsGetOption("printer-state-reasons", dest->num_options, dest->options));
        if (accepting && QByteArray(accepting) == "false") s.attributes |= kAttributeWorkOffline;
        if (state && QByteArray(state) == "5") s.status |= kPrinterPaused;  // stopped
        if (reasons.contains(QLatin1String("media-empty")) || reasons.contains(QLatin1String("media-needed")))
            s.status |= kPrinterPaperOut;
        if (reasons.contains(QLatin1String("media-jam"))) s.status |= kPrinterPaperJam;
        if (reasons.contains(QLatin1String("door-open")) || reasons.contains(QLatin1String("cover-open")))
            s.status |= kPrinterDoorOpen;
        if (reasons.contains(QLatin1String("offline"))) s.status |= kPrinterOffline;
        cupsFreeDests(1, dest);
        return s;
    }

    std::uint32_t startDocument(Handle printer, const QString& documentName, const QString&) override {
        const QByteArray name = nameOf(printer).toUtf8();
        if (name.isEmpty()) return 0;
        cups_option_t* options = nullptr;
        const int count = cupsAddOption("raw", "true", 0, &options);
        const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, name.constData(), documentName.toUtf8().constData(), count,
                                      options);
        cupsFreeOptions(count, options);
        if (job <= 0) {
            recordError();
            return 0;
        }
        if (cupsStartDocument(CUPS_HTTP_DEFAULT, name.constData(), job, documentName.toUtf8().constData(),
                              CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE) {
            recordError();
            cupsCancelJob2(CUPS_HTTP_DEFAULT, name.constData(), job, 0);
            return 0;
        }
        std::lock_guard lock(mutex_);
        open_[printer].job = job;
        return static_cast<std::uint32_t>(job);
    }

    bool startPage(Handle) override { return true; }

    std::optional<qint64> write(Handle, const QByteArray& bytes) override {
        if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, bytes.constData(), size_t(bytes.size())) != HTTP_STATUS_CONTINUE) {
            recordError();
            return std::nullopt;
        }
        return bytes.size();
    }

    bool endPage(Handle) override { return true; }

    bool endDocument(Handle printer) override {
        const QByteArray name = nameOf(printer).toUtf8();
        if (cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData()) != IPP_STATUS_OK) {
            recordError();
            return false;
        }
        return true;
    }

    std::optional<std::uint32_t> jobStatus(Handle printer, std::uint32_t jobId) override {
        const QByteArray name = nameOf(printer).toUtf8();
        cups_job_t* jobs = nullptr;
        const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, name.constData(), 0, CUPS_WHICHJOBS_ALL);
        std::optional<std::uint32_t> status;
        for (int i = 0; i < count; ++i) {
            if (jobs[i].id != int(jobId)) continue;
            switch (jobs[i].state) {
                case IPP_JSTATE_COMPLETED: status = kJobComplete; break;
                case IPP_JSTATE_CANCELED: status = kJobDeleted; break;
                case IPP_JSTATE_ABORTED: status = kJobError; break;
                case IPP_JSTATE_STOPPED:
                case IPP_JSTATE_HELD: status = kJobPaused; break;
                default: status = 0u;
            }
        }
        cupsFreeJobs(count, jobs);
        return status;
    }

    bool deleteJob(Handle printer, std::uint32_t jobId) override {
        return cupsCancelJob2(CUPS_HTTP_DEFAULT, nameOf(printer).toUtf8().constData(), int(jobId), 0) == IPP_STATUS_OK;
    }

    void close(Handle printer) override {
        std::lock_guard lock(mutex_);
        open_.remove(printer);
    }

    std::uint32_t lastError() override { return lastErrorValue; }

private:
    struct Open {
        QString name;
        int job = 0;
    };
    QString nameOf(Handle h) {
        std::lock_guard lock(mutex_);
        return open_.value(h).name;
    }
    std::mutex mutex_;
    QHash<Handle, Open> open_;
    Handle next_ = 0;
};

}  // namespace

std::shared_ptr<Spooler> systemSpooler() { return std::make_shared<CupsSpooler>(); }

}  // namespace spooler
