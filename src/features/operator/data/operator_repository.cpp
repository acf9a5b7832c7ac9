/*
 * Lists a business unit's operators and handles PIN sign-in, sign-out and PIN change. A list comes
 * from a cloud function and is stored in the preferences under a key for its unit; when that path
 * fails, the stored copy is returned if it can be read. The coroutines copy the shared clients
 * into locals before they first suspend, so later steps do not depend on the repository's members.
 */
#include "features/operator/data/operator_repository.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <exception>

#include "core/functions/callables.h"
#include "platform/auth/auth.h"
#include "platform/prefs/preferences.h"

namespace tolv {
namespace {

QList<PosOperator> readOperatorList(const QJsonArray& items) {
    QList<PosOperator> out;
    out.reserve(items.size());
    for (const QJsonValue& item : items) {
        // One bad entry rejects the whole list, so callers never get a partial one.
        if (!item.isObject()) throw OperatorFormatError(QStringLiteral("every operator must be a map"));
        out.append(PosOperator::fromMap(item.toObject()));
    }
    return out;
}

QList<PosOperator> readReply(const QJsonObject& result) {
    const QJsonValue list = result.value(QStringLiteral("operators"));
    // A missing or null list means no operators, while a value of another type is an error.
    if (list.isUndefined() || list.isNull()) return {};
    if (!list.isArray()) throw OperatorFormatError(QStringLiteral("\"operators\" must be a list"));
    return readOperatorList(list.toArray());
}

QString encodeCache(const QList<PosOperator>& operators) {
    QJsonArray items;
    for (const PosOperator& op : operators) items.append(op.toJson());
    return QString::fromUtf8(QJsonDocument(items).toJson(QJsonDocument::Compact));
}

}  // namespace

QString operatorCacheKey(const QString& businessUnitId) {
    return QStringLiteral("pos_operators_cache_") + businessUnitId;
}

OperatorRepository::OperatorRepository(std::shared_ptr<Callables> functions, std::shared_ptr<auth::Auth> auth,
                                       std::shared_ptr<prefs::Preferences> prefs, QString pinSuffix)
    : functions_(std::move(functions)), auth_(std::move(auth)), prefs_(std::move(prefs)), pinSuffix_(std::move(pinSuffix)) {}

OperatorRepository::~OperatorRepository() = default;

// A failed read, a missing entry, broken JSON or a malformed operator all give nullopt, so the
// caller can report its own error. A stored empty array is different: it is a valid list with no
// operators.
async::Future<std::optional<QList<PosOperator>>> OperatorRepository::readCache(std::shared_ptr<prefs::Preferences> prefs,
                                                                               QString businessUnitId) {
    std::optional<QString> text;
    try {
        text = co_await prefs->get(operatorCacheKey(businessUnitId));
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    if (!text) co_return std::nullopt;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isArray()) co_return std::nullopt;
    try {
        co_return readOperatorList(doc.array());
    } catch (const OperatorFormatError&) {
        co_return std::nullopt;
    }
}

async::Future<QList<PosOperator>> OperatorRepository::listForBusinessUnit(QString companyId, QString businessUnitId) {
    auto functions = functions_;
    auto prefs = prefs_;
    const QString unit = businessUnitId;
    QJsonObject args;
    args.insert(QStringLiteral("companyId"), companyId);
    args.insert(QStringLiteral("businessUnitId"), businessUnitId);
    // co_await is not allowed inside a catch handler, so the exception is kept here and the cache
    // is read after the block.
    std::exception_ptr failure;
    try {
        const CallResult r = co_await functions->httpsCallable(QStringLiteral("listOperatorsForBusinessUnit")).call(args);
        // Parsing comes before storing, so a malformed reply throws here and cannot replace a good
        // cached list.
        QList<PosOperator> operators = readReply(r.data);
        co_await prefs->set(operatorCacheKey(unit), encodeCache(operators));
        co_return operators;
    } catch (...) {
        failure = std::current_exception();
    }
    const std::optional<QList<PosOperator>> cached = co_await readCache(prefs, unit);
    if (cached) co_return *cached;
    // With no usable copy the caller sees the original failure, not one about the cache.
    std::rethrow_exception(failure);
}

async::Future<void> OperatorRepository::signIn(QString email, QString pin) {
    auto auth = auth_;
    const QString password = pinPassword(pin, pinSuffix_);
    co_await auth->signInWithEmailAndPassword(email, password);
}

async::Future<void> OperatorRepository::signOut() {
    return auth_->signOut();
}

async::Future<void> OperatorRepository::changeOwnPin(QString currentPin, QString newPin) {
    auto auth = auth_;
    auto functions = functions_;
    const QString next = newPin;
    const std::optional<auth::User> user = auth->currentUser();
    // The account's email is needed to check the current PIN, so a user without one is treated as
    // not signed in.
    if (!user || user->email.isEmpty()) throw NotSignedInError();
    const QString password = pinPassword(currentPin, pinSuffix_);
    // Signing in again proves the current PIN. If that throws, the call that sets the new PIN is
    // not reached.
    co_await auth->signInWithEmailAndPassword(user->email, password);
    QJsonObject args;
    args.insert(QStringLiteral("newPin"), next);
    co_await functions->httpsCallable(QStringLiteral("changeOwnPin")).call(args);
}

}  // namespace tolv
