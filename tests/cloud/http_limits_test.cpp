// The real tolv_cloud under hostile input, over raw sockets: oversized and malformed
// requests, idle and trickling clients, too many connections, and the connection
// semantics a normal client relies on.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <iostream>
#include <map>
#include <string>
#include <algorithm>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/cloud/raw_http_client.h"
#include "tests/support/cloud_fixture.h"

namespace {

using cloudtest::callRequest;
using cloudtest::RawHttpConnection;
using testsupport::CloudProcess;

std::unique_ptr<CloudProcess> startCloud(const QStringList& serveArguments) {
    CloudProcess::Options options;
    options.seedDemo = false;  // none of these needs the demo's data
    options.serveArguments = serveArguments;
    return std::make_unique<CloudProcess>(options);
}

// A call on a fresh connection answers 200: the server is up and serving.
bool answersACall(quint16 port, const QHostAddress& from = QHostAddress(QStringLiteral("127.0.0.1"))) {
    RawHttpConnection c;
    if (!c.open(port, from)) return false;
    c.send(callRequest("listCompaniesForSetup"));
    return c.readResponse().status == 200;
}

TEST(HttpLimits, AnOversizedBodyIsRefusedBeforeItIsRead) {
    auto cloud = startCloud({});
    ASSERT_TRUE(cloud->started()) << cloud->error().toStdString();
    ASSERT_TRUE(answersACall(cloud->port()));
    const qint64 before = cloudtest::residentKb(cloud->pid());
    ASSERT_GT(before, 0);

    // Several clients at once declare 500 MB and start sending it.
    std::vector<std::unique_ptr<RawHttpConnection>> senders;
    const QByteArray chunk(4 * 1024 * 1024, 'x');
    for (int i = 0; i < 8; ++i) {
        auto c = std::make_unique<RawHttpConnection>();
        ASSERT_TRUE(c->open(cloud->port()));
        c->send("POST /nothingHere HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                "Content-Length: 500000000\r\n\r\n" + chunk);
        senders.push_back(std::move(c));
    }
    for (auto& c : senders) {
        const auto reply = c->readResponse();
        EXPECT_EQ(reply.status, 413) << reply.head.toStdString();
        EXPECT_EQ(reply.header("Connection"), "close");
        EXPECT_EQ(reply.errorStatus(), QStringLiteral("INVALID_ARGUMENT")) << reply.body.toStdString();
        EXPECT_TRUE(c->waitClosed());
    }
    EXPECT_TRUE(answersACall(cloud->port()));
#ifdef TOLV_SANITIZED
    GTEST_SKIP() << "the rest measures the server's resident memory, which the sanitizers' overhead distorts";
#endif
    const qint64 after = cloudtest::residentKb(cloud->pid());
    // 32 MB were sent; none of it may stay.
    EXPECT_LT(after - before, 8 * 1024) << "before " << before << " kB, after " << after << " kB";
}

TEST(HttpLimits, MalformedRequestsGetAClearStatusAndTheServerStaysUp) {
    auto cloud = startCloud({});
    ASSERT_TRUE(cloud->started()) << cloud->error().toStdString();
    struct Case {
        const char* what;
        QByteArray request;
        int status;
    };
    const Case cases[] = {
        {"a header block over the limit", "POST /listCompaniesForSetup HTTP/1.1\r\nX-Big: " + QByteArray(20'000, 'a') + "\r\n\r\n", 431},
        {"many small headers over the limit", "POST /x HTTP/1.1\r\n" + QByteArray("X-A: b\r\n").repeated(3'000) + "\r\n", 431},
        {"a negative Content-Length", "POST /listCompaniesForSetup HTTP/1.1\r\nContent-Length: -5\r\n\r\n", 400},
        {"a non-numeric Content-Length", "POST /listCompaniesForSetup HTTP/1.1\r\nContent-Length: ten\r\n\r\n", 400},
        {"two different Content-Lengths", "POST /x HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nab", 400},
        {"a garbage request line", "\x16\x03\x01 hello there\r\n\r\n", 400},
        {"a request line without a version", "POST /listCompaniesForSetup\r\n\r\n", 400},
        {"a header without a colon", "POST /x HTTP/1.1\r\nHost 127.0.0.1\r\n\r\n", 400},
        {"an unknown HTTP version", "POST /x HTTP/3.0\r\n\r\n", 505},
        {"a chunked body", "POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 501},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RawHttpConnection connection;
        ASSERT_TRUE(connection.open(cloud->port()));
        connection.send(c.request);
        const auto reply = connection.readResponse();
        EXPECT_EQ(reply.status, c.status) << reply.head.toStdString();
        EXPECT_FALSE(reply.errorStatus().isEmpty()) << reply.body.toStdString();
        EXPECT_TRUE(connection.waitClosed());
    }
    EXPECT_TRUE(answersACall(cloud->port()));
}

TEST(HttpLimits, IdleAndTricklingConnectionsAreClosedAfterTheirTimeOut) {
    auto cloud = startCloud({"--idle-timeout-ms", "300", "--request-timeout-ms", "700"});
    ASSERT_TRUE(cloud->started()) << cloud->error().toStdString();

    QElapsedTimer clock;
    clock.start();
    RawHttpConnection silent;
    ASSERT_TRUE(silent.open(cloud->port()));
    RawHttpConnection keptAlive;
    ASSERT_TRUE(keptAlive.open(cloud->port()));
    keptAlive.send(callRequest("listCompaniesForSetup"));
    EXPECT_EQ(keptAlive.readResponse().status, 200);
    EXPECT_TRUE(silent.waitClosed());
    EXPECT_TRUE(keptAlive.waitClosed());
    EXPECT_GE(clock.elapsed(), 240);  // timers may fire a little early

    // One byte every 100 ms is never idle for long, but the request's deadline runs out.
    RawHttpConnection trickler;
    ASSERT_TRUE(trickler.open(cloud->port()));
    const QByteArray request = callRequest("listCompaniesForSetup");
    clock.restart();
    qsizetype sent = 0;
    while (trickler.isOpen() && sent < request.size() && clock.elapsed() < 5'000) {
        trickler.send(request.mid(sent++, 1));
        trickler.socket().waitForReadyRead(100);  // paces the trickle; returns early when the server answers
    }
    EXPECT_LT(sent, request.size());
    const auto reply = trickler.readResponse();
    EXPECT_EQ(reply.status, 408) << reply.head.toStdString();
    EXPECT_TRUE(trickler.waitClosed());
    EXPECT_GE(clock.elapsed(), 560);  // well past the idle time-out
    EXPECT_TRUE(answersACall(cloud->port()));
}

TEST(HttpLimits, ConnectionsOverTheCapsAreRefusedWhileOthersAreAnswered) {
    auto cloud = startCloud({"--max-connections", "12", "--max-connections-per-peer", "6"});
    ASSERT_TRUE(cloud->started()) << cloud->error().toStdString();
    const QHostAddress normalPeer(QStringLiteral("127.0.0.2"));
    RawHttpConnection normal;
    ASSERT_TRUE(normal.open(cloud->port(), normalPeer));
    normal.send(callRequest("listCompaniesForSetup"));
    ASSERT_EQ(normal.readResponse().status, 200);

    // Opens `count` connections from `peer`; returns how many the server kept (they answer
    // a call) and checks that the rest were refused with 503.
    const auto flood = [&](const QHostAddress& peer, int count, std::vector<std::unique_ptr<RawHttpConnection>>& held) {
        std::vector<std::unique_ptr<RawHttpConnection>> opened;
        for (int i = 0; i < count; ++i) {
            auto c = std::make_unique<RawHttpConnection>();
            EXPECT_TRUE(c->open(cloud->port(), peer));
            opened.push_back(std::move(c));
        }
        int kept = 0;
        for (auto& c : opened) {
            c->send(callRequest("listCompaniesForSetup"));
            const auto reply = c->readResponse();
            if (reply.status == 200) {
                ++kept;
                held.push_back(std::move(c));
            } else {
                EXPECT_EQ(reply.status, 503) << reply.head.toStdString();
                EXPECT_EQ(reply.errorStatus(), QStringLiteral("UNAVAILABLE"));
                EXPECT_TRUE(c->waitClosed());
            }
        }
        return kept;
    };

    std::vector<std::unique_ptr<RawHttpConnection>> held;
    EXPECT_EQ(flood(QHostAddress(QStringLiteral("127.0.0.1")), 10, held), 6);  // the per-peer cap
    normal.send(callRequest("listCompaniesForSetup"));
    EXPECT_EQ(normal.readResponse().status, 200);
    RawHttpConnection second;  // another peer still gets in
    ASSERT_TRUE(second.open(cloud->port(), normalPeer));
    second.send(callRequest("listCompaniesForSetup"));
    EXPECT_EQ(second.readResponse().status, 200);

    // 8 are open: one more fits, as a quarter of the 12 is kept for signed-in tills.
    EXPECT_EQ(flood(QHostAddress(QStringLiteral("127.0.0.3")), 6, held), 1);
    normal.send(callRequest("listCompaniesForSetup"));
    EXPECT_EQ(normal.readResponse().status, 200);
    EXPECT_FALSE(answersACall(cloud->port(), normalPeer));

    // Closed connections make room again.
    held.clear();
    QElapsedTimer clock;
    clock.start();
    bool answered = false;
    while (!answered && clock.elapsed() < 5'000) answered = answersACall(cloud->port(), normalPeer);
    EXPECT_TRUE(answered);
}

TEST(HttpLimits, FewDescriptorsLowerTheCapInsteadOfStarvingTheServer) {
    CloudProcess::Options options;
    options.seedDemo = false;
    options.descriptorLimit = 64;
    options.serveArguments = {"--idle-timeout-ms", "2000"};  // outlasts the flood below
    CloudProcess cloud(options);
    ASSERT_TRUE(cloud.started()) << cloud.error().toStdString();
    EXPECT_TRUE(cloud.waitForLog(QStringLiteral("at most 32 connections"))) << cloud.log().toStdString();

    RawHttpConnection normal;
    ASSERT_TRUE(normal.open(cloud.port(), QHostAddress(QStringLiteral("127.0.0.2"))));
    std::vector<std::unique_ptr<RawHttpConnection>> flood;
    for (int i = 0; i < 100; ++i) {
        auto c = std::make_unique<RawHttpConnection>();
        ASSERT_TRUE(c->open(cloud.port()));
        flood.push_back(std::move(c));
    }
    int kept = 0;
    int refused = 0;
    for (auto& c : flood) {
        c->send(callRequest("listCompaniesForSetup"));
        const int status = c->readResponse().status;
        kept += status == 200;
        refused += status == 503;
    }
    EXPECT_EQ(kept, 23);  // the normal connection holds the 24th; 8 of 32 are kept for signed-in tills
    EXPECT_EQ(refused, 100 - kept);
    normal.send(callRequest("listCompaniesForSetup"));
    EXPECT_EQ(normal.readResponse().status, 200);

    // While the held connections wait for their idle time-out, the server does not spin.
#ifdef TOLV_SANITIZED
    GTEST_SKIP() << "the rest measures the server's CPU time, which the sanitizers' overhead distorts";
#endif
    const qint64 ticksBefore = cloudtest::cpuTicks(cloud.pid());
    QElapsedTimer clock;
    clock.start();
    for (auto& c : flood) {
        if (c->isOpen()) {
            EXPECT_TRUE(c->waitClosed());
        }
    }
    const double cpuMs = static_cast<double>(cloudtest::cpuTicks(cloud.pid()) - ticksBefore) * 1000.0 / sysconf(_SC_CLK_TCK);
    EXPECT_GE(clock.elapsed(), 500);
    EXPECT_LT(cpuMs, clock.elapsed() * 0.5) << cpuMs << " ms of CPU in " << clock.elapsed() << " ms";
    EXPECT_TRUE(answersACall(cloud.port()));
}

TEST(HttpLimits, APairingPasswordLoopDoesNotHoldUpOtherCalls) {
#ifdef TOLV_SANITIZED
    GTEST_SKIP() << "measures call latencies against the hash's time, which the sanitizers' overhead distorts";
#endif
    CloudProcess cloud;  // the demo's pairing password, hashed at the real cost
    ASSERT_TRUE(cloud.started()) << cloud.error().toStdString();
    const QByteArray body = R"({"data":{"companyId":"demo-bregdeti","businessUnitId":"restaurant","password":"DETI-4821"}})";
    const QByteArray pairing = "POST /verifyPosPairing HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                               "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    QElapsedTimer clock;
    {
        RawHttpConnection once;
        ASSERT_TRUE(once.open(cloud.port()));
        clock.start();
        once.send(pairing);
        ASSERT_EQ(once.readResponse().status, 200);
    }
    const qint64 hashMs = clock.elapsed();

    // Fewer loops than the lock-out's count, so every one of them is accepted.
    std::atomic<bool> stop{false};
    std::atomic<int> accepted{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> loops;
    for (int i = 0; i < 4; ++i)
        loops.emplace_back([&] {
            RawHttpConnection c;
            if (!c.open(cloud.port())) {
                ++failed;
                return;
            }
            while (!stop) {
                c.send(pairing);
                (c.readResponse(30'000).status == 200 ? accepted : failed)++;
            }
        });
    RawHttpConnection other;
    ASSERT_TRUE(other.open(cloud.port(), QHostAddress(QStringLiteral("127.0.0.2"))));
    std::vector<qint64> latencies;
    clock.restart();
    while ((accepted < 12 || latencies.size() < 20) && clock.elapsed() < 60'000) {
        QElapsedTimer call;
        call.start();
        other.send(callRequest("listCompaniesForSetup"));
        const int status = other.readResponse().status;
        if (status != 200) {
            ADD_FAILURE() << "a cheap call beside the pairing loop got " << status;
            break;
        }
        latencies.push_back(call.elapsed());
    }
    stop = true;
    for (auto& t : loops) t.join();
    EXPECT_GE(accepted, 12);
    EXPECT_EQ(failed, 0);
    ASSERT_FALSE(latencies.empty());
    // With the hash on the server's loop, nearly every call beside the loop waits for one.
    std::sort(latencies.begin(), latencies.end());
    const qint64 p99 = latencies[latencies.size() * 99 / 100];
    EXPECT_LT(p99, hashMs) << latencies.size() << " calls beside " << accepted << " pairings; slowest "
                           << latencies.back() << " ms";
}

TEST(HttpLimits, KeepAliveAndConnectionCloseAreHonoured) {
    auto cloud = startCloud({});
    ASSERT_TRUE(cloud->started()) << cloud->error().toStdString();
    struct Case {
        const char* what;
        QByteArray version;
        QByteArray headers;
        bool keptOpen;
    };
    const Case cases[] = {
        {"HTTP/1.1 keeps the connection", "HTTP/1.1", "", true},
        {"HTTP/1.1 with Connection: close", "HTTP/1.1", "Connection: close\r\n", false},
        {"HTTP/1.0 closes", "HTTP/1.0", "", false},
        {"HTTP/1.0 asking for keep-alive", "HTTP/1.0", "Connection: keep-alive\r\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RawHttpConnection connection;
        ASSERT_TRUE(connection.open(cloud->port()));
        connection.send(callRequest("listCompaniesForSetup", c.headers, c.version));
        const auto reply = connection.readResponse();
        EXPECT_EQ(reply.status, 200) << reply.head.toStdString();
        if (c.keptOpen) {
            EXPECT_NE(reply.header("Connection"), "close");
            connection.send(callRequest("listCompaniesForSetup", c.headers, c.version));
            EXPECT_EQ(connection.readResponse().status, 200);
            EXPECT_TRUE(connection.isOpen());
        } else {
            EXPECT_EQ(reply.header("Connection"), "close");
            EXPECT_TRUE(connection.waitClosed());
        }
    }

    // Pipelined requests are answered in order on the one connection.
    RawHttpConnection pipelined;
    ASSERT_TRUE(pipelined.open(cloud->port()));
    pipelined.send(callRequest("listCompaniesForSetup") + callRequest("noSuchFunction") +
                   callRequest("listCompaniesForSetup", "Connection: close\r\n"));
    EXPECT_EQ(pipelined.readResponse().status, 200);
    EXPECT_EQ(pipelined.readResponse().status, 404);
    EXPECT_EQ(pipelined.readResponse().status, 200);
    EXPECT_TRUE(pipelined.waitClosed());
}

TEST(HttpLimits, TheLogFileIsRotatedBySizeAndKeptForTheOwner) {
    QTemporaryDir dir;
    const QString logPath = dir.filePath(QStringLiteral("cloud.log"));
    {
        QFile old(logPath);  // left by an earlier run, readable by all
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an earlier run\n");
        old.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    auto cloud = startCloud({"--log-file", logPath, "--log-max-bytes", "2000"});
    ASSERT_TRUE(cloud->started()) << cloud->error().toStdString();
    RawHttpConnection c;
    ASSERT_TRUE(c.open(cloud->port()));
    for (int i = 0; i < 200; ++i) {  // about 11 kB of log lines
        c.send(callRequest("listCompaniesForSetup"));
        ASSERT_EQ(c.readResponse().status, 200);
    }
    ASSERT_EQ(cloud->stop(), 0);

    const QStringList files = QDir(dir.path()).entryList({QStringLiteral("cloud.log*")}, QDir::Files, QDir::Name);
    EXPECT_EQ(files, QStringList({"cloud.log", "cloud.log.1", "cloud.log.2", "cloud.log.3", "cloud.log.4"}));
    for (const QString& name : files) {
        const QFileInfo info(dir.filePath(name));
        EXPECT_LE(info.size(), 2000) << name.toStdString();
        EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0)
            << name.toStdString();
    }
    QFile current(logPath);
    ASSERT_TRUE(current.open(QIODevice::ReadOnly));
    EXPECT_TRUE(current.readAll().contains("tolv_cloud stopped"));
    QFile oldest(logPath + QStringLiteral(".4"));
    ASSERT_TRUE(oldest.open(QIODevice::ReadOnly));
    EXPECT_FALSE(oldest.readAll().contains("an earlier run"));  // the oldest went
    EXPECT_FALSE(cloud->log().contains(QStringLiteral("listCompaniesForSetup OK")));  // nothing on stderr
}

// A sign-in over raw HTTP from the loopback address `from`: "ok", or the refusal's code.
std::string signInFrom(quint16 port, const QHostAddress& from, const QString& password, QString* idToken = nullptr) {
    const QByteArray body = QJsonDocument(QJsonObject{{"email", "arta.hoxha@bregdeti.example"}, {"password", password}})
                                .toJson(QJsonDocument::Compact);
    RawHttpConnection c;
    if (!c.open(port, from)) return "no connection";
    c.send("POST /auth/v1/signIn HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body);
    const auto reply = c.readResponse(30'000);
    const QJsonObject json = QJsonDocument::fromJson(reply.body).object();
    if (reply.status == 200) {
        if (idToken) *idToken = json.value("idToken").toString();
        return "ok";
    }
    return json.value("error").toObject().value("code").toString().toStdString();
}

QHostAddress loopback(int last) { return QHostAddress(QStringLiteral("127.0.0.%1").arg(last)); }

TEST(HttpLimits, WrongPinsFromOneAddressDoNotLockTheOperatorOutOfOtherTills) {
    CloudProcess cloud;  // the demo's operators
    ASSERT_TRUE(cloud.started()) << cloud.error().toStdString();
    const QString right = "1234" + cloud.pinSuffix();
    const QString wrong = "9999" + cloud.pinSuffix();

    // 50 wrong PINs from one address: 10 are checked, the rest refused for that address unchecked.
    std::map<std::string, int> outcomes;
    for (int i = 0; i < 50; ++i) ++outcomes[signInFrom(cloud.port(), loopback(2), wrong)];
    EXPECT_EQ(outcomes["wrong-password"], 10);
    EXPECT_EQ(outcomes["too-many-requests"], 40);
    EXPECT_EQ(signInFrom(cloud.port(), loopback(2), right), "too-many-requests") << "that address stays locked out";
    EXPECT_EQ(signInFrom(cloud.port(), loopback(1), right), "ok") << "the till at another address signs in";

    // Guessing from many addresses still meets the account's own bound.
    for (int address = 3; address <= 7; ++address)
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(signInFrom(cloud.port(), loopback(address), wrong), "wrong-password") << address << " " << i;
    EXPECT_EQ(signInFrom(cloud.port(), loopback(1), right), "too-many-requests");
}

TEST(HttpLimits, AFloodOfIdleAndSlowConnectionsFromTenAddressesLeavesRoomForTheTills) {
    CloudProcess cloud;
    ASSERT_TRUE(cloud.started()) << cloud.error().toStdString();
    QString token;
    ASSERT_EQ(signInFrom(cloud.port(), loopback(1), "1234" + cloud.pinSuffix(), &token), "ok");
    const QByteArray signedInCall = callRequest("listCompaniesForSetup", "Authorization: Bearer " + token.toUtf8() + "\r\n");

    // 200 connections from each of 127.0.0.2 to .11: half of them idle, half sending a head
    // that never ends.
    std::vector<std::unique_ptr<RawHttpConnection>> flood;
    for (int address = 2; address <= 11; ++address)
        for (int i = 0; i < 200; ++i) {
            auto c = std::make_unique<RawHttpConnection>();
            ASSERT_TRUE(c->open(cloud.port(), loopback(address)));
            if (i % 2) c->send("POST /listCompaniesForSetup HTTP/1.1\r\nHost: x\r\nX-Slow: ");
            flood.push_back(std::move(c));
        }
    // Give the server the time to take them all in (it refuses the ones over its caps).
    RawHttpConnection probe;
    ASSERT_TRUE(probe.open(cloud.port(), loopback(12)));
    probe.send(callRequest("listCompaniesForSetup"));
    probe.readResponse(10'000);

    int answered = 0;
    const int calls = 50;
    for (int i = 0; i < calls; ++i) {
        RawHttpConnection till;
        ASSERT_TRUE(till.open(cloud.port(), loopback(1)));
        till.send(signedInCall);
        answered += till.readResponse().status == 200;
    }
    int held = 0;
    for (auto& c : flood) {
        c->socket().waitForReadyRead(0);  // takes in a refusal and its close
        held += c->isOpen() && c->socket().bytesAvailable() == 0;
    }
    std::cout << "[figure] signed-in till: " << answered << " of " << calls << " calls answered beside "
              << held << " flood connections still held from 10 addresses\n";
    EXPECT_EQ(answered, calls);
    EXPECT_LE(held, 10 * 32) << "each address keeps at most its cap of connections not signed in";
}

}  // namespace
