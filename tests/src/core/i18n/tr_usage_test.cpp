// Unqualified tr(...) inside a QObject subclass resolves to QObject::tr, which compiles and
// always shows English; application code therefore writes tolv::tr everywhere.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace {

// The build names the checkout: __FILE__ may be relative to the build folder (ccache's
// base_dir rewrites it), which the test's working folder does not match.
QString sourceRoot() { return QDir(QStringLiteral(TOLV_SOURCE_DIR)).absoluteFilePath(QStringLiteral("src")); }

// Calls of tr( that are not written tolv::tr( , outside comments and string literals.
QStringList unqualifiedCalls(const QString& text) {
    static const QRegularExpression call(QStringLiteral("(?<![\\w])tr\\s*\\("));
    static const QRegularExpression stripped(QStringLiteral("\"(?:[^\"\\\\\\n]|\\\\.)*\"|//[^\\n]*"));
    QStringList found;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        line.replace(stripped, QStringLiteral("\"\""));
        for (auto it = call.globalMatch(line); it.hasNext();) {
            const auto m = it.next();
            if (!line.left(m.capturedStart()).endsWith(QStringLiteral("tolv::")))
                found << QStringLiteral("%1: %2").arg(n + 1).arg(lines[n].trimmed());
        }
    }
    return found;
}

TEST(TrUsage, DetectorSeesUnqualifiedCalls) {
    EXPECT_EQ(unqualifiedCalls(QStringLiteral("label->setText(tr(\"Cancel\"));")).size(), 1);
    EXPECT_EQ(unqualifiedCalls(QStringLiteral("x = QObject::tr(\"Cancel\");")).size(), 1);
    EXPECT_EQ(unqualifiedCalls(QStringLiteral("x = this->tr (\"Cancel\");")).size(), 1);
    EXPECT_TRUE(unqualifiedCalls(QStringLiteral("x = tolv::tr(\"Cancel\", e);")).isEmpty());
    EXPECT_TRUE(unqualifiedCalls(QStringLiteral("s.attr(1); str(2); // tr(\"x\")")).isEmpty());
    EXPECT_TRUE(unqualifiedCalls(QStringLiteral("log(\"see tr(x)\");")).isEmpty());
}

TEST(TrUsage, ApplicationCodeCallsTheQualifiedTr) {
    const QString root = sourceRoot();
    ASSERT_TRUE(QFileInfo(root).isDir()) << root.toStdString();
    QStringList offenders;
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The translation layer itself declares tr.
        if (path.contains(QStringLiteral("/src/core/i18n/"))) continue;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        for (const QString& hit : unqualifiedCalls(QString::fromUtf8(f.readAll())))
            offenders << QDir(root).relativeFilePath(path) + QStringLiteral(":") + hit;
    }
    EXPECT_TRUE(offenders.isEmpty()) << offenders.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
