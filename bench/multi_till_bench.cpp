// Tills on one networked server, over loopback against the real tolv_cloud program: a
// commit's round trip, a change seen by another till, catching up after a reconnect, a
// fresh till's re-sync of 100,000 invoices (real tills: the store's networked engine with
// its cache), 50 and 100 tills each committing a ticket line a second (thin protocol
// clients on threads of their own, so the server is measured), and what hostile sockets cost: pings never read,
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
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/bench_cloud.h"
#include "platform/async/event_loop.h"
#include "platform/auth/auth.h"
#include "platform/store/store.h"
#include "tests/support/pg_cluster.h"

namespace {

using Clock = std::chrono::steady_clock;
const QString kTickets = QStringLiteral("companies/demo-bregdeti/businessUnits/restaurant/tickets");
// The same suffix must reach the seeding, the server and the operator's sign-in, or the password
// made from it will not match.
const QString kSuffix = QStringLiteral("#BENCH-PIN");

// Spins the loop until done() or the limit; done()'s last answer.
template <class F>
bool spinUntil(F done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto end = Clock::now() + limit;
    // done() is called on each pass and once more at the end, so it must bear being repeated. The
    // loop keeps turning without sleeping, so that a result is noticed at once.
    while (!done() && Clock::now() < end) {
        async::drainPosted();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    // Work posted just as the limit passed still gets its turn before the last check.
    async::drainPosted();
    return done();
}

// False for a failure as well as for a timeout; callers that need to tell them apart have to look
// at the future. It spins the event loop, so other sockets, timers and listeners of this thread
// run meanwhile.
template <class T>
bool settle(const async::Future<T>& f, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const bool ok = spinUntil([&] { return f.isReady(); }, limit) && !f.isFailed();
    f.ignore();
    return ok;
}

// Sorts its own copy and leaves the caller's order alone. With 300 samples, p = 0.5 picks index
// 150 and p = 0.99 index 297, the third highest.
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
        // Static, so one cluster serves all runs of the process and is started on first use; each
        // run asks it for fresh connection details.
        static testsupport::PgCluster cluster(true);
        if (!cluster.isRunning()) qWarning().noquote() << "No PostgreSQL cluster:" << cluster.problem();
        return cluster.freshConninfo();
    }
    static int runs = 0;
    // The process id and a counter keep the names apart: the second run of process 4321 gets
    // bench_4321_2.
    const QString schema = QStringLiteral("bench_%1_%2").arg(QCoreApplication::applicationPid()).arg(++runs);
    QProcess psql;
    // Puts psql's error text in the same stream that the warning below reads.
    psql.setProcessChannelMode(QProcess::MergedChannels);
    // -X leaves the user's psqlrc out of it, and ON_ERROR_STOP makes a failed statement show in
    // the exit code.
    psql.start(QStringLiteral("psql"), {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", given, "-c", "CREATE SCHEMA " + schema});
    if (!psql.waitForFinished(30'000) || psql.exitCode() != 0) {
        qWarning().noquote() << "Could not make a schema:" << psql.readAll();
        return QString();
    }
    // With the search path set, table names without a schema resolve to the new one. The option is
    // added in keyword=value form, so the given connection string has to be in that form too, not
    // a URI.
    return given + QStringLiteral(" options='-csearch_path=%1'").arg(schema);
}

// field includes its colon, as in "VmRSS:". A line "VmRSS:   20480 kB" gives 20480: the name is
// cut off, the blanks are trimmed and the first word is read. 0 when the process or the field is
// not there.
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
    // Any step that fails returns early with port_ still 0. The benchmarks check that once the
    // object is built.
    Cloud() {
        const QString db = dir_.filePath(QStringLiteral("cloud.db"));
        const QString portFile = dir_.filePath(QStringLiteral("cloud.port"));
        postgres_ = freshPostgres();
        QStringList pg;
        if (!postgres_.isEmpty()) pg << "--pg" << postgres_;
        // PostgreSQL was asked for but there is no schema: give up, so that figures from SQLite
        // are not taken for PostgreSQL's.
        if (qEnvironmentVariableIsSet("TOLV_BENCH_PG") && postgres_.isEmpty()) return;
        QProcess seed;
        // Seeding and serving get the same storage arguments, so the server finds the documents
        // that were seeded.
        seed.start(bench::cloudProgram(), QStringList{"seed-demo", "--db", db, "--pin-suffix", kSuffix} + pg);
        if (!seed.waitForFinished(120'000) || seed.exitCode() != 0) return;
        // The tills here all come from the loopback address and so count as one peer; 512 leaves
        // room for the 100 tills of the largest run.
        port_ = bench::startCloud(server_,
                                  QStringList{"--db", db, "--pin-suffix", kSuffix, "--max-connections-per-peer", "512"} + pg,
                                  portFile, dir_.filePath(QStringLiteral("cloud.log")));
    }
    // Ends the server while its folder still exists; dir_ is destroyed after this body.
    ~Cloud() {
        bench::stopCloud(server_);
    }
    quint16 port() const { return port_; }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_)); }
    // The server's CPU time so far, in seconds.
    double cpuSeconds() const {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(server_.processId()));
        if (!stat.open(QIODevice::ReadOnly)) return 0;
        const QByteArray text = stat.readAll();
        // The second field is the program's name in parentheses and may itself hold spaces, so
        // counting starts behind the last ')'. Skipping two characters makes the process state
        // fields[0]. User time, field 14 of the line, is then fields[11], and system time
        // fields[12].
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13) return 0;
        // The times are in clock ticks: 250 ticks at 100 a second are 2.5 seconds.
        return static_cast<double>(fields[11].toLongLong() + fields[12].toLongLong()) /
               static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    QString folder(const QString& name) const { return dir_.filePath(name); }
    // The server's resident memory now and at its peak, in MB.
    double memoryMb() const { return static_cast<double>(statusKb(server_.processId(), "VmRSS:")) / 1024.0; }
    // The kernel's high-water mark since the process started, so it also covers what came before
    // the measured part.
    double peakMemoryMb() const { return static_cast<double>(statusKb(server_.processId(), "VmHWM:")) / 1024.0; }
    // The server's own database, opened as administrator (rules bypassed).
    store::Database database() const {
        // Opens the storage the server itself uses, in this process: writes made through it do not
        // pass through the server's sockets.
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
    // Blocks until the sign-in settles. A failure leaves uid_ empty, which ok() reports; the
    // benchmarks build this right after the Cloud and then check both together.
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
    // The cache file is named after the till, so a new name starts with an empty cache and a
    // repeated one would find the old.
    store::Database::Settings s;
    s.server = cloud.url();
    auto db = std::make_unique<store::Database>(cloud.folder(name + QStringLiteral(".db")), s);
    auth::Auth* auth = &op.auth();
    // The callback keeps a bare pointer to the operator's Auth, so the Operator must outlive the
    // till. The benchmarks declare it first for that reason.
    db->setIdTokenSource([auth](bool force) { return auth->idToken(force); });
    db->setAuthUid(op.uid());
    auto company = db->doc(QStringLiteral("companies/demo-bregdeti"));
    // An answer that did not come from the cache proves that the till reaches the server, so
    // connecting is left out of what is timed afterwards. When that does not happen within 30
    // seconds the till is returned all the same, and the caller's own wait then decides.
    spinUntil([&] {
        auto f = company.get();
        return settle(f) && f.value().exists() && !f.value().metadata().fromCache;
    });
    return db;
}

// Both times are markers for the server to fill in, not this machine's clock. With lines = 0 the
// ticket starts empty, as the many-tills run needs it to add its lines one by one.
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
        // Each iteration writes a document of its own (rt-0, rt-1 and so on), so each one creates
        // a ticket and none grows or meets an earlier version.
        auto done = till->doc(kTickets + QStringLiteral("/rt-%1").arg(n++)).set(ticket(op.uid(), 3));
        if (!settle(done)) return state.SkipWithError("a commit was refused or timed out");
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    state.counters["p50_ms"] = percentile(ms, 0.5);
    state.counters["p99_ms"] = percentile(ms, 0.99);
}
// A fixed count keeps the percentiles comparable between runs: of 300 samples, the 99th percentile
// has two above it.
BENCHMARK(BM_CommitRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(300);

void BM_ChangeSeenByTheOtherTill(benchmark::State& state) {
    Cloud cloud;
    Operator op(cloud);
    if (!cloud.port() || !op.ok()) return state.SkipWithError("tolv_cloud did not start or sign in");
    auto a = openTill(cloud, op, "a");
    auto b = openTill(cloud, op, "b");
    const QString path = kTickets + QStringLiteral("/seen");
    // Written by the listener and read by the wait below. Both run on this thread, the listener
    // while the loop spins, so no lock is needed.
    qint64 seen = -1;
    auto sub = b->doc(path).snapshots().listen([&](const store::DocumentSnapshot& s) {
        if (s.exists()) seen = s.data().value("seq").toInt();
    });
    std::vector<double> ms;
    qint64 n = 0;
    for (auto _ : state) {
        store::Map doc = ticket(op.uid(), 1);
        // The same document is overwritten each time, and the rising number tells this change from
        // the one before it.
        doc.insert("seq", ++n);
        const auto start = Clock::now();
        // The writer's own answer is not waited for, since the time that counts ends at the other
        // till. A refused write therefore shows as the timeout below.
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
        // Till b is offline while a writes, so it misses all 10,000 changes; writing them is kept
        // out of the timing.
        b->setNetworkEnabled(false);
        // The round is part of the name, so documents left in b's cache by an earlier round cannot
        // end the wait early.
        const QString last = kTickets + QStringLiteral("/catch-%1-9999").arg(round);
        // Twenty batches of 500, each settled before the next is sent, so number 9999 arrives at
        // the server with the last batch.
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
                    // Reads b's cache alone: asking the server would find the document before the
                    // till had caught up. Its presence is taken as the sign that the whole backlog
                    // is in.
                    auto f = b->doc(last).get(store::Source::Cache);
                    return settle(f) && f.value().exists();
                },
                std::chrono::seconds(60)))
            return state.SkipWithError("the till did not catch up");
        ++round;
    }
}
BENCHMARK(BM_CatchUpTenThousandChanges)->Unit(benchmark::kMillisecond)->Iterations(3);

