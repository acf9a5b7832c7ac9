#pragma once
// The print spooler, as printing needs it: the names of the installed printers and a
// raw document sent to one of them, with the printer's and the job's status. One
// interface with three back-ends: CUPS on Linux (cups/), winspool on Windows (win32/),
// and a scripted fake for tests (fake/). Start-up picks the back-end; the code that
// prints only sees this interface.
//
// The calls are synchronous and may block inside a driver: callers run them off the
// UI thread. Status words use the Windows spooler's bits on every back-end, so that one
// set of rules reads them.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>

namespace spooler {

using Handle = std::uintptr_t;  // 0: none

// Printer attributes and status bits.
inline constexpr std::uint32_t kAttributeWorkOffline = 0x400;
inline constexpr std::uint32_t kPrinterPaused = 0x1;
inline constexpr std::uint32_t kPrinterError = 0x2;
inline constexpr std::uint32_t kPrinterPendingDeletion = 0x4;
inline constexpr std::uint32_t kPrinterPaperJam = 0x8;
inline constexpr std::uint32_t kPrinterPaperOut = 0x10;
inline constexpr std::uint32_t kPrinterOffline = 0x80;
inline constexpr std::uint32_t kPrinterNotAvailable = 0x1000;
inline constexpr std::uint32_t kPrinterUserIntervention = 0x100000;
inline constexpr std::uint32_t kPrinterDoorOpen = 0x400000;

// Job status bits.
inline constexpr std::uint32_t kJobPaused = 0x1;
inline constexpr std::uint32_t kJobError = 0x2;
inline constexpr std::uint32_t kJobDeleting = 0x4;
inline constexpr std::uint32_t kJobOffline = 0x20;
inline constexpr std::uint32_t kJobPaperOut = 0x40;
inline constexpr std::uint32_t kJobPrinted = 0x80;
inline constexpr std::uint32_t kJobDeleted = 0x100;
inline constexpr std::uint32_t kJobBlocked = 0x200;
inline constexpr std::uint32_t kJobUserIntervention = 0x400;
inline constexpr std::uint32_t kJobComplete = 0x1000;

struct PrinterStatus {
    std::uint32_t attributes = 0;
    std::uint32_t status = 0;
};

class Spooler {
public:
    virtual ~Spooler() = default;

    // The local and connected printers in the spooler's order; none when the
    // enumeration failed.
    virtual std::optional<QStringList> enumeratePrinters() = 0;
    // 0 when there is no such printer (see lastError).
    virtual Handle open(const QString& printerName) = 0;
    // None when the status cannot be read (the readiness check is then skipped).
    virtual std::optional<PrinterStatus> printerStatus(Handle printer) = 0;
    // Starts a document of the given data type ("RAW"); the job id, 0 on failure.
    virtual std::uint32_t startDocument(Handle printer, const QString& documentName, const QString& dataType) = 0;
    virtual bool startPage(Handle printer) = 0;
    // The number of bytes written; none on failure (see lastError).
    virtual std::optional<qint64> write(Handle printer, const QByteArray& bytes) = 0;
    virtual bool endPage(Handle printer) = 0;
    virtual bool endDocument(Handle printer) = 0;
    // The job's status bits; none when the job is gone from the queue.
    virtual std::optional<std::uint32_t> jobStatus(Handle printer, std::uint32_t jobId) = 0;
    virtual bool deleteJob(Handle printer, std::uint32_t jobId) = 0;
    virtual void close(Handle printer) = 0;
    // The error number of the calling thread's last failed call.
    virtual std::uint32_t lastError() = 0;
};

// The spooler of this system: CUPS on Linux, winspool on Windows.
std::shared_ptr<Spooler> systemSpooler();

}  // namespace spooler
