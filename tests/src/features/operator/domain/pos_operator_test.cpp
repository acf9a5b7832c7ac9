/*
 * Checks how an operator record is read from JSON and written back to its cache form, and how a
 * PIN becomes a password. The JSON shapes run through one table, where a row gives either an
 * expected value or an OperatorFormatError.
 */
#include "features/operator/domain/pos_operator.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace tolv {
namespace {

QJsonObject obj(const char* json) { return QJsonDocument::fromJson(json).object(); }

TEST(PosOperator, FromMapReadsTextsAndRejectsEveryOtherShape) {
    struct Case {
        const char* json;
        bool ok;
        PosOperator expected;
    };
    // uid and email must be texts; displayName may be missing or null, which reads as an empty
    // name, but a number such as 7 is refused.
    const Case cases[] = {
        {R"({"uid":"u1","displayName":"Arta","email":"a@x.test"})", true, {"u1", "Arta", "a@x.test"}},
        {R"({"uid":"u1","email":"a@x.test"})", true, {"u1", "", "a@x.test"}},
        {R"({"uid":"u1","displayName":null,"email":"a@x.test"})", true, {"u1", "", "a@x.test"}},
        {R"({"uid":"u1","displayName":7,"email":"a@x.test"})", false, {}},
        {R"({"displayName":"Arta","email":"a@x.test"})", false, {}},
        {R"({"uid":"u1","displayName":"Arta"})", false, {}},
        {R"({"uid":"u1","displayName":"Arta","email":null})", false, {}},
        {R"({"uid":5,"displayName":"Arta","email":"a@x.test"})", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        if (c.ok)
            EXPECT_EQ(PosOperator::fromMap(obj(c.json)), c.expected);
        else
            EXPECT_THROW(PosOperator::fromMap(obj(c.json)), OperatorFormatError);
    }
}

TEST(PosOperator, RoundTripsThroughItsCacheForm) {
    const PosOperator op{"u1", "", "a@x.test"};
    const QJsonObject json = op.toJson();
    // A missing key would give an undefined value, which differs from an empty text.
    EXPECT_EQ(json.value("displayName"), QJsonValue(QString())) << "an empty name is cached as a text";
    EXPECT_EQ(PosOperator::fromMap(json), op);
}

TEST(PinPassword, IsThePinFollowedByTheDeploymentSuffix) {
    const QString password = pinPassword("0427", "#ABCD-EFG");
    EXPECT_EQ(password, "0427#ABCD-EFG");
    // Four digits plus nine suffix characters make 13, so the leading zero of 0427 is kept.
    EXPECT_EQ(password.size(), 13);
    EXPECT_THROW(pinPassword("0427", ""), PinSuffixMissingError) << "no built-in suffix";
}

}  // namespace
}  // namespace tolv
