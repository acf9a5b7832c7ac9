/*
 * Checks how a buyer record is written to and read from a stored map, and how it is turned into
 * the map for the fiscal service. Expected key lists are compared as ordered vectors, so
 * reordering the fields breaks these tests even when every value is right.
 */
#include <gtest/gtest.h>

#include "core/records/record_format_error.h"
#include "features/sales/domain/b2b_buyer.h"

using tolv::B2bBuyer;

TEST(B2bBuyer, MapFormRoundTripsInKeyOrder) {
    const B2bBuyer b{"L12345678A", "Acme sh.p.k.", "Rruga 1", "Tirane", "ALB"};
    const store::Map m = b.toMap();
    EXPECT_EQ(m.keys(), (std::vector<QString>{"nipt", "name", "address", "town", "country"}));
    EXPECT_EQ(B2bBuyer::fromMap(m), b);
    // A null town and the keys left out altogether both read as empty strings.
    EXPECT_EQ(B2bBuyer::fromMap({{"nipt", "L1"}, {"town", nullptr}}), (B2bBuyer{"L1", "", "", "", ""}));
    // A number is not converted to text: a value of the wrong type throws.
    EXPECT_THROW(B2bBuyer::fromMap({{"nipt", 12345}}), tolv::RecordFormatError);
}

TEST(B2bBuyer, FiscalServiceFormDefaultsOnlyAnEmptyCountry) {
    struct Case {
        QString country;
        QString sent;
    };
    // Just the empty string is replaced by ALB; a single space counts as a country and is sent as
    // it stands.
    const Case cases[] = {{"", "ALB"}, {" ", " "}, {"ITA", "ITA"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.country.toStdString());
        const store::Map v = B2bBuyer{"L1", "Acme", "Rruga 1", "Durres", c.country}.toVantriBuyer();
        EXPECT_EQ(v.keys(), (std::vector<QString>{"buyerIDType", "buyerIDNum", "buyerName", "buyerAddress",
                                                   "buyerTown", "buyerCountry", "buyerCountryCode"}));
        EXPECT_EQ(v.value("buyerIDType"), store::Value("NUIS"));
        EXPECT_EQ(v.value("buyerIDNum"), store::Value("L1"));
        EXPECT_EQ(v.value("buyerName"), store::Value("Acme"));
        EXPECT_EQ(v.value("buyerAddress"), store::Value("Rruga 1"));
        EXPECT_EQ(v.value("buyerTown"), store::Value("Durres"));
        EXPECT_EQ(v.value("buyerCountry"), store::Value(c.sent));
        EXPECT_EQ(v.value("buyerCountryCode"), store::Value("AL"));
    }
}
