// Tills on one networked server, over loopback against the real tolv_cloud program: a
// commit's round trip, a change seen by another till, catching up after a reconnect, a
// fresh till's re-sync of 100,000 invoices (real tills: the store's networked engine with
// its cache), 50 and 100 tills each committing a ticket line a second (thin protocol
// clients, so the server is measured), and what hostile sockets cost: pings never read,
// listens never signed in.
// Run: <build>/bench/multi_till_bench. TOLV_LOAD_SECONDS sets the many-tills runs' length
// (default 20); TOLV_BENCH_PG keeps the server's documents in PostgreSQL (default: its
// SQLite file): "cluster" for a throwaway durable cluster of our own, else a libpq
// connection string (psql must be on the PATH). Either way every run gets a fresh schema
// of its own, as every run gets a fresh file on SQLite. TOLV_BUILD_DIR the folder of
// tolv_cloud.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QThread>
#include <QWebSocket>
#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <unistd.h>
#include <vector>

#include "platform/async/event_loop.h"
#include "platform/auth/auth.h"
#include "platform/store/store.h"
#include "tests/support/pg_cluster.h"

namespace {

using Clock = std::chrono::steady_clock;
const QString kTickets = QStringLiteral("companies/demo-bregdeti/businessUnits/restaurant/tickets");
const QString kSuffix = QStringLiteral("#BENCH-PIN");

QString programPath() {
    const QString build = qEnvironmentVariable("TOLV_BUILD_DIR");
    return (build.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/..") : build) +
           QStringLiteral("/tolv_cloud");
}

// Spins the loop until done() or the limit; done()'s last answer.
template <class F>
bool spinUntil(F done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto end = Clock::now() + limit;
    while (!done() && Clock::now() < end) {
        async::drainPosted();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    async::drainPosted();
    return done();
}

template <class T>
bool settle(const async::Future<T>& f, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const bool ok = spinUntil([&] { return f.isReady(); }, limit) && !f.isFailed();
    f.ignore();
    return ok;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// A fresh, empty schema for one run's documents; empty when they stay in SQLite or on failure.
QString freshPostgres() {
    if (!qEnvironmentVariableIsSet("TOLV_BENCH_PG")) return QString();
    const QString given = qEnvironmentVariable("TOLV_BENCH_PG");
    if (given == QLatin1String("cluster")) {
        static testsupport::PgCluster cluster(true);
        if (!cluster.isRunning()) qWarning().noquote() << "No PostgreSQL cluster:" << cluster.problem();
        return cluster.freshConninfo();
    }
    static int runs = 0;
    const QString schema = QStringLiteral("bench_%1_%2").arg(QCoreApplication::applicationPid()).arg(++runs);
    QProcess psql;
    psql.setProcessChannelMode(QProcess::MergedChannels);
    psql.start(QStringLiteral("psql"), {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", given, "-c", "CREATE SCHEMA " + schema});
    if (!psql.waitForFinished(30'000) || psql.exitCode() != 0) {
        qWarning().noquote() << "Could not make a schema:" << psql.readAll();
        return QString();
    }
    return given + QStringLiteral(" options='-csearch_path=%1'").arg(schema);
}

qint64 statusKb(qint64 pid, const char* field) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(static_cast<qsizetype>(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// tolv_cloud on a seeded demo deployment, on a free port.
class Cloud {
public:
    Cloud() {
        const QString db = dir_.filePath(QStringLiteral("cloud.db"));
        const QString portFile = dir_.filePath(QStringLiteral("cloud.port"));
        postgres_ = freshPostgres();
        QStringList pg;
        if (!postgres_.isEmpty()) pg << "--pg" << postgres_;
        if (qEnvironmentVariableIsSet("TOLV_BENCH_PG") && postgres_.isEmpty()) return;
        QProcess seed;
        seed.start(programPath(), QStringList{"seed-demo", "--db", db, "--pin-suffix", kSuffix} + pg);
        if (!seed.waitForFinished(120'000) || seed.exitCode() != 0) return;
        server_.setStandardErrorFile(dir_.filePath(QStringLiteral("cloud.log")));
        server_.start(programPath(), QStringList{"serve", "--db", db, "--port", "0", "--port-file", portFile,
                                                 "--pin-suffix", kSuffix, "--max-connections-per-peer", "512"} +
                                         pg);
        for (int i = 0; i < 500 && port_ == 0 && server_.state() != QProcess::NotRunning; ++i) {
            QFile file(portFile);
            if (file.open(QIODevice::ReadOnly)) port_ = static_cast<quint16>(file.readAll().trimmed().toUInt());
            if (port_ == 0) QThread::msleep(20);
        }
    }
    ~Cloud() {
        server_.terminate();
        if (!server_.waitForFinished(10'000)) server_.kill();
        server_.waitForFinished(5'000);
    }
    quint16 port() const { return port_; }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_)); }
    // The server's CPU time so far, in seconds.
    double cpuSeconds() const {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(server_.processId()));
        if (!stat.open(QIODevice::ReadOnly)) return 0;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13) return 0;
        return static_cast<double>(fields[11].toLongLong() + fields[12].toLongLong()) /
               static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    QString folder(const QString& name) const { return dir_.filePath(name); }
    // The server's resident memory now and at its peak, in MB.
    double memoryMb() const { return static_cast<double>(statusKb(server_.processId(), "VmRSS:")) / 1024.0; }
    double peakMemoryMb() const { return static_cast<double>(statusKb(server_.processId(), "VmHWM:")) / 1024.0; }
    // The server's own database, opened as administrator (rules bypassed).
    store::Database database() const {
        store::Database::Settings s;
        s.admin = true;
        if (!postgres_.isEmpty()) return store::Database::onPostgres(postgres_, s);
        return store::Database(dir_.filePath(QStringLiteral("cloud.db")), s);
    }

private:
    QTemporaryDir dir_;
    QString postgres_;
    QProcess server_;
    quint16 port_ = 0;
};

// The demo's first operator, signed in once; every till of the benchmark uses the session.
class Operator {
public:
    explicit Operator(const Cloud& cloud) : auth_(cloud.url(), cloud.folder(QStringLiteral("operator"))) {
        auto signedIn = auth_.signInWithEmailAndPassword(QStringLiteral("arta.hoxha@bregdeti.example"), "1234" + kSuffix);
        if (settle(signedIn)) uid_ = signedIn.value().uid;
    }
    bool ok() const { return !uid_.isEmpty(); }
    const QString& uid() const { return uid_; }
    auth::Auth& auth() { return auth_; }

private:
    auth::Auth auth_;
    QString uid_;
};

// A till's networked database with its own cache file, online.
std::unique_ptr<store::Database> openTill(const Cloud& cloud, Operator& op, const QString& name) {
    store::Database::Settings s;
    s.server = cloud.url();
    auto db = std::make_unique<store::Database>(cloud.folder(name + QStringLiteral(".db")), s);
    auth::Auth* auth = &op.auth();
    db->setIdTokenSource([auth](bool force) { return auth->idToken(force); });
    db->setAuthUid(op.uid());
    auto company = db->doc(QStringLiteral("companies/demo-bregdeti"));
    spinUntil([&] {
        auto f = company.get();
        return settle(f) && f.value().exists() && !f.value().metadata().fromCache;
    });
    return db;
}

store::Map ticket(const QString& uid, int lines) {
    store::List list;
    for (int i = 0; i < lines; ++i)
        list.push_back(store::Map{{"itemCode", QStringLiteral("KAF-001")}, {"description", QStringLiteral("Espresso")},
                                  {"unitPrice", 100.0}, {"qty", 1.0}, {"roundNumber", qint64(0)}});
    return {{"status", QStringLiteral("open")}, {"label", QStringLiteral("Bench")}, {"lines", list},
            {"operatorUid", uid}, {"operatorName", QStringLiteral("Arta Hoxha")},
            {"createdAt", store::Value::serverTimestamp()}, {"updatedAt", store::Value::serverTimestamp()}};
}

void BM_CommitRoundTrip(benchmark::State& state) {
    Cloud cloud;
    Operator op(cloud);
    if (!cloud.port() || !op.ok()) return state.SkipWithError("tolv_cloud did not start or sign in");
    auto till = openTill(cloud, op, "a");
    std::vector<double> ms;
    int n = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto done = till->doc(kTickets + QStringLiteral("/rt-%1").arg(n++)).set(ticket(op.uid(), 3));
        if (!settle(done)) return state.SkipWithError("a commit was refused or timed out");
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    state.counters["p50_ms"] = percentile(ms, 0.5);
    state.counters["p99_ms"] = percentile(ms, 0.99);
}
BENCHMARK(BM_CommitRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(300);

void BM_ChangeSeenByTheOtherTill(benchmark::State& state) {
    Cloud cloud;
    Operator op(cloud);
    if (!cloud.port() || !op.ok()) return state.SkipWithError("tolv_cloud did not start or sign in");
    auto a = openTill(cloud, op, "a");
    auto b = openTill(cloud, op, "b");
    const QString path = kTickets + QStringLiteral("/seen");
    qint64 seen = -1;
    auto sub = b->doc(path).snapshots().listen([&](const store::DocumentSnapshot& s) {
        if (s.exists()) seen = s.data().value("seq").toInt();
    });
    std::vector<double> ms;
    qint64 n = 0;
    for (auto _ : state) {
        store::Map doc = ticket(op.uid(), 1);
        doc.insert("seq", ++n);
        const auto start = Clock::now();
        a->doc(path).set(doc).ignore();
        if (!spinUntil([&] { return seen == n; })) return state.SkipWithError("the other till never saw the change");
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    state.counters["p50_ms"] = percentile(ms, 0.5);
    state.counters["p99_ms"] = percentile(ms, 0.99);
}
BENCHMARK(BM_ChangeSeenByTheOtherTill)->Unit(benchmark::kMillisecond)->Iterations(300);

void BM_CatchUpTenThousandChanges(benchmark::State& state) {
    Cloud cloud;
    Operator op(cloud);
    if (!cloud.port() || !op.ok()) return state.SkipWithError("tolv_cloud did not start or sign in");
    auto a = openTill(cloud, op, "a");
    auto b = openTill(cloud, op, "b");
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        b->setNetworkEnabled(false);
        const QString last = kTickets + QStringLiteral("/catch-%1-9999").arg(round);
        for (int batchStart = 0; batchStart < 10'000; batchStart += 500) {
            store::WriteBatch batch = a->batch();
            for (int i = batchStart; i < batchStart + 500; ++i)
                batch.set(a->doc(kTickets + QStringLiteral("/catch-%1-%2").arg(round).arg(i)), ticket(op.uid(), 1));
            if (!settle(batch.commit(), std::chrono::seconds(60))) return state.SkipWithError("a batch was refused");
        }
        state.ResumeTiming();
        b->setNetworkEnabled(true);
        if (!spinUntil(
                [&] {
                    auto f = b->doc(last).get(store::Source::Cache);
                    return settle(f) && f.value().exists();
                },
                std::chrono::seconds(60)))
            return state.SkipWithError("the till did not catch up");
        ++round;
    }
}
BENCHMARK(BM_CatchUpTenThousandChanges)->Unit(benchmark::kMillisecond)->Iterations(3);

// A till as the server sees it: one WebSocket that signs in, listens to the company's
// changes (and drops them) and commits. Kept this thin so that fifty of them in this
// process measure the server, not fifty caches here.
class WireTill : public QObject {
public:
    WireTill(const QUrl& server, QString token, QString ticketPath)
        : token_(std::move(token)), ticketPath_(std::move(ticketPath)) {
        QUrl url = server;
        url.setScheme(QStringLiteral("ws"));
        url.setPath(QStringLiteral("/store/v1"));
        connect(&socket_, &QWebSocket::connected, this, [this] {
            send({{"type", "auth"}, {"token", token_}});
            send({{"type", "listen"}, {"since", 0}, {"epoch", ""}});
        });
        connect(&socket_, &QWebSocket::textMessageReceived, this, [this](const QString& text) { received(text); });
        socket_.open(url);
    }
    bool ready() const { return authed_ && synced_; }
    qint64 receivedBytes() const { return received_; }  // characters of every message so far
    // Appends a line to the till's ticket; done(ms) or failed() when the server answers.
    void commitLine(int n, std::function<void(double)> done, std::function<void()> failed) {
        const QString writeId = QStringLiteral("w-%1-%2").arg(quintptr(this)).arg(n);
        const QJsonObject line{{"m", QJsonArray{QJsonArray{"n", n}}}};
        const QJsonObject union_{{"s", "arrayUnion"}, {"v", QJsonArray{line}}};
        const QJsonArray fields{QJsonArray{QJsonArray{"lines"}, union_},
                                QJsonArray{QJsonArray{"updatedAt"}, QJsonObject{{"s", "serverTimestamp"}}}};
        const QJsonObject write{{"kind", "update"}, {"path", ticketPath_}, {"fields", fields}};
        waiting_[writeId] = {Clock::now(), std::move(done), std::move(failed)};
        send({{"type", "commit"}, {"writeId", writeId}, {"writes", QJsonArray{write}}});
    }

private:
    struct Waiting {
        Clock::time_point sentAt;
        std::function<void(double)> done;
        std::function<void()> failed;
    };
    void send(const QJsonObject& m) { socket_.sendTextMessage(QString::fromUtf8(QJsonDocument(m).toJson(QJsonDocument::Compact))); }
    void received(const QString& text) {
        received_ += text.size();
        const QJsonObject m = QJsonDocument::fromJson(text.toUtf8()).object();
        const QString type = m.value("type").toString();
        if (type == QLatin1String("authed")) authed_ = true;
        if (type == QLatin1String("changes") || type == QLatin1String("resync")) synced_ = true;
        if (type != QLatin1String("ack") && type != QLatin1String("refused")) return;
        const auto it = waiting_.find(m.value("writeId").toString());
        if (it == waiting_.end()) return;
        Waiting w = std::move(it->second);
        waiting_.erase(it);
        if (type == QLatin1String("ack"))
            w.done(std::chrono::duration<double, std::milli>(Clock::now() - w.sentAt).count());
        else {
            static bool told = false;
            if (!told) qWarning().noquote() << "refused:" << text.left(300);
            told = true;
            w.failed();
        }
    }

    QWebSocket socket_;
    QString token_;
    QString ticketPath_;
    bool authed_ = false;
    bool synced_ = false;
    qint64 received_ = 0;
    std::map<QString, Waiting> waiting_;
};

void BM_TillsOneLineASecond(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Cloud cloud;
    Operator op(cloud);
    if (!cloud.port() || !op.ok()) return state.SkipWithError("tolv_cloud did not start or sign in");
    const int seconds = qEnvironmentVariableIntValue("TOLV_LOAD_SECONDS") > 0 ? qEnvironmentVariableIntValue("TOLV_LOAD_SECONDS") : 20;
    auto token = op.auth().idToken();
    if (!settle(token)) return state.SkipWithError("no ID token");
    {
        auto setup = openTill(cloud, op, "setup");
        for (int i = 0; i < count; ++i)
            if (!settle(setup->doc(kTickets + QStringLiteral("/load-%1").arg(i)).set(ticket(op.uid(), 0))))
                return state.SkipWithError("a ticket could not be opened");
    }
    std::vector<std::unique_ptr<WireTill>> tills;
    for (int i = 0; i < count; ++i)
        tills.push_back(std::make_unique<WireTill>(cloud.url(), token.value(), kTickets + QStringLiteral("/load-%1").arg(i)));
    if (!spinUntil([&] { return std::all_of(tills.begin(), tills.end(), [](const auto& t) { return t->ready(); }); }))
        return state.SkipWithError("not every till connected");
    for (auto _ : state) {
        std::vector<double> ms;
        int failed = 0;
        int inFlight = 0;
        const double cpuBefore = cloud.cpuSeconds();
        qint64 receivedBefore = 0;
        for (const auto& t : tills) receivedBefore += t->receivedBytes();
        const auto begin = Clock::now();
        for (int second = 0; second < seconds; ++second) {
            for (int i = 0; i < count; ++i) {
                // Each till's line goes at its own moment within the second.
                const auto at = begin + std::chrono::milliseconds(second * 1000 + i * 1000 / count);
                spinUntil([&] { return Clock::now() >= at; }, std::chrono::seconds(2));
                ++inFlight;
                tills[i]->commitLine(
                    second,
                    [&](double took) {
                        --inFlight;
                        ms.push_back(took);
                    },
                    [&] {
                        --inFlight;
                        ++failed;
                    });
            }
        }
        spinUntil([&] { return inFlight == 0; }, std::chrono::seconds(30));
        const double wall = std::chrono::duration<double>(Clock::now() - begin).count();
        state.counters["commits"] = static_cast<double>(ms.size());
        state.counters["failed"] = failed;
        state.counters["p50_ms"] = percentile(ms, 0.5);
        state.counters["p99_ms"] = percentile(ms, 0.99);
        state.counters["server_cpu_pct"] = 100.0 * (cloud.cpuSeconds() - cpuBefore) / wall;
        state.counters["server_peak_mb"] = cloud.peakMemoryMb();
        qint64 received = 0;
        for (const auto& t : tills) received += t->receivedBytes();
        state.counters["fanout_mb"] = static_cast<double>(received - receivedBefore) / (1024.0 * 1024.0);
    }
}
BENCHMARK(BM_TillsOneLineASecond)->Arg(50)->Arg(100)->Unit(benchmark::kSecond)->Iterations(1);

// Invoices of about 1.5 KB each, written straight into the server's database.
bool writeInvoices(const Cloud& cloud, int count) {
    const QString invoices = QStringLiteral("companies/demo-bregdeti/businessUnits/restaurant/invoices");
    store::Database db = cloud.database();
    store::List lines;
    for (int l = 0; l < 6; ++l)
        lines.push_back(store::Map{{"itemCode", QStringLiteral("ITEM-%1").arg(l)},
                                   {"description", QStringLiteral("Artikull i menyse numer %1 me pershkrim").arg(l)},
                                   {"unitPrice", 120.0 + l}, {"qty", 1 + l % 3}, {"vatRate", 20.0}, {"round", 1}});
    for (int b = 0; b < count; b += 1000) {
        store::WriteBatch batch = db.batch();
        for (int i = b; i < std::min(count, b + 1000); ++i)
            batch.set(db.doc(invoices + QStringLiteral("/inv-%1").arg(i, 6, 10, QLatin1Char('0'))),
                      store::Map{{"shiftId", "archive"}, {"label", QStringLiteral("Salla %1").arg(i % 40)},
                                 {"operatorName", "Arta Hoxha"}, {"total", 1000.0 + i % 977}, {"lines", lines},
                                 {"fiscal", store::Map{{"invoiceNumber", QStringLiteral("%1/2026").arg(i)},
                                                       {"iic", QString(32, QLatin1Char('A'))},
                                                       {"fic", QString(36, QLatin1Char('F'))},
                                                       {"link", QString(160, QLatin1Char('l'))}}},
                                 {"note", QString(400, QLatin1Char('n'))}});
        if (!settle(batch.commit(), std::chrono::seconds(120))) return false;
    }
    return true;
}

// A new till's first sync of a year of invoices: until the last one is in its cache.
void BM_FreshTillResyncsInvoices(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Cloud cloud;
    Operator op(cloud);
    if (!cloud.port() || !op.ok()) return state.SkipWithError("tolv_cloud did not start or sign in");
    if (!writeInvoices(cloud, count)) return state.SkipWithError("the invoices could not be written");
    const QString last = QStringLiteral("companies/demo-bregdeti/businessUnits/restaurant/invoices/inv-%1")
                             .arg(count - 1, 6, 10, QLatin1Char('0'));
    int round = 0;
    const double before = cloud.memoryMb();
    const double cpuBefore = cloud.cpuSeconds();
    for (auto _ : state) {
        auto till = openTill(cloud, op, QStringLiteral("fresh-%1").arg(round++));
        if (!spinUntil(
                [&] {
                    auto f = till->doc(last).get(store::Source::Cache);
                    const bool ok = spinUntil([&] { return f.isReady(); }, std::chrono::seconds(10)) && f.hasValue() &&
                                    f.value().exists();
                    f.ignore();
                    return ok;
                },
                std::chrono::seconds(900)))
            return state.SkipWithError("the till never had the whole set");
    }
    state.counters["server_mb_before"] = before;
    state.counters["server_peak_mb"] = cloud.peakMemoryMb();
    state.counters["server_cpu_s"] = cloud.cpuSeconds() - cpuBefore;
}
BENCHMARK(BM_FreshTillResyncsInvoices)->Arg(100'000)->Unit(benchmark::kSecond)->Iterations(1);

// A raw WebSocket: the upgrade, then masked frames of our own making.
class RawSocket {
public:
    bool open(quint16 port) {
        tcp_.connectToHost(QHostAddress::LocalHost, port);
        if (!spinUntil([&] { return tcp_.state() == QAbstractSocket::ConnectedState; }, std::chrono::seconds(5))) return false;
        tcp_.write("GET /store/v1 HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                   "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
        QByteArray head;
        return spinUntil([&] {
            head += tcp_.readAll();
            return head.contains("\r\n\r\n");
        }, std::chrono::seconds(5)) && head.startsWith("HTTP/1.1 101");
    }
    static QByteArray frame(int opcode, const QByteArray& payload) {
        QByteArray f;
        f.append(static_cast<char>(0x80 | opcode));
        if (payload.size() < 126) {
            f.append(static_cast<char>(0x80 | payload.size()));
        } else {
            f.append(static_cast<char>(0x80 | 126));
            f.append(static_cast<char>((payload.size() >> 8) & 0xff));
            f.append(static_cast<char>(payload.size() & 0xff));
        }
        const char mask[4] = {0x11, 0x22, 0x33, 0x44};
        f.append(mask, 4);
        for (qsizetype i = 0; i < payload.size(); ++i) f.append(static_cast<char>(payload[i] ^ mask[i % 4]));
        return f;
    }
    QTcpSocket& tcp() { return tcp_; }

private:
    QTcpSocket tcp_;
};

// A socket that sends pings for ten seconds (or half a gigabyte) and never reads the pongs.
void BM_PingFloodServerMemory(benchmark::State& state) {
    Cloud cloud;
    if (!cloud.port()) return state.SkipWithError("tolv_cloud did not start");
    for (auto _ : state) {
        RawSocket flood;
        if (!flood.open(cloud.port())) return state.SkipWithError("no WebSocket");
        flood.tcp().setReadBufferSize(1);
        const double before = cloud.memoryMb();
        QByteArray burst;
        for (int i = 0; i < 1000; ++i) burst += RawSocket::frame(9, QByteArray(125, 'p'));
        double sentMb = 0;
        const auto end = Clock::now() + std::chrono::seconds(10);
        // Stopped at half a gigabyte: enough to tell a server that holds it all from one that cuts.
        while (Clock::now() < end && sentMb < 512 && flood.tcp().state() == QAbstractSocket::ConnectedState) {
            if (flood.tcp().bytesToWrite() < 4 * burst.size()) {
                flood.tcp().write(burst);
                sentMb += static_cast<double>(burst.size()) / (1024.0 * 1024.0);
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        state.counters["server_mb_before"] = before;
        state.counters["server_peak_mb"] = cloud.peakMemoryMb();
        state.counters["pings_sent_mb"] = sentMb;
        state.counters["cut"] = flood.tcp().state() != QAbstractSocket::ConnectedState ? 1 : 0;
    }
}
BENCHMARK(BM_PingFloodServerMemory)->Unit(benchmark::kSecond)->Iterations(1);

// A signed-in till's re-sync of 5,000 invoices (under what one socket could hold unsent
// before sets were paged) while four sockets that never sign in listen again and again.
void BM_ResyncBesideUnauthenticatedListeners(benchmark::State& state) {
    const int listeners = static_cast<int>(state.range(0));
    Cloud cloud;
    Operator op(cloud);
    if (!cloud.port() || !op.ok()) return state.SkipWithError("tolv_cloud did not start or sign in");
    if (!writeInvoices(cloud, 5'000)) return state.SkipWithError("the invoices could not be written");
    std::vector<std::unique_ptr<RawSocket>> anonymous;
    for (int i = 0; i < listeners; ++i) {
        anonymous.push_back(std::make_unique<RawSocket>());
        if (!anonymous.back()->open(cloud.port())) return state.SkipWithError("no WebSocket");
    }
    const QByteArray listen = RawSocket::frame(1, R"({"type":"listen","since":0,"epoch":""})");
    QTimer again;
    QObject::connect(&again, &QTimer::timeout, [&] {
        for (auto& s : anonymous) {
            s->tcp().readAll();
            s->tcp().write(listen);
        }
    });
    again.start(50);
    const QString last = QStringLiteral("companies/demo-bregdeti/businessUnits/restaurant/invoices/inv-004999");
    int round = 0;
    for (auto _ : state) {
        auto till = openTill(cloud, op, QStringLiteral("resync-%1").arg(round++));
        if (!spinUntil(
                [&] {
                    auto f = till->doc(last).get(store::Source::Cache);
                    const bool ok = spinUntil([&] { return f.isReady(); }, std::chrono::seconds(10)) && f.hasValue() &&
                                    f.value().exists();
                    f.ignore();
                    return ok;
                },
                std::chrono::seconds(300)))
            return state.SkipWithError("the till never had the whole set");
    }
    state.counters["server_cpu_s"] = cloud.cpuSeconds();
}
BENCHMARK(BM_ResyncBesideUnauthenticatedListeners)->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
