#pragma once
// The host's one top-level window: holds the application's root widget, appears maximised
// only once the application reports its first frame, and ends the event loop when closed.
#include <QMainWindow>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>

namespace host {

inline const QString kWindowTitle = QStringLiteral("TOLV POS");
inline constexpr QPoint kInitialOrigin{10, 10};  // 96-DPI units
inline constexpr QSize kInitialSize{1280, 720};   // 96-DPI units

// The window's first geometry on a monitor of the given DPI, in the monitor's pixels.
QRect initialWindowGeometry(double dpi);

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // quit ends the event loop; by default QCoreApplication::quit.
    explicit MainWindow(std::function<void()> quit = {});
    ~MainWindow() override;

    // Title, initial geometry on the monitor nearest the origin, title-bar look. Hidden.
    void prepare();
    // The geometry prepare() computed, in the monitor's pixels.
    QRect createdGeometry() const { return createdGeometry_; }

    void setQuitOnClose(bool quit) { quitOnClose_ = quit; }

    // The application's root widget, which the application keeps owning.
    void setContent(QWidget* root);
    // Detaches the root again (before the application disposes of it).
    QWidget* takeContent();
    QWidget* content() const { return content_; }

    // The first frame is drawn: show maximised. Only the first call counts.
    void showOnFirstFrame();
    bool firstFrameShown() const { return firstFrameShown_; }

    // A second start asked for this window: restore, raise, activate. Before the first
    // frame there is no window to show yet, and nothing happens. Returns whether it acted.
    bool activateFromOtherInstance();

signals:
    void shownOnFirstFrame();
    void activated();
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
#ifdef Q_OS_WIN
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
#endif

private:
    std::function<void()> quit_;
    QWidget* content_ = nullptr;
    QRect createdGeometry_;
    bool quitOnClose_ = false;
    bool quitSent_ = false;
    bool firstFrameShown_ = false;
};

}  // namespace host
