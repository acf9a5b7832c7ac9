// The spooler on winspool: every call with UTF-16 strings, every native buffer freed on
// every path.
#include <windows.h>
#include <winspool.h>

#include <vector>

#include "platform/spooler/spooler.h"

namespace spooler {

namespace {

std::wstring wide(const QString& s) { return s.toStdWString(); }

class Win32Spooler final : public Spooler {
public:
    std::optional<QStringList> enumeratePrinters() override {
        DWORD needed = 0;
        DWORD count = 0;
        const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
        EnumPrintersW(flags, nullptr, 4, nullptr, 0, &needed, &count);
        if (needed == 0) return QStringList{};
        std::vector<BYTE> buffer(needed, 0);
        if (!EnumPrintersW(flags, nullptr, 4, buffer.data(), needed, &needed, &count)) return std::nullopt;
        QStringList names;
        const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
        for (DWORD i = 0; i < count; ++i) names << QString::fromWCharArray(info[i].pPrinterName);
        return names;
    }

    Handle open(const QString& printerName) override {
        std::wstring name = wide(printerName);
        HANDLE h = nullptr;
        if (!OpenPrinterW(name.data(), &h, nullptr)) return 0;
        return reinterpret_cast<Handle>(h);
    }

    std::optional<PrinterStatus> printerStatus(Handle printer) override {
        DWORD needed = 0;
        GetPrinterW(handle(printer), 2, nullptr, 0, &needed);
        if (needed == 0) return std::nullopt;
        std::vector<BYTE> buffer(needed, 0);
        if (!GetPrinterW(handle(printer), 2, buffer.data(), needed, &needed)) return std::nullopt;
        const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
        return PrinterStatus{info->Attributes, info->Status};
    }

    std::uint32_t startDocument(Handle printer, const QString& documentName, const QString& dataType) override {
        std::wstring name = wide(documentName);
        std::wstring type = wide(dataType);
        DOC_INFO_1W info{};
        info.pDocName = name.data();
        info.pOutputFile = nullptr;
        info.pDatatype = type.data();
        return StartDocPrinterW(handle(printer), 1, reinterpret_cast<LPBYTE>(&info));
    }

    bool startPage(Handle printer) override { return StartPagePrinter(handle(printer)) != 0; }

    std::optional<qint64> write(Handle printer, const QByteArray& bytes) override {
        std::vector<BYTE> data(bytes.begin(), bytes.end());
        DWORD written = 0;
        if (!WritePrinter(handle(printer), data.data(), DWORD(data.size()), &written)) return std::nullopt;
        return qint64(written);
    }

    bool endPage(Handle printer) override { return EndPagePrinter(handle(printer)) != 0; }
    bool endDocument(Handle printer) override { return EndDocPrinter(handle(printer)) != 0; }

    std::optional<std::uint32_t> jobStatus(Handle printer, std::uint32_t jobId) override {
        DWORD needed = 0;
        GetJobW(handle(printer), jobId, 1, nullptr, 0, &needed);
        if (needed == 0) return std::nullopt;
        std::vector<BYTE> buffer(needed, 0);
        if (!GetJobW(handle(printer), jobId, 1, buffer.data(), needed, &needed)) return std::nullopt;
        return reinterpret_cast<const JOB_INFO_1W*>(buffer.data())->Status;
    }

    bool deleteJob(Handle printer, std::uint32_t jobId) override {
        return SetJobW(handle(printer), jobId, 0, nullptr, JOB_CONTROL_DELETE) != 0;
    }

    void close(Handle printer) override { ClosePrinter(handle(printer)); }
    std::uint32_t lastError() override { return GetLastError(); }

private:
    static HANDLE handle(Handle h) { return reinterpret_cast<HANDLE>(h); }
};

}  // namespace

std::shared_ptr<Spooler> systemSpooler() { return std::make_shared<Win32Spooler>(); }

}  // namespace spooler
