/*
 * Tests the guard that lets one instance of the program run per user and lets later ones ask it to
 * come forward. A guard calls acquire to learn whether it is first; the first then listens on a
 * local socket, and the others send it an activation request. Two guards in one process stand in
 * for two programs, so the signal needs the test's own event loop to arrive.
 */
#include "platform/desktop/single_instance.h"

#include <gtest/gtest.h>

#include <QDir>
#include <cstring>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>

#ifndef Q_OS_WIN
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

using desktop::SingleInstanceGuard;

namespace {

// Every test gets its own runtime folder, so guards never meet those of other tests.
class SingleInstanceTest : public ::testing::Test {
protected:
    // The variable is changed before a test creates its guards, because their lock and socket
    // names are to lie in this folder. The old value is kept since the environment belongs to the
    // whole process.
    void SetUp() override {
        ASSERT_TRUE(runtime_.isValid());
        previous_ = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit());
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", previous_); }

    QTemporaryDir runtime_;
    QByteArray previous_;
};

const QString kBase = QStringLiteral("TolvPosGuardTest");

}  // namespace

// Letters, digits, dot, underscore and hyphen stay; anything else becomes one underscore per
// character, so the two UTF-8 bytes of ü give just one. With the slashes gone a name cannot lead
// out of its folder, and an empty user drops the hyphen too.
TEST(InstanceName, SeparatesUsersWithAFileSafeName) {
    struct Case {
        const char* user;
        const char* name;
    };
    const Case cases[] = {
        {"alice", "TolvPosSingleInstance-alice"},
        {"Bob.Smith_2-x", "TolvPosSingleInstance-Bob.Smith_2-x"},
        {"CORP\\carol", "TolvPosSingleInstance-CORP_carol"},
        {"../../etc/x", "TolvPosSingleInstance-.._.._etc_x"},
        {"j\xC3\xBCrgen o", "TolvPosSingleInstance-j_rgen_o"},
        {"", "TolvPosSingleInstance"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        EXPECT_EQ(desktop::instanceName(QStringLiteral("TolvPosSingleInstance"), QString::fromUtf8(c.user)),
                  QString::fromLatin1(c.name));
    }
}

TEST_F(SingleInstanceTest, OneHolderAtATimeAndReleaseLetsTheNextIn) {
    SingleInstanceGuard first(kBase);
    SingleInstanceGuard second(kBase);
    EXPECT_TRUE(first.lockName().startsWith(runtime_.path()));
    ASSERT_EQ(first.acquire(), SingleInstanceGuard::Outcome::First);
    EXPECT_EQ(second.acquire(), SingleInstanceGuard::Outcome::HandedOver);
    // Asking again must not wear the lock down: the answer stays the same until the holder
    // releases it.
    EXPECT_EQ(second.acquire(), SingleInstanceGuard::Outcome::HandedOver);
    first.release();
    EXPECT_EQ(second.acquire(), SingleInstanceGuard::Outcome::First);
    // The roles have changed over: the former holder can ask again but now finds the lock taken.
    EXPECT_EQ(first.acquire(), SingleInstanceGuard::Outcome::HandedOver);
}

TEST_F(SingleInstanceTest, ActivationRequestReachesTheFirstInstance) {
    SingleInstanceGuard first(kBase);
    SingleInstanceGuard second(kBase);
    ASSERT_EQ(first.acquire(), SingleInstanceGuard::Outcome::First);
    // Holding the lock is not enough to be reached; until listen is called a request fails and
    // says so.
    EXPECT_FALSE(second.requestActivation(200)) << "nobody listens yet";
    ASSERT_TRUE(first.listen());
    QSignalSpy spy(&first, &SingleInstanceGuard::activationRequested);
    ASSERT_EQ(second.acquire(), SingleInstanceGuard::Outcome::HandedOver);
    EXPECT_TRUE(second.requestActivation());
    // requestActivation only reports that the message was sent. The signal comes later, when this
    // wait lets the first guard read its socket.
    EXPECT_TRUE(spy.wait(3000));
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(SingleInstanceTest, OtherMessagesDoNotActivate) {
    SingleInstanceGuard first(kBase);
    ASSERT_EQ(first.acquire(), SingleInstanceGuard::Outcome::First);
    ASSERT_TRUE(first.listen());
    QSignalSpy spy(&first, &SingleInstanceGuard::activationRequested);
    // An unknown line, the word "activate" without a line end, and a long run without one: none
    // may count as a request, even once the peer has disconnected.
    for (const QByteArray& message : {QByteArray("hello\n"), QByteArray("activate"), QByteArray(4096, 'a')}) {
        QLocalSocket peer;
        peer.connectToServer(first.serverName());
        ASSERT_TRUE(peer.waitForConnected(1000));
        peer.write(message);
        peer.waitForBytesWritten(1000);
        peer.disconnectFromServer();
    }
    EXPECT_EQ(spy.count(), 0);
    // A real request after them: once it has come, the messages sent before it were read.
    SingleInstanceGuard second(kBase);
    ASSERT_EQ(second.acquire(), SingleInstanceGuard::Outcome::HandedOver);
    ASSERT_TRUE(second.requestActivation());
    ASSERT_TRUE(spy.wait(3000));
    EXPECT_EQ(spy.count(), 1) << "only the real request activates";
}

#ifndef Q_OS_WIN
// Closing a bound Unix socket leaves its file behind, and a later bind to that path fails as long
// as the file exists. listen therefore has to clear the leftover before it can serve.
TEST_F(SingleInstanceTest, SocketLeftByAKilledInstanceIsReplaced) {
    SingleInstanceGuard probe(kBase);
    // A bound socket whose owner vanished without removing it, as after a kill.
    const QByteArray path = QFile::encodeName(probe.serverName());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The strict comparison leaves room for the terminating zero, which the zeroed address already
    // supplies after the copied bytes.
    ASSERT_LT(size_t(path.size()), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(probe.serverName()));

    SingleInstanceGuard first(kBase);
    ASSERT_EQ(first.acquire(), SingleInstanceGuard::Outcome::First);
    ASSERT_TRUE(first.listen());
    QSignalSpy spy(&first, &SingleInstanceGuard::activationRequested);
    // The probe never acquired anything; it only supplies the name and then acts as the later
    // instance.
    EXPECT_TRUE(probe.requestActivation());
    EXPECT_TRUE(spy.wait(3000));
}
#endif
