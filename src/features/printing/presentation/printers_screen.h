#pragma once
// The business unit's printers with a test print each, the add and edit dialog, and the
// shared print queue: the jobs still waiting and the ones printed or removed lately.
#include <QWidget>
#include <functional>
#include <optional>

#include "features/printing/domain/printer_config.h"
#include "features/printing/presentation/printer_form.h"
#include "platform/async/future.h"
#include "platform/state/consumer_widget.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace ui {
class AppBar;
class DropDown;
}

namespace tolv {

class OfflineBanner;

class PrinterTile : public QWidget {
    Q_OBJECT
public:
    PrinterTile(PrinterConfig printer, QWidget* parent = nullptr);
    const PrinterConfig& printer() const { return printer_; }
    QPushButton* testButton() const { return test_; }
    async::Future<void> testPrint();

signals:
    void tapped(const PrinterConfig& printer);

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    PrinterConfig printer_;
    QPushButton* test_;
};

// The add and edit dialog's content. It saves or deletes through the printers controller
// itself and closes only when the database took the change; a refusal shows in a bar and
// the dialog stays with the form as typed. Offline it closes as soon as this till holds
// the change, saying that the other tills get it later; a server slow to answer is named
// in the dialog while it waits.
class PrinterDialog : public state::ConsumerWidget {
    Q_OBJECT
public:
    PrinterDialog(std::optional<PrinterConfig> editing, QWidget* parent = nullptr);
    PrinterForm& form() { return form_; }
    QLineEdit* nameField() const { return name_; }
    QLineEdit* hostField() const { return host_; }
    QLineEdit* portField() const { return port_; }
    QLineEdit* codeTableField() const { return codeTable_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* deleteButton() const { return delete_; }
    QPushButton* cancelButton() const { return cancel_; }
    // Why the dialog is waiting, when it waits longer than a moment; hidden otherwise.
    QLabel* waitNotice() const { return waitNotice_; }
    ui::DropDown* windowsPrinters() const { return windows_; }
    QStringList installedPrinters() const { return installed_; }
    async::Future<void> save();
    async::Future<void> deletePrinter();

protected:
    void rebuild() override;

private:
    void loadInstalled();
    // Waits for a write of the printers controller; true when the dialog may close.
    async::Future<bool> awaitWrite(async::Future<void> write, QString offlineNotice,
                                   std::function<QString(const QString& reason)> failureText);
    void showFailure(const QString& text);
    void setBusy(bool busy);
    void syncConnection();
    void syncWindowsList();

    std::optional<PrinterConfig> editing_;
    PrinterForm form_;
    QStringList installed_;
    QLineEdit* name_;
    QLineEdit* host_;
    QLineEdit* port_;
    QLineEdit* codeTable_;
    QWidget* windowsBox_;
    QWidget* networkBox_;
    QLabel* noWindows_;
    ui::DropDown* windows_;
    QWidget* categoriesBox_;
    QPushButton* save_;
    QPushButton* delete_ = nullptr;
    QPushButton* cancel_;
    QLabel* waitNotice_;
    QPushButton* connButtons_[2];
    QPushButton* widthButtons_[2];
    bool busy_ = false;
};

class PrintQueueSection : public state::ConsumerWidget {
    Q_OBJECT
public:
    explicit PrintQueueSection(QWidget* parent = nullptr);

protected:
    void rebuild() override;

private:
    QVBoxLayout* column_;
};

class PrintersScreen : public state::ConsumerWidget {
    Q_OBJECT
public:
    explicit PrintersScreen(QWidget* parent = nullptr);
    ui::AppBar* appBar() const { return bar_; }
    OfflineBanner* offlineBanner() const { return offline_; }
    QPushButton* addButton() const { return add_; }
    QList<PrinterTile*> tiles() const;
    // Opens the dialog for the printer, or for a new one.
    void edit(std::optional<PrinterConfig> printer);

protected:
    void rebuild() override;
    void resizeEvent(QResizeEvent* e) override;

private:
    ui::AppBar* bar_;
    OfflineBanner* offline_;
    QWidget* body_;
    QVBoxLayout* list_;
    PrintQueueSection* queue_;
    QPushButton* add_;
};

}  // namespace tolv
