/*
 * Feeds hand-written JSON to the manifest parser and checks which of three outcomes it gives: a
 * manifest, none, or an error. A required member that is missing or of the wrong type gives none,
 * while a wrong optional member or an unsafe version throws. Relative installer names are resolved
 * against one fixed manifest address.
 */
#include "features/desktop_update/domain/update_manifest.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace tolv {
namespace {

const QUrl kManifestUrl(QStringLiteral("https://updates.example/desktop/version.json"));

// Text that does not parse becomes an object without members, so a typing slip in a case would
// look like missing members.
QJsonObject json(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

TEST(UpdateManifest, ReadsMembersTruncatesNumbersResolvesTheInstallerAndLowersTheDigest) {
    // Fractions are cut, not rounded: 39.9 gives 39 and 38.7 gives 38. The unknown member "abis"
    // is ignored.
    const auto m = UpdateManifest::tryParse(
        json(R"({"version":"1.0.39","build":39.9,"minBuild":38.7,"installer":"TolvPOS-Setup-1.0.39+39.exe",
                 "sha256":"ABCDEF0123","notes":"Faster receipts","abis":[1,2]})"),
        kManifestUrl);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->version, "1.0.39");
    EXPECT_EQ(m->build, 39);
    EXPECT_EQ(m->minBuild, 38);
    EXPECT_EQ(m->installerUrl.toString(), "https://updates.example/desktop/TolvPOS-Setup-1.0.39+39.exe");
    EXPECT_EQ(m->sha256, "abcdef0123");

    // An installer with a full address keeps it, even on another host.
    const auto absolute = UpdateManifest::tryParse(
        json(R"({"version":"2","build":40,"installer":"https://cdn.example/a/setup.exe","sha256":"aa","minBuild":null})"),
        kManifestUrl);
    ASSERT_TRUE(absolute);
    EXPECT_EQ(absolute->installerUrl.toString(), "https://cdn.example/a/setup.exe");
    EXPECT_EQ(absolute->minBuild, 0) << "null counts as absent";
}

TEST(UpdateManifest, MissingOrWrongRequiredMembersGiveNone) {
    // Unlike for the optional minBuild, a null here does not pass: a null digest counts as no
    // digest.
    const char* cases[] = {
        R"({"build":39,"installer":"a.exe","sha256":"aa"})",
        R"({"version":39,"build":39,"installer":"a.exe","sha256":"aa"})",
        R"({"version":"1","build":"39","installer":"a.exe","sha256":"aa"})",
        R"({"version":"1","build":39,"sha256":"aa"})",
        R"({"version":"1","build":39,"installer":"a.exe","sha256":null})",
    };
    for (const char* c : cases) EXPECT_FALSE(UpdateManifest::tryParse(json(c), kManifestUrl)) << c;
}

TEST(UpdateManifest, WrongOptionalMembersAndUnsafeVersionsFail) {
    // A minBuild given as a string is an error, whereas null was accepted as absent. The version
    // becomes part of the installer's file name, so path separators and spaces are refused in it.
    const char* cases[] = {
        R"({"version":"1","build":39,"installer":"a.exe","sha256":"aa","minBuild":"39"})",
        R"({"version":"1","build":39,"installer":"a.exe","sha256":"aa","notes":5})",
        R"({"version":"../../evil","build":39,"installer":"a.exe","sha256":"aa"})",
        R"({"version":"1.0 39","build":39,"installer":"a.exe","sha256":"aa"})",
        R"({"version":"","build":39,"installer":"a.exe","sha256":"aa"})",
    };
    for (const char* c : cases) EXPECT_THROW(UpdateManifest::tryParse(json(c), kManifestUrl), UpdateFormatError) << c;
    EXPECT_TRUE(isSafeVersionText("1.0.39+rc-2"));
    EXPECT_FALSE(isSafeVersionText("1.0/39"));
    EXPECT_FALSE(isSafeVersionText("1.0\\39"));
}

}  // namespace
}  // namespace tolv