// A client frame: masked, as a client must send it.
QByteArray clientFrame(int opcode, const QByteArray& payload) {
    // Builds one complete frame: first byte with the final-fragment bit and the opcode, then the
    // length with the mask bit, the four mask bytes and the masked payload.
    QByteArray f;
    f.append(static_cast<char>(0x80 | opcode));
    if (payload.size() < 126) {
        f.append(static_cast<char>(0x80 | payload.size()));
    } else {
        // 126 announces a 16-bit length, high byte first: 300 bytes are sent as 0x01 0x2c. There
        // is no 64-bit form here, so a payload must stay below 65,536 bytes.
        f.append(static_cast<char>(0x80 | 126));
        f.append(static_cast<char>((payload.size() >> 8) & 0xff));
        f.append(static_cast<char>(payload.size() & 0xff));
    }
    const char mask[4] = {0x11, 0x22, 0x33, 0x44};
    f.append(mask, 4);
    // Each byte is XORed with the mask byte at its position modulo 4; the server undoes it with
    // the four bytes from the head.
    for (qsizetype i = 0; i < payload.size(); ++i) f.append(static_cast<char>(payload[i] ^ mask[i % 4]));
    return f;
}

// What the many-tills run's client threads gather.
struct LoadResults {
    // Guards ms, which the client threads append to. The other members are atomics and need no
    // lock.
    std::mutex mutex;
    std::vector<double> ms;  // each acknowledged commit's round trip
    std::atomic<int> failed{0};
    std::atomic<int> ready{0};     // tills signed in and streaming
    std::atomic<int> finished{0};  // tills with every commit answered
    std::atomic<qint64> received{0};  // bytes of every message
};

