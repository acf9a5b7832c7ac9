// The build's layering check, run on small trees with one fault each.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

struct CheckRun {
    int exitCode = -1;
    QString output;
};

// Missing parent folders are made first, because QFile::open does not create them. The ASSERT
// needs a void function and leaves this helper alone: the calling test goes on, with the failure
// recorded.
void writeFile(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

CheckRun runCmake(const QStringList& args) {
    QProcess p;
    // CMake prints its errors to stderr, so both channels are merged to let the tests search one
    // text.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStandardPaths::findExecutable(QStringLiteral("cmake")), args);
    p.waitForFinished(60'000);
    return {p.exitCode(), QString::fromUtf8(p.readAll())};
}

// graph: one "feature:dep;dep" line each; files: path below src/ and its text.
CheckRun checkIncludes(const QByteArray& graph, const std::vector<std::pair<QString, QByteArray>>& files) {
    QTemporaryDir dir;
    writeFile(dir.filePath("graph.txt"), graph);
    for (const auto& [path, text] : files) writeFile(dir.filePath("src/" + path), text);
    // The -D definitions must stand before -P, or the script would not see them. The temporary
    // tree is removed when this function returns, by which time cmake has been waited for and its
    // output copied.
    return runCmake({"-DGRAPH=" + dir.filePath("graph.txt"), "-DSOURCE_DIR=" + dir.path(),
                     "-DSTAMP=" + dir.filePath("stamp"), "-P", QStringLiteral(TOLV_SOURCE_DIR "/cmake/CheckLayering.cmake")});
}

}  // namespace

TEST(LayeringCheck, RefusesIncludesThatTheDeclaredLayersDoNotAllow) {
    if (QStandardPaths::findExecutable(QStringLiteral("cmake")).isEmpty()) GTEST_SKIP() << "no cmake";
    // Here sales may use pairing but pairing declares nothing, so the same pair of features gives
    // an allowed include one way and a refused one the other.
    const QByteArray graph = "pairing:\nsales:pairing\n";
    struct Case {
        const char* file;
        const char* include;
        const char* message;  // empty: allowed
    };
    const Case cases[] = {
        {"features/sales/data/repo.cpp", "features/pairing/domain/device.h", ""},
        {"features/sales/presentation/screen.cpp", "features/sales/application/provider.h", ""},
        {"features/pairing/data/repo.cpp", "features/sales/domain/ticket.h", "feature pairing does not declare sales"},
        {"features/sales/domain/ticket.cpp", "features/sales/application/provider.h",
         "domain files may not include application files"},
        {"features/sales/domain/ticket.h", "features/pairing/presentation/pad.h",
         "domain files may not include presentation files"},
        {"features/sales/application/provider.cpp", "features/sales/presentation/screen.h",
         "application files may not include presentation files"},
        {"core/theme/colors.cpp", "features/sales/domain/ticket.h", "core lies beneath every feature"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Each tree holds a single source file with a single include line. The included header
        // itself is not written, so a verdict can rest on the paths alone.
        const auto run = checkIncludes(graph, {{c.file, QByteArray("#include \"") + c.include + "\"\n"}});
        // An empty string starts with its terminating zero, which marks the allowed cases.
        if (*c.message == 0) {
            EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        } else {
            // A non-zero exit could also mean that the script broke for some other reason, so the
            // message and the file name are checked as well.
            EXPECT_NE(run.exitCode, 0);
            EXPECT_TRUE(run.output.contains(c.message)) << run.output.toStdString();
            EXPECT_TRUE(run.output.contains(c.file)) << "the message names the file";
        }
    }
}

TEST(LayeringCheck, NamesACircleOfFeatureDependencies) {
    if (QStandardPaths::findExecutable(QStringLiteral("cmake")).isEmpty()) GTEST_SKIP() << "no cmake";
    QTemporaryDir dir;
    // The script registers three features where a needs b, b needs c and c needs a. Asking for the
    // closure of a therefore comes back to a, and the expected text spells out that whole path.
    writeFile(dir.filePath("circle.cmake"),
              "cmake_minimum_required(VERSION 3.25)\ninclude(" TOLV_SOURCE_DIR "/cmake/TolvHelpers.cmake)\n"
              "foreach(f a b c)\n  set_property(GLOBAL APPEND PROPERTY TOLV_FEATURES ${f})\nendforeach()\n"
              "set_property(GLOBAL PROPERTY TOLV_FEATURE_DEPS_a b)\n"
              "set_property(GLOBAL PROPERTY TOLV_FEATURE_DEPS_b c)\n"
              "set_property(GLOBAL PROPERTY TOLV_FEATURE_DEPS_c a)\n"
              "tolv_feature_closure(a out)\n");
    const auto run = runCmake({"-P", dir.filePath("circle.cmake")});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.output.contains("a -> b -> c -> a")) << run.output.toStdString();
}
