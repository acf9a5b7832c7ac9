// The operator list a till shows before sign-in, and the signed-in operator's PIN change.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "tests/cloud/in_process_cloud.h"

namespace {

using cloudtest::InProcessCloud;
using cloudtest::kTestPinSuffix;

// This demo account has PIN 1234 and is assigned to both business units used below.
const QString kArta = QStringLiteral("arta.hoxha@bregdeti.example");

// The company is fixed, so a test varies only the unit.
QJsonObject unitArgs(const QString& businessUnitId) {
    return {{QStringLiteral("companyId"), QStringLiteral("demo-bregdeti")}, {QStringLiteral("businessUnitId"), businessUnitId}};
}

// Keeps the order of the reply, so comparing with a list also checks the sorting. A reply without
// operators gives an empty list and no error, which is why the tests look at the HTTP status too.
QStringList names(const testsupport::CallableReply& reply) {
    QStringList out;
    for (const auto& v : reply.result().value(QStringLiteral("operators")).toArray()) out << v.toObject().value(QStringLiteral("displayName")).toString();
    return out;
}

TEST(ListOperators, ListsTheUsersAssignedToTheBusinessUnitByName) {
    InProcessCloud cloud;
    // No token is passed: the list has to work before anyone has signed in.
    const auto restaurant = cloud.call(QStringLiteral("listOperatorsForBusinessUnit"), unitArgs(QStringLiteral("restaurant")));
    ASSERT_EQ(restaurant.httpStatus, 200) << restaurant.raw.toStdString();
    EXPECT_EQ(names(restaurant), (QStringList{"Arta Hoxha", "Besnik Krasniqi", "Elira Dervishi", "Sara Leka"}));

    const auto bar = cloud.call(QStringLiteral("listOperatorsForBusinessUnit"), unitArgs(QStringLiteral("beach-bar")));
    ASSERT_EQ(bar.httpStatus, 200);
    // Arta and Elira belong to both units and Dritan only to this one, so the list really depends
    // on the unit asked for. The expected names come from the demo seed and change with it.
    EXPECT_EQ(names(bar), (QStringList{"Arta Hoxha", "Dritan Shehu", "Elira Dervishi"}));

    // Each entry has exactly the three members the till reads, and the e-mail signs in.
    const QJsonObject first = bar.result().value(QStringLiteral("operators")).toArray().first().toObject();
    // QJsonObject returns its keys sorted, so the order on the wire does not matter. Comparing the
    // whole list means that any extra member fails the test, which guards what callers without a
    // sign-in get to see.
    EXPECT_EQ(first.keys(), (QStringList{"displayName", "email", "uid"}));
    EXPECT_EQ(first.value(QStringLiteral("uid")).toString(), QStringLiteral("demo-arta"));
    EXPECT_EQ(first.value(QStringLiteral("email")).toString(), kArta);
    EXPECT_TRUE(cloud.canSignIn(kArta, QStringLiteral("1234") + kTestPinSuffix));
}

TEST(ListOperators, LeavesOutDisabledAccounts) {
    InProcessCloud cloud;
    // The account is disabled while the server is running, so the next call must already notice.
    // Compared with the four names above, only Sara Leka drops out.
    cloud.services().accounts().setDisabled(QStringLiteral("demo-sara"), true);
    const auto reply = cloud.call(QStringLiteral("listOperatorsForBusinessUnit"), unitArgs(QStringLiteral("restaurant")));
    EXPECT_EQ(names(reply), (QStringList{"Arta Hoxha", "Besnik Krasniqi", "Elira Dervishi"}));
}

TEST(ListOperators, ChecksTheBusinessUnit) {
    InProcessCloud cloud;
    // The company exists, so the 404 is about the unit alone.
    const auto unknown = cloud.call(QStringLiteral("listOperatorsForBusinessUnit"), unitArgs(QStringLiteral("nope")));
    EXPECT_EQ(unknown.httpStatus, 404);
    EXPECT_EQ(unknown.errorStatus(), QStringLiteral("NOT_FOUND"));
    // Leaving the unit out is an error in the arguments and gives 400, not the 404 of an unknown
    // unit.
    const auto missing = cloud.call(QStringLiteral("listOperatorsForBusinessUnit"),
                                    QJsonObject{{QStringLiteral("companyId"), QStringLiteral("demo-bregdeti")}});
    EXPECT_EQ(missing.httpStatus, 400);
    EXPECT_EQ(missing.errorStatus(), QStringLiteral("INVALID_ARGUMENT"));
}

TEST(ChangeOwnPin, TheNewPinSignsInAndTheOldOneNoLonger) {
    InProcessCloud cloud;
    const QString token = cloud.idTokenFor(kArta, QStringLiteral("1234") + kTestPinSuffix);
    ASSERT_FALSE(token.isEmpty());
    // The leading zero matters: the PIN has to stay text, because as a number 0907 would become
    // 907 and the sign-in below would fail.
    const auto reply = cloud.call(QStringLiteral("changeOwnPin"), QJsonObject{{QStringLiteral("newPin"), QStringLiteral("0907")}}, token);
    ASSERT_EQ(reply.httpStatus, 200) << reply.raw.toStdString();
    EXPECT_TRUE(cloud.canSignIn(kArta, QStringLiteral("0907") + kTestPinSuffix));
    // The old password must stop working, not just gain a second one beside it.
    EXPECT_FALSE(cloud.canSignIn(kArta, QStringLiteral("1234") + kTestPinSuffix));
    // Only the caller's own account changed.
    EXPECT_TRUE(cloud.canSignIn(QStringLiteral("besnik.krasniqi@bregdeti.example"), QStringLiteral("2222") + kTestPinSuffix));
}

TEST(ChangeOwnPin, ANewPinThatIsNotFourDigitsChangesNothing) {
    InProcessCloud cloud;
    const QString token = cloud.idTokenFor(kArta, QStringLiteral("1234") + kTestPinSuffix);
    ASSERT_FALSE(token.isEmpty());
    // In order: too short, too long, a letter, a leading space, four Arabic-Indic digits, empty, a
    // number instead of a string, and null. The Arabic-Indic digits count as digits in Unicode, so
    // a check such as QChar::isDigit would let them through.
    const QJsonValue bad[] = {QJsonValue(QStringLiteral("123")),      QJsonValue(QStringLiteral("12345")),
                              QJsonValue(QStringLiteral("12a4")),     QJsonValue(QStringLiteral(" 123")),
                              QJsonValue(QString::fromUtf8("١٢٣٤")),  QJsonValue(QStringLiteral("")),
                              QJsonValue(1234),                       QJsonValue()};
    for (const auto& pin : bad) {
        // The trace shows the value as JSON, so the string "1234" and the number 1234 look
        // different. The array is there because a QJsonDocument holds only an array or an object
        // at the top.
        SCOPED_TRACE(QJsonDocument(QJsonArray{pin}).toJson(QJsonDocument::Compact).toStdString());
        const auto reply = cloud.call(QStringLiteral("changeOwnPin"), QJsonObject{{QStringLiteral("newPin"), pin}}, token);
        EXPECT_EQ(reply.httpStatus, 400);
        EXPECT_EQ(reply.errorStatus(), QStringLiteral("INVALID_ARGUMENT"));
    }
    // After all eight refusals the first PIN still signs in, so none of them wrote anything.
    EXPECT_TRUE(cloud.canSignIn(kArta, QStringLiteral("1234") + kTestPinSuffix));
}

TEST(ChangeOwnPin, NeedsASignedInUser) {
    InProcessCloud cloud;
    // The PIN is well formed, so the missing token is the only reason to refuse.
    const auto reply = cloud.call(QStringLiteral("changeOwnPin"), QJsonObject{{QStringLiteral("newPin"), QStringLiteral("4321")}});
    EXPECT_EQ(reply.httpStatus, 401);
    EXPECT_EQ(reply.errorStatus(), QStringLiteral("UNAUTHENTICATED"));
}

TEST(ChangeOwnPin, RefusedWhenTheDeploymentHasNoPinSuffix) {
    // Without the demo seed there are no accounts, so the test makes its own. Its password is
    // written out in full, because this deployment has no suffix to add.
    InProcessCloud cloud({.seedDemo = false, .pinSuffix = std::nullopt});
    cloud.services().accounts().createUser(QStringLiteral("u1"), QStringLiteral("u1@example.com"), QStringLiteral("1111#ABCD-EFG"));
    const QString token = cloud.idTokenFor(QStringLiteral("u1@example.com"), QStringLiteral("1111#ABCD-EFG"));
    ASSERT_FALSE(token.isEmpty());
    const auto reply = cloud.call(QStringLiteral("changeOwnPin"), QJsonObject{{QStringLiteral("newPin"), QStringLiteral("4321")}}, token);
    // The caller is signed in and the PIN is valid, which leaves the missing suffix as the reason.
    // The HTTP status is 400 as for a bad argument, so only the error status tells the two apart.
    EXPECT_EQ(reply.httpStatus, 400);
    EXPECT_EQ(reply.errorStatus(), QStringLiteral("FAILED_PRECONDITION"));
    // The refused call must leave the old password in force.
    EXPECT_TRUE(cloud.canSignIn(QStringLiteral("u1@example.com"), QStringLiteral("1111#ABCD-EFG")));
}

}  // namespace