// A till as the server sees it: one WebSocket that signs in, listens to the company's
// changes (and drops them) and commits. Kept thin so that a hundred of them in this
// process measure the server: raw frames over TCP, and only the messages that carry a
// write id (the answers) are parsed; the streamed changes are only counted.
class WireTill : public QObject {
public:
    // To be created on the thread whose event loop will serve it, since the socket and the timers
    // belong to that thread. results must outlive the till.
    WireTill(quint16 port, QString token, QString ticketPath, LoadResults& results)
        : token_(std::move(token)), ticketPath_(std::move(ticketPath)), results_(results) {
        connect(&socket_, &QTcpSocket::connected, this, [this] {
            socket_.write("GET /store/v1 HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                          "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
        });
        connect(&socket_, &QTcpSocket::readyRead, this, [this] { readable(); });
        // Comes after the handlers are connected. The upgrade request goes out from the first one,
        // once the connection stands.
        socket_.connectToHost(QHostAddress::LocalHost, port);
    }
    bool authed() const { return authed_; }
    // Commits a line to the till's ticket at begin + offset, then every second, count times.
    void run(Clock::time_point begin, std::chrono::milliseconds offset, int count) {
        // left_ counts the commits still to send and toAnswer_ the replies still to come; the two
        // part ways as soon as the server takes longer than a second.
        left_ = count;
        toAnswer_ = count;
        next_ = begin + offset;
        scheduleNext();
    }

private:
    struct Waiting {
        Clock::time_point sentAt;
    };
    void scheduleNext() {
        if (left_ == 0) return;
        // The wait is worked out from the planned moment, not from when the last timer fired, so
        // delays do not add up. A line due at 5.000 s and sent at 5.030 s is followed by a wait of
        // 970 ms, up to 6.000 s. When the till is behind, the negative wait becomes 0.
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next_ - Clock::now());
        // `this` as the context drops a pending timer when the till is destroyed.
        QTimer::singleShot(std::max(wait, std::chrono::milliseconds(0)), Qt::PreciseTimer, this, [this] {
            commitLine(count_++);
            --left_;
            next_ += std::chrono::seconds(1);
            scheduleNext();
        });
    }
    void commitLine(int n) {
        // The object's address keeps the ids of different tills apart, and n those of one till.
        // The reply carries the id back, which is how message() finds the time of sending. In the
        // line below, doubles are wrapped as {"d": ...} and integers go plain, since JSON alone
        // would not tell 100.0 from 100.
        const QString writeId = QStringLiteral("w-%1-%2").arg(quintptr(this)).arg(n);
        // The catalogue's espresso, told apart by n (a union adds no line equal to one there).
        const QJsonObject line{{"m", QJsonArray{QJsonArray{"itemCode", "KAF-001"}, QJsonArray{"description", "Espresso"},
                                                QJsonArray{"unitPrice", QJsonObject{{"d", 100.0}}},
                                                QJsonArray{"qty", QJsonObject{{"d", 1.0}}}, QJsonArray{"roundNumber", 0},
                                                QJsonArray{"n", n}}}};
        const QJsonObject union_{{"s", "arrayUnion"}, {"v", QJsonArray{line}}};
        // Each entry is a pair of a field path, itself a list of names, and the value or the
        // transform to apply there.
        const QJsonArray fields{QJsonArray{QJsonArray{"lines"}, union_},
                                QJsonArray{QJsonArray{"updatedAt"}, QJsonObject{{"s", "serverTimestamp"}}}};
        const QJsonObject write{{"kind", "update"}, {"path", ticketPath_}, {"fields", fields}};
        // Noted before the write, so the time includes building the frame and handing it to the
        // socket.
        waiting_[writeId] = {Clock::now()};
        send({{"type", "commit"}, {"writeId", writeId}, {"writes", QJsonArray{write}}});
    }
    void send(const QJsonObject& m) { socket_.write(clientFrame(1, QJsonDocument(m).toJson(QJsonDocument::Compact))); }
    void readable() {
        // TCP delivers bytes without regard to frames: what is left of an incomplete one stays in
        // buffer_ until more arrives.
        buffer_ += socket_.readAll();
        if (!upgraded_) {
            const qsizetype end = buffer_.indexOf("\r\n\r\n");
            if (end < 0) return;
            // Any other answer leaves the till unsigned for good. It never counts as ready, and
            // the run stops with "not every till connected".
            if (!buffer_.startsWith("HTTP/1.1 101")) return;
            upgraded_ = true;
            // Frames may already follow the head in the same read, so only the head is removed and
            // the rest goes to the loop below.
            buffer_.remove(0, end + 4);
            // Sent first, so that the server sees the sign-in before the listen that depends on
            // it.
            send({{"type", "auth"}, {"token", token_}});
            send({{"type", "listen"}, {"since", 0}, {"epoch", ""}});
        }
        // The start of the next unread frame. It moves forward only past complete ones.
        qsizetype at = 0;
        for (;;) {
            if (buffer_.size() - at < 2) break;
            const auto* d = reinterpret_cast<const unsigned char*>(buffer_.constData()) + at;
            // Only the opcode is taken from the first byte, so each frame is handled as a message
            // of its own.
            const int opcode = d[0] & 0x0f;
            // The top bit is the mask flag. Server frames come unmasked, so no mask bytes are
            // skipped after the head.
            qsizetype length = d[1] & 0x7f;
            qsizetype head = 2;
            if (length == 126) {
                if (buffer_.size() - at < 4) break;
                // High byte first: 0x05 0xdc gives 1500.
                length = (d[2] << 8) | d[3];
                head = 4;
            } else if (length == 127) {
                if (buffer_.size() - at < 10) break;
                // Eight bytes, high byte first, shifted in one at a time.
                length = 0;
                for (int i = 0; i < 8; ++i) length = (length << 8) | d[2 + i];
                head = 10;
            }
            if (buffer_.size() - at - head < length) break;
            // The view points into buffer_ and is good only during this call, so message() copies
            // what it passes on.
            message(opcode, QByteArrayView(buffer_.constData() + at + head, length));
            at += head + length;
        }
        // Done once after the loop and not for each frame, so the remaining bytes are moved a
        // single time.
        buffer_.remove(0, at);
    }
    void message(int opcode, QByteArrayView payload) {
        // A ping is answered with a pong carrying the same payload, as the protocol requires.
        if (opcode == 9) {
            socket_.write(clientFrame(10, payload.toByteArray()));
            return;
        }
        if (opcode != 1) return;
        // Payload bytes of text messages, without the frame heads; the fan-out figure is made from
        // this.
        results_.received += payload.size();
        // A search of the raw text spares parsing the large streamed messages. It relies on the
        // server writing compact JSON, with no blank after the colon.
        if (!authed_ && payload.contains("\"type\":\"authed\"")) authed_ = true;
        // Streaming live: the readable set and what changed since are in.
        if (!synced_ && payload.contains("\"type\":\"changes\"") && payload.contains("\"live\":true")) {
            // Later live changes match the same text, so this flag lets each till raise `ready`
            // once at most.
            synced_ = true;
            if (authed_) ++results_.ready;
        }
        if (!payload.contains("\"writeId\"")) return;
        const QJsonObject m = QJsonDocument::fromJson(payload.toByteArray()).object();
        const QString type = m.value("type").toString();
        if (type != QLatin1String("ack") && type != QLatin1String("refused")) return;
        // An id that is unknown or already answered is passed over, so each commit lowers
        // toAnswer_ once.
        const auto it = waiting_.find(m.value("writeId").toString());
        if (it == waiting_.end()) return;
        const double took = std::chrono::duration<double, std::milli>(Clock::now() - it->second.sentAt).count();
        waiting_.erase(it);
        if (type == QLatin1String("ack")) {
            std::lock_guard lock(results_.mutex);
            results_.ms.push_back(took);
        } else {
            // Shared by the tills of all threads: exchange() returns the old value, so one refusal
            // is printed and the rest are only counted.
            static std::atomic<bool> told{false};
            if (!told.exchange(true)) qWarning().noquote() << "refused:" << payload.first(std::min<qsizetype>(300, payload.size())).toByteArray();
            ++results_.failed;
        }
        // Refused commits count as answered too. `finished` thus means that the till waits for
        // nothing more, not that its lines were stored.
        if (--toAnswer_ == 0) ++results_.finished;
    }

