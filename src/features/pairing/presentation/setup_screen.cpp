/*
 * Builds the pairing form's widgets once and from then on treats form_ as the state they show. A
 * control's signal changes form_, and render() then writes that state back into the widgets. The
 * first rebuild() asks for the companies; choosing one asks for its business units under a request
 * number, by which form_ can turn away an outdated answer. Pairing itself is tied to the
 * container's lifetime, and only showing its outcome needs the screen. Code that changes form_ has
 * to call render() afterwards, or the change stays invisible.
 */
#include "features/pairing/presentation/setup_screen.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "core/errors/failure_text.h"
#include "core/i18n/tr.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_logo.h"
#include "features/pairing/application/paired_device_provider.h"
#include "features/pairing/data/pairing_repository.h"
#include "platform/async/while_alive.h"
#include "platform/ui/card.h"
#include "platform/ui/centered_scroll_column.h"
#include "platform/ui/circular_progress.h"
#include "platform/ui/drop_down.h"
#include "platform/ui/icons.h"
#include "platform/ui/widgets.h"

namespace tolv {
namespace {

// A caption names its field once: inside it as the placeholder while it is empty, above
// it once it holds a value. Its place above stays reserved, so that nothing moves.
QLabel* caption() {
    QLabel* l = ui::label({}, QStringLiteral("fieldLabel"));
    QSizePolicy policy = l->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    l->setSizePolicy(policy);
    return l;
}

void fill(QComboBox* box, const QList<SetupChoice>& choices, const std::optional<SetupChoice>& selected) {
    // Clearing, adding and selecting would each emit currentIndexChanged, which leads to
    // chooseCompany() or chooseBusinessUnit() and from there back into render(), the caller of
    // this function.
    QSignalBlocker block(box);
    box->clear();
    for (const SetupChoice& c : choices) box->addItem(c.name, c.id);
    // Index -1 selects nothing, so the placeholder shows. A selected choice that is not in the
    // list ends there too, since indexOf() gives -1 for it.
    box->setCurrentIndex(selected ? int(choices.indexOf(*selected)) : -1);
}

}  // namespace

SetupScreen::SetupScreen(QWidget* parent) : state::ConsumerWidget(parent) {
    setObjectName(QStringLiteral("setupScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    column_ = new ui::CenteredScrollColumn(420, 24, true, this);
    outer->addWidget(column_);

    logo_ = new AppLogo;
    column_->addWidget(logo_, 0, Qt::AlignHCenter);
    column_->addSpacing(20);
    title_ = ui::label({}, QStringLiteral("headlineSmall"));
    title_->setObjectName(QStringLiteral("setupTitle"));
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    column_->addWidget(title_);
    column_->addSpacing(32);

    card_ = new ui::Card(24);
    card_->setObjectName(QStringLiteral("setupCard"));
    auto* steps = card_->column();
    steps->setSpacing(0);

    companyLabel_ = caption();
    companiesProgress_ = new ui::CircularProgress();
    company_ = new ui::DropDown;
    company_->setObjectName(QStringLiteral("companyField"));
    steps->addWidget(companyLabel_);
    steps->addSpacing(6);
    steps->addWidget(companiesProgress_, 0, Qt::AlignHCenter);
    steps->addWidget(company_);
    steps->addSpacing(14);

    unitLabel_ = caption();
    unitsProgress_ = new ui::CircularProgress(20, 2);
    unit_ = new ui::DropDown;
    unit_->setObjectName(QStringLiteral("businessUnitField"));
    steps->addWidget(unitLabel_);
    steps->addSpacing(6);
    steps->addWidget(unitsProgress_, 0, Qt::AlignHCenter);
    steps->addWidget(unit_);
    steps->addSpacing(14);

    passwordLabel_ = caption();
    password_ = new QLineEdit;
    password_->setObjectName(QStringLiteral("passwordField"));
    password_->setEchoMode(QLineEdit::Password);
    password_->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhSensitiveData |
                                   Qt::ImhHiddenText);
    password_->setContextMenuPolicy(Qt::NoContextMenu);
    // Starts without an icon: render() sets the one that fits the current echo mode and theme.
    eye_ = password_->addAction(QIcon(), QLineEdit::TrailingPosition);
    eye_->setObjectName(QStringLiteral("passwordToggle"));
    steps->addWidget(passwordLabel_);
    steps->addSpacing(6);
    steps->addWidget(password_);
    steps->addSpacing(20);

    connect_ = ui::button({}, QStringLiteral("filled"));
    connect_->setObjectName(QStringLiteral("connectButton"));
    // A layout on the button itself centres the progress ring over the place of the text, which
    // render() blanks while connecting.
    auto* inside = new QHBoxLayout(connect_);
    inside->setContentsMargins(0, 0, 0, 0);
    connectProgress_ = new ui::CircularProgress(18, 2, connect_);
    inside->addWidget(connectProgress_, 0, Qt::AlignCenter);
    steps->addWidget(connect_);
    column_->addWidget(card_);

    // A widget rather than layout spacing, because render() has to hide the gap together with the
    // error text.
    errorGap_ = new QWidget;
    errorGap_->setFixedHeight(16);
    column_->addWidget(errorGap_);
    error_ = new QLabel;
    error_->setObjectName(QStringLiteral("setupError"));
    error_->setAlignment(Qt::AlignCenter);
    error_->setWordWrap(true);
    column_->addWidget(error_);

    connect(company_, &QComboBox::currentIndexChanged, this, [this](int i) { chooseCompany(i).ignore(); });
    connect(unit_, &QComboBox::currentIndexChanged, this, [this](int i) { chooseBusinessUnit(i); });
    // The text flows only from the field to form_. render() never sets the field's text, so typing
    // does not move the cursor.
    connect(password_, &QLineEdit::textChanged, this, [this](const QString& text) {
        form_.setPassword(text);
        render();
    });
    connect(password_, &QLineEdit::returnPressed, this, [this] { connectDevice().ignore(); });
    connect(eye_, &QAction::triggered, this, [this] {
        form_.togglePasswordHidden();
        render();
    });
    connect(connect_, &QPushButton::clicked, this, [this] { connectDevice().ignore(); });
}

void SetupScreen::rebuild() {
    if (!started_) {
        // Set before the load starts, so that however often rebuild() runs, the companies are
        // asked for once and later runs only redraw.
        started_ = true;
        loadCompanies().ignore();
    }
    render();
}

async::Future<void> SetupScreen::loadCompanies() {
    auto repo = read(pairingRepositoryProvider);
    std::optional<QList<SetupChoice>> listed;
    std::exception_ptr failure;
    try {
        // The wait is tied to this widget because the code after it touches form_ and the
        // controls.
        listed = co_await async::whileAlive(this, repo->listCompanies());
    } catch (...) {
        failure = std::current_exception();
    }
    // Exactly one of the two is set by now: either the await threw and failure holds the
    // exception, or listed has a value and may be dereferenced.
    if (failure)
        form_.companiesFailed(failureText(failure));
    else
        form_.companiesLoaded(*listed);
    render();
}

// Not a coroutine itself: form_ is changed and redrawn before it returns, and only the loading of
// the units is left to the future.
async::Future<void> SetupScreen::chooseCompany(int index) {
    std::optional<SetupChoice> choice;
    // Any index outside the list means no choice. With three companies, 1 picks the second, while
    // -1 (nothing selected) and 3 leave choice empty.
    if (index >= 0 && index < form_.companies().size()) choice = form_.companies().at(index);
    const std::optional<int> request = form_.chooseCompany(choice);
    render();
    // No request number means there is nothing to load, so the future is already complete. form_
    // must give a number only for a real choice, because choice->id is read next.
    if (!request) return async::makeReady();
    return loadBusinessUnits(*request, choice->id);
}

// Takes companyId by value: the coroutine outlives the caller's local choice, and a reference to
// its id would dangle after the first wait.
async::Future<void> SetupScreen::loadBusinessUnits(int request, QString companyId) {
    auto repo = read(pairingRepositoryProvider);
    std::optional<QList<SetupChoice>> listed;
    std::exception_ptr failure;
    try {
        listed = co_await async::whileAlive(this, repo->listBusinessUnits(companyId));
    } catch (...) {
        failure = std::current_exception();
    }
    // The request number goes back with the answer. If the user picks company A and then B, A's
    // late answer carries the older number; when form_ reports it as not applied, nothing is
    // redrawn.
    const bool applied =
        failure ? form_.businessUnitsFailed(request, failureText(failure)) : form_.businessUnitsLoaded(request, *listed);
    if (applied) render();
}

void SetupScreen::chooseBusinessUnit(int index) {
    std::optional<SetupChoice> choice;
    if (index >= 0 && index < form_.businessUnits().size()) choice = form_.businessUnits().at(index);
    form_.chooseBusinessUnit(choice);
    render();
}

namespace {

// The ids and names verified, even if the choice changed meanwhile; the server accepted
// them, so the till pairs even if the screen has closed since. Holds nothing of the screen.
async::Future<void> verifyAndPair(state::ProviderContainer& c, PairedDevice device, QString password) {
    auto repo = c.read(pairingRepositoryProvider);
    // Waits on the container's lifetime, not the screen's. An exception here leaves the coroutine
    // before setPaired(), so a failed verification never pairs the till.
    co_await async::whileAlive(c.lifetime(), repo->verifyPairing(device.companyId, device.businessUnitId, password));
    co_await c.notifier(pairedDeviceProvider).setPaired(device);
}

}  // namespace

async::Future<void> SetupScreen::connectDevice() {
    // This is the guard for both ways in: Enter in the password field arrives here without passing
    // through the button and its enabled state. Without a device nothing starts.
    const std::optional<PairedDevice> device = form_.beginConnect();
    if (!device) co_return;
    render();
    // Exactly as typed: a password of spaces is a password.
    std::exception_ptr failure;
    try {
        // The device and password are handed over by value, so edits made during the wait do not
        // reach the running verification. Tying this outer wait to the screen limits only who
        // hears the outcome.
        co_await async::whileAlive(
            this, verifyAndPair(requireContainer(), *device, form_.password()));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) form_.connectFailed(failureText(failure));
    // Runs after success and failure alike, so that the connecting state ends either way.
    form_.connectEnded();
    render();
}

// Sets everything from form_ and the current theme and language, and may be called at any time
// after construction, as often as needed.
void SetupScreen::render() {
    title_->setText(tolv::tr("Set up this device"));
    // Style sheets write the :: of a C++ namespace as --. The object name keeps the border and
    // background off the card's children.
    card_->setStyleSheet(QStringLiteral("ui--Card#setupCard { background-color: %1; border: 1px solid %2; border-radius: 14px; }")
                             .arg(AppColors::css(AppColors::surface()), AppColors::css(AppColors::border())));

    companyLabel_->setText(tolv::tr("Company"));
    // While the list loads, the field and its placeholder are hidden, so the caption has to name
    // the step even without a value.
    companyLabel_->setVisible(form_.companiesLoading() || form_.company());
    company_->setPlaceholderText(tolv::tr("Company"));
    companiesProgress_->setColour(AppColors::accent());
    companiesProgress_->setVisible(form_.companiesLoading());
    company_->setVisible(!form_.companiesLoading());
    // Refills only if the list or the selection differs from form_. After the user picks the
    // second entry both sides say 1 and the box is left alone; if form_ then drops the choice, it
    // expects -1 and the box is filled again.
    if (shownCompanies_ != form_.companies() || company_->currentIndex() != (form_.company() ? int(form_.companies().indexOf(*form_.company())) : -1)) {
        shownCompanies_ = form_.companies();
        fill(company_, shownCompanies_, form_.company());
    }

    unitLabel_->setText(tolv::tr("Business unit"));
    unitLabel_->setVisible(form_.businessUnitsLoading() || form_.businessUnit());
    unit_->setPlaceholderText(tolv::tr("Business unit"));
    unitsProgress_->setColour(AppColors::accent());
    unitsProgress_->setVisible(form_.businessUnitsLoading());
    unit_->setVisible(!form_.businessUnitsLoading());
    unit_->setEnabled(form_.businessUnitChoosable());
    // The same test as for the companies, comparing with the units last put into the box.
    if (shownUnits_ != form_.businessUnits() || unit_->currentIndex() != (form_.businessUnit() ? int(form_.businessUnits().indexOf(*form_.businessUnit())) : -1)) {
        shownUnits_ = form_.businessUnits();
        fill(unit_, shownUnits_, form_.businessUnit());
    }

    passwordLabel_->setText(tolv::tr("Business unit password"));
    passwordLabel_->setVisible(!form_.password().isEmpty());
    password_->setPlaceholderText(tolv::tr("Business unit password"));
    password_->setEchoMode(form_.passwordHidden() ? QLineEdit::Password : QLineEdit::Normal);
    // Bullets whatever the style's own password character is.
    password_->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));
    password_->setEnabled(form_.passwordEnabled());
    // The icon shows what a click will do, not the present state: a hidden password gets
    // "visibility".
    eye_->setIcon(ui::icon(form_.passwordHidden() ? QStringLiteral("visibility") : QStringLiteral("visibility_off"), 20,
                           AppColors::textSecondary()));

    connect_->setText(form_.connecting() ? QString() : tolv::tr("Connect"));
    connect_->setEnabled(form_.canConnect());
    connectProgress_->setColour(AppColors::onAccent());
    connectProgress_->setVisible(form_.connecting());

    const QString error = form_.error().text();
    error_->setText(error);
    error_->setVisible(!error.isEmpty());
    errorGap_->setVisible(!error.isEmpty());
    error_->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; background: transparent;")
                              .arg(AppColors::css(AppColors::error())));
}

}  // namespace tolv
