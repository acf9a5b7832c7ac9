/*
 * Drives the set-up form's state by hand, with no widgets and no network, and checks the text
 * shown for a failed connection. The test plays the part of the screen: it reports loaded or
 * failed lists, makes choices and starts a connection. chooseCompany() hands out a request that
 * must be given back with the resulting business units, which is how the form recognises an answer
 * that is out of date. The displayed language is global state, so tests that change it put it
 * back.
 */
#include "features/pairing/presentation/setup_form.h"

#include <gtest/gtest.h>

#include "core/functions/callables.h"
#include "core/i18n/app_lang.h"

namespace tolv {
namespace {

const SetupChoice kAcme{"c1", "Acme"};
const SetupChoice kBeta{"c2", "Beta"};
const SetupChoice kBeach{"bu1", "Beach"};
const SetupChoice kBar{"bu9", "Bar"};

TEST(ConnectFailureMessage, MapsByCaseSensitiveSubstringsInOrder) {
    struct Case {
        QString text;
        QString shown;
    };
    // The last two rows pin down the matching rules. A text holding both codes gives the password
    // message, so "permission-denied" wins although it comes second in the text.
    // "Permission-Denied" differs in case, matches nothing and falls through to the general
    // message with the whole text appended.
    const Case cases[] = {
        {CallableException("permission-denied", "Fjalekalimi eshte i pasakte.").text(), "Wrong business unit password."},
        {CallableException("resource-exhausted", "Shume tentativa te gabuara.").text(),
         "Too many wrong attempts. Try again in 15 minutes."},
        {CallableException("failed-precondition", "Fjalekalimi eshte i pasakte.").text(), "Wrong business unit password."},
        {CallableException("unavailable", "Connection refused").text(),
         "Could not connect: [firebase_functions/unavailable] Connection refused"},
        {"resource-exhausted and permission-denied", "Wrong business unit password."},
        {"Permission-Denied", "Could not connect: Permission-Denied"},
    };
    // The checks before the restore are EXPECTs, which carry on after a mismatch, so a failed row
    // does not leave the wrong language for later tests.
    const AppLang saved = AppI18n::lang();
    AppI18n::setLang(AppLang::en);
    for (const Case& c : cases) EXPECT_EQ(connectFailureMessage(c.text).text(), c.shown) << c.text.toStdString();
    AppI18n::setLang(AppLang::sq);
    EXPECT_EQ(connectFailureMessage(CallableException("unavailable", "x").text()).text(),
              "Lidhja dështoi: [firebase_functions/unavailable] x");
    AppI18n::setLang(saved);
}

TEST(SetupForm, ConnectNeedsCompanyUnitAndAnyNonEmptyPassword) {
    SetupForm f;
    EXPECT_TRUE(f.companiesLoading());
    f.companiesLoaded({kAcme, kBeta});
    EXPECT_FALSE(f.companiesLoading());
    EXPECT_FALSE(f.businessUnitChoosable());
    EXPECT_FALSE(f.passwordEnabled());

    const auto request = f.chooseCompany(kAcme);
    ASSERT_TRUE(request);
    EXPECT_TRUE(f.businessUnitsLoading());
    EXPECT_TRUE(f.businessUnitsLoaded(*request, {kBeach}));
    EXPECT_FALSE(f.passwordEnabled()) << "no business unit yet";
    f.chooseBusinessUnit(kBeach);
    EXPECT_TRUE(f.passwordEnabled());
    EXPECT_FALSE(f.canConnect()) << "empty password";
    // An attempt that isn't allowed returns nothing instead of a device.
    EXPECT_FALSE(f.beginConnect());

    f.setPassword("   ");
    ASSERT_TRUE(f.canConnect()) << "spaces count";
    // The returned device carries names as well as ids, taken from the chosen entries, so the
    // caller can save it without another lookup.
    const auto device = f.beginConnect();
    ASSERT_TRUE(device);
    EXPECT_EQ(*device, (PairedDevice{"c1", "Acme", "bu1", "Beach"}));
    EXPECT_TRUE(f.connecting());
    EXPECT_FALSE(f.passwordEnabled()) << "locked while connecting";
    EXPECT_FALSE(f.canConnect());
    EXPECT_FALSE(f.beginConnect()) << "one connection at a time";

    // After these two calls the form is unlocked again with its message and password kept, so a
    // retry needs no new input.
    f.connectFailed(CallableException("permission-denied", "no").text());
    f.connectEnded();
    // Comparing the English source text keeps this check independent of the current language.
    EXPECT_EQ(f.error().english, "Wrong business unit password.");
    EXPECT_EQ(f.password(), "   ") << "the password stays";
    ASSERT_TRUE(f.beginConnect());
    EXPECT_TRUE(f.error().isEmpty()) << "a new attempt clears the message";
}

TEST(SetupForm, ARefusedPasswordIsForgottenWhenAnotherUnitIsChosen) {
    SetupForm f;
    f.companiesLoaded({kAcme});
    const auto request = f.chooseCompany(kAcme);
    // The && guards the dereference: without a request, businessUnitsLoaded() is not called.
    ASSERT_TRUE(request && f.businessUnitsLoaded(*request, {kBeach, kBar}));
    f.chooseBusinessUnit(kBeach);
    f.setPassword("wrong");
    ASSERT_TRUE(f.beginConnect());
    f.connectFailed(CallableException("permission-denied", "no").text());
    f.connectEnded();
    f.chooseBusinessUnit(kBeach);
    EXPECT_EQ(f.error().english, "Wrong business unit password.") << "the same unit keeps the message";
    f.chooseBusinessUnit(kBar);
    EXPECT_TRUE(f.error().isEmpty());
}

TEST(SetupForm, AnotherCompanyEmptiesTheUnitsAndALateListOfTheOldOneIsDropped) {
    SetupForm f;
    f.companiesLoaded({kAcme, kBeta});
    // Both requests are now open at once, as when the user switches company before the first list
    // has arrived.
    const auto first = f.chooseCompany(kAcme);
    const auto second = f.chooseCompany(kBeta);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(f.businessUnits().isEmpty());

    // False means the answer was ignored. The late failure below is treated the same way, so it
    // can't put an error about Acme on a form that shows Beta.
    EXPECT_FALSE(f.businessUnitsLoaded(*first, {kBeach})) << "Acme's units never appear under Beta";
    EXPECT_TRUE(f.businessUnits().isEmpty());
    EXPECT_TRUE(f.businessUnitsLoading()) << "still waiting for Beta";
    f.chooseBusinessUnit(kBeach);
    EXPECT_FALSE(f.businessUnit()) << "a unit not in the list cannot be chosen";
    EXPECT_FALSE(f.businessUnitsFailed(*first, "late failure"));
    EXPECT_TRUE(f.error().isEmpty());

    EXPECT_TRUE(f.businessUnitsLoaded(*second, {kBar}));
    f.chooseBusinessUnit(kBar);
    f.setPassword("pw");
    ASSERT_TRUE(f.canConnect());

    f.chooseCompany(kAcme);
    EXPECT_FALSE(f.businessUnit()) << "changing the company clears the unit";
    EXPECT_FALSE(f.passwordEnabled());
    EXPECT_FALSE(f.canConnect());
}

TEST(SetupForm, LoadFailuresShowTheirMessageAndAnEarlierErrorStaysUntilConnecting) {
    SetupForm f;
    f.companiesFailed("[firebase_functions/unavailable] HTTP 503");
    EXPECT_FALSE(f.companiesLoading());
    EXPECT_TRUE(f.companies().isEmpty());
    const AppLang saved = AppI18n::lang();
    AppI18n::setLang(AppLang::en);
    // text() fills the placeholder and follows the language, while the english field keeps the raw
    // "{0}" template, as the later check shows.
    EXPECT_EQ(f.error().text(), "Could not load companies: [firebase_functions/unavailable] HTTP 503");

    f.companiesLoaded({kAcme});
    const auto r = f.chooseCompany(kAcme);
    EXPECT_EQ(f.error().english, "Could not load companies: {0}") << "stays until the next connection";
    // This failure belongs to the current request, so it is accepted and its message replaces the
    // older one about companies.
    EXPECT_TRUE(f.businessUnitsFailed(*r, "boom"));
    EXPECT_FALSE(f.businessUnitsLoading());
    EXPECT_EQ(f.error().text(), "Could not load business units: boom");
    AppI18n::setLang(saved);
}

}  // namespace
}  // namespace tolv