    QTcpSocket socket_;
    QString token_;
    QString ticketPath_;
    LoadResults& results_;
    QByteArray buffer_;
    bool upgraded_ = false;
    bool authed_ = false;
    bool synced_ = false;
    int left_ = 0;
    int toAnswer_ = 0;
    int count_ = 0;
    Clock::time_point next_;
    // Commits sent and not yet answered, by write id.
    std::map<QString, Waiting> waiting_;
};

// Some of the tills, on a thread and event loop of their own.
class ClientThread {
public:
    ClientThread(quint16 port, const QString& token, std::vector<QString> tickets, LoadResults& results)
        : thread_([this, port, token, tickets = std::move(tickets), &results] {
              // Built inside the thread, so the loop, the tills and their sockets all belong to
              // it. The tills are declared after the loop and are destroyed before it, still on
              // this thread.
              QEventLoop loop;
              std::vector<std::unique_ptr<WireTill>> tills;
              QTimer poll;
              // The other thread only sets flags; this timer looks at them every 5 ms, so no event
              // has to be posted across threads.
              poll.start(5);
              bool running = false;
              QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
                  if (stop_) return loop.quit();
                  // A few at a time: the server admits only so many sockets not yet signed in.
                  const auto signingIn = std::count_if(tills.begin(), tills.end(), [](const auto& t) { return !t->authed(); });
                  // Tops the number of tills signing in up to four for this thread: with three
                  // under way, one more is started. As they sign in, later ticks open the rest.
                  for (auto n = signingIn; n < 4 && tills.size() < tickets.size(); ++n)
                      tills.push_back(std::make_unique<WireTill>(port, token, tickets[tills.size()], results));
                  // `running` makes sure that run() is called once on each till, although go_
                  // stays set.
                  if (running || !go_) return;
                  running = true;
                  // offsets_ is matched to the tills by index, so it needs an entry for each
                  // ticket, in the same order. start() must come after the tills are connected, as
                  // ones opened later would not be run.
                  for (size_t i = 0; i < tills.size(); ++i) tills[i]->run(begin_, offsets_[i], seconds_);
              });
              loop.exec();
          }) {}
    // The loop sees the flag at its next tick and quits. The join makes sure that no till touches
    // the shared results after this.
    ~ClientThread() {
        stop_ = true;
        thread_.join();
    }
    // Starts the commits; offsets: each till's moment within the second.
    void start(Clock::time_point begin, std::vector<std::chrono::milliseconds> offsets, int seconds) {
        begin_ = begin;
        offsets_ = std::move(offsets);
        seconds_ = seconds;
        go_ = true;  // after the rest: the thread reads them once it sees this
    }

private:
    Clock::time_point begin_;
    std::vector<std::chrono::milliseconds> offsets_;
    int seconds_ = 0;
    std::atomic<bool> go_{false};
    std::atomic<bool> stop_{false};
    // Declared last, so that the flags and the values the thread reads are already set up when it
    // starts.
    std::thread thread_;
};

// User and system time of this whole process, all its threads together.
double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_TillsOneLineASecond(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Cloud cloud;
    Operator op(cloud);
    if (!cloud.port() || !op.ok()) return state.SkipWithError("tolv_cloud did not start or sign in");
    const int seconds = qEnvironmentVariableIntValue("TOLV_LOAD_SECONDS") > 0 ? qEnvironmentVariableIntValue("TOLV_LOAD_SECONDS") : 20;
    auto token = op.auth().idToken();
    if (!settle(token)) return state.SkipWithError("no ID token");
    {
        // The tickets must exist before the run, as the tills update them and do not create them.
        // The till that makes them is closed at the end of this block, so it takes no part in the
        // streaming that is measured.
        auto setup = openTill(cloud, op, "setup");
        for (int i = 0; i < count; ++i)
            if (!settle(setup->doc(kTickets + QStringLiteral("/load-%1").arg(i)).set(ticket(op.uid(), 0))))
                return state.SkipWithError("a ticket could not be opened");
    }
    // A client thread for every 25 tills, so that the client keeps up with the fan-out.
    const int threads = std::max(1, (count + 24) / 25);
    for (auto _ : state) {
        // Declared before the clients and so destroyed after them. On an early return the threads
        // are joined first, while the results they write to still exist.
        LoadResults results;
        std::vector<std::unique_ptr<ClientThread>> clients;
        std::vector<std::vector<std::chrono::milliseconds>> offsets(static_cast<size_t>(threads));
        {
            std::vector<std::vector<QString>> tickets(static_cast<size_t>(threads));
            // Tickets and offsets are dealt out in the same round, which keeps their indexes in
            // step. With 100 tills on 4 threads, till 7 goes to thread 3 and commits 70 ms into
            // each second.
            for (int i = 0; i < count; ++i) {
                tickets[static_cast<size_t>(i % threads)].push_back(kTickets + QStringLiteral("/load-%1").arg(i));
                // Each till's line goes at its own moment within the second.
                offsets[static_cast<size_t>(i % threads)].push_back(std::chrono::milliseconds(i * 1000 / count));
            }
            for (int t = 0; t < threads; ++t)
                clients.push_back(std::make_unique<ClientThread>(cloud.port(), token.value(), tickets[static_cast<size_t>(t)], results));
        }
        // The tills live on their threads: this one only waits, asleep.
        auto waitFor = [](auto done, std::chrono::seconds limit) {
            const auto end = Clock::now() + limit;
            while (!done() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return done();
        };
        if (!waitFor([&] { return results.ready == count; }, std::chrono::seconds(60)))
            return state.SkipWithError("not every till connected");
        // Taken once the tills are all live, so the traffic and CPU of connecting and of the first
        // sync are left out.
        const qint64 receivedBefore = results.received;
        const double cpuBefore = cloud.cpuSeconds();
        const double clientCpuBefore = processCpuSeconds();
        // A second ahead, so that the client threads, which look every 5 ms, have seen the start
        // before the first line is due.
        const auto begin = Clock::now() + std::chrono::seconds(1);
        for (int t = 0; t < threads; ++t) clients[static_cast<size_t>(t)]->start(begin, offsets[static_cast<size_t>(t)], seconds);
        // The outcome is not checked here. Answers that never came show in the counters: 100 tills
        // over 20 seconds should give 2,000 commits and failures together.
        waitFor([&] { return results.finished == count; }, std::chrono::seconds(seconds + 30));
        const double wall = std::chrono::duration<double>(Clock::now() - begin).count();
        const double serverCpu = cloud.cpuSeconds() - cpuBefore;
        const double clientCpu = processCpuSeconds() - clientCpuBefore;
        // Joins the client threads, so the figures no longer change while they are read.
        clients.clear();
        std::lock_guard lock(results.mutex);
        state.counters["commits"] = static_cast<double>(results.ms.size());
        state.counters["failed"] = results.failed.load();
        state.counters["p50_ms"] = percentile(results.ms, 0.5);
        state.counters["p99_ms"] = percentile(results.ms, 0.99);
        // A share of one core, so it can pass 100: 30 CPU seconds within 20 seconds are 150.
        state.counters["server_cpu_pct"] = 100.0 * serverCpu / wall;
        state.counters["client_cpu_pct"] = 100.0 * clientCpu / wall;
        state.counters["server_peak_mb"] = cloud.peakMemoryMb();
        state.counters["fanout_mb"] = static_cast<double>(results.received - receivedBefore) / (1024.0 * 1024.0);
    }
}
// The main thread mostly sleeps, so its CPU time would say little; elapsed time is reported
// instead.
BENCHMARK(BM_TillsOneLineASecond)->Arg(50)->Arg(100)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Invoices of about 1.5 KB each, written straight into the server's database.
bool writeInvoices(const Cloud& cloud, int count) {
    const QString invoices = QStringLiteral("companies/demo-bregdeti/businessUnits/restaurant/invoices");
    store::Database db = cloud.database();
    store::List lines;
    for (int l = 0; l < 6; ++l)
        lines.push_back(store::Map{{"itemCode", QStringLiteral("ITEM-%1").arg(l)},
                                   {"description", QStringLiteral("Artikull i menyse numer %1 me pershkrim").arg(l)},
                                   {"unitPrice", 120.0 + l}, {"qty", 1 + l % 3}, {"vatRate", 20.0}, {"round", 1}});
    // Batches of up to 1,000, each settled before the next; min() keeps the last one from passing
    // count. The first failure ends the work with false and leaves the earlier batches in place.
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
    // Built like the ids in writeInvoices(), with six digits and leading zeros: for 100,000
    // invoices the last is inv-099999.
    const QString last = QStringLiteral("companies/demo-bregdeti/businessUnits/restaurant/invoices/inv-%1")
                             .arg(count - 1, 6, 10, QLatin1Char('0'));
    int round = 0;
    // Read after the invoices are written and before the till connects, so the later figures can
    // be set against it.
    const double before = cloud.memoryMb();
    const double cpuBefore = cloud.cpuSeconds();
    for (auto _ : state) {
        // A new name for each round means an empty cache file, so the till has to fetch the whole
        // set.
        auto till = openTill(cloud, op, QStringLiteral("fresh-%1").arg(round++));
        if (!spinUntil(
                [&] {
                    auto f = till->doc(last).get(store::Source::Cache);
                    // A read that fails or takes longer than ten seconds counts as "not there
                    // yet", and the outer wait asks again.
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
        // Collects the reply over several reads. It is kept only to check the status, so frames
        // that arrive together with the head are dropped.
        QByteArray head;
        return spinUntil([&] {
            head += tcp_.readAll();
            return head.contains("\r\n\r\n");
        }, std::chrono::seconds(5)) && head.startsWith("HTTP/1.1 101");
    }
    static QByteArray frame(int opcode, const QByteArray& payload) { return clientFrame(opcode, payload); }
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
        // Qt then takes no more than a byte from the system, so the pongs fill the socket buffers
        // and from there on back up at the server.
        flood.tcp().setReadBufferSize(1);
        const double before = cloud.memoryMb();
        QByteArray burst;
        // Each ping is 131 bytes: 2 of head, 4 of mask and a payload of 125, the most a control
        // frame may carry. The burst is 131,000 bytes.
        for (int i = 0; i < 1000; ++i) burst += RawSocket::frame(9, QByteArray(125, 'p'));
        double sentMb = 0;
        const auto end = Clock::now() + std::chrono::seconds(10);
        // Stopped at half a gigabyte: enough to tell a server that holds it all from one that cuts.
        while (Clock::now() < end && sentMb < 512 && flood.tcp().state() == QAbstractSocket::ConnectedState) {
            // At most about five bursts wait in this process. A server that stops reading
            // therefore slows the sending instead of filling the client's memory.
            if (flood.tcp().bytesToWrite() < 4 * burst.size()) {
                flood.tcp().write(burst);
                sentMb += static_cast<double>(burst.size()) / (1024.0 * 1024.0);
            }
            // The socket does its writing here, and this is also where a close by the server is
            // noticed.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        state.counters["server_mb_before"] = before;
        state.counters["server_peak_mb"] = cloud.peakMemoryMb();
        state.counters["pings_sent_mb"] = sentMb;
        // 1 when the connection was gone by the end, 0 when it outlasted the time or size limit.
        state.counters["cut"] = flood.tcp().state() != QAbstractSocket::ConnectedState ? 1 : 0;
    }
}
BENCHMARK(BM_PingFloodServerMemory)->Unit(benchmark::kSecond)->Iterations(1);

// A signed-in till's re-sync of 5,000 invoices (under what one socket could hold unsent
// before sets were paged) while four sockets that never sign in listen again and again.
void BM_ResyncBesideUnauthenticatedListeners(benchmark::State& state) {
    // 0 gives the same re-sync without the extra sockets, as the figure to compare with.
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
    // Runs on this thread whenever the waits below spin the loop. The timer is declared after the
    // sockets and so goes before them.
    QObject::connect(&again, &QTimer::timeout, [&] {
        for (auto& s : anonymous) {
            // The replies are read and thrown away, so the server's sending is not held up by a
            // full socket.
            s->tcp().readAll();
            s->tcp().write(listen);
        }
    });
    // Twenty listens a second from each socket, so 80 in all with four.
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
    // Counted from the server's start, so it includes the operator's sign-in; the runs with 0 and
    // 4 sockets share that part.
    state.counters["server_cpu_s"] = cloud.cpuSeconds();
}
BENCHMARK(BM_ResyncBesideUnauthenticatedListeners)->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    // Sockets, timers and cloudProgram() need the application object, so it comes before any
    // benchmark runs.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
