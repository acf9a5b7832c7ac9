// The local cloud under load, over real sockets against the real tolv_cloud program:
// many keep-alive connections calling a cheap function, and connections looping the
// pairing password (a slow hash) while others make cheap calls.
// Run: <build>/bench/cloud_load_bench. TOLV_LOAD_SECONDS sets each run's length (default
// 30); TOLV_BUILD_DIR the folder of tolv_cloud (default the parent of bench/).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/bench_cloud.h"

namespace {

using Clock = std::chrono::steady_clock;

// An unset, non-numeric, zero or negative value reads as 0 or less here, so each of these falls
// back to 30 seconds.
int loadSeconds() {
    const int s = qEnvironmentVariableIntValue("TOLV_LOAD_SECONDS");
    return s > 0 ? s : 30;
}

// tolv_cloud serving a freshly seeded demo database (real password cost) on a free port.
class Cloud {
public:
    // Seeding has to end before the server opens the same database. When a step fails, port_ stays
    // 0, and the benchmarks test for that before they send anything.
    Cloud() {
        const QString db = dir_.filePath(QStringLiteral("cloud.db"));
        const QString portFile = dir_.filePath(QStringLiteral("cloud.port"));
        QProcess seed;
        seed.start(bench::cloudProgram(), {"seed-demo", "--db", db, "--pin-suffix", "#BENCH-PIN"});
        // waitForFinished() is also false when the program could not be started, so the exit code
        // is read only from a process that ended.
        if (!seed.waitForFinished(120'000) || seed.exitCode() != 0) return;
        port_ = bench::startCloud(server_, {"--db", db, "--pin-suffix", "#BENCH-PIN"}, portFile,
                                  dir_.filePath(QStringLiteral("cloud.log")));
    }
    // The process is ended here in the body, before the members go, so the server no longer uses
    // the folder when dir_ removes it.
    ~Cloud() {
        bench::stopCloud(server_);
    }
    quint16 port() const { return port_; }

private:
    // Declared before server_ and so destroyed after it: the database, port file and log outlive
    // the process object.
    QTemporaryDir dir_;
    QProcess server_;
    quint16 port_ = 0;
};

// data is pasted in as JSON text, so the caller passes valid JSON. "null" gives the body
// {"data":null}, which is 13 bytes, sent as Content-Length: 13. HTTP/1.1 keeps the connection open
// without a header asking for it.
std::string callRequest(const std::string& name, const std::string& data) {
    const std::string body = "{\"data\":" + data + "}";
    return "POST /" + name + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

struct Figures {
    std::vector<std::uint32_t> latenciesUs;  // of the calls answered 200
    long long refused = 0;  // 429: the pairing lock-out turned the attempt away
    long long errors = 0;   // other replies than 200, and connections lost
};

// Keeps `connections` keep-alive connections busy with `request` until `end`, from one
// thread polling all of them; each sends its next request when the last reply is in.
Figures drive(quint16 port, int connections, const std::string& request, Clock::time_point end) {
    Figures out;
    // fd is -1 once the connection failed or was lost; it is not opened again. in holds the part
    // of a reply received so far.
    struct Conn {
        int fd = -1;
        std::string in;
        Clock::time_point sentAt;
    };
    std::vector<Conn> conns(connections);
    std::vector<pollfd> fds(connections);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < connections; ++i) {
        conns[i].fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // Without this the kernel may hold small writes back to join them, and that wait would
        // show up in the latencies.
        const int one = 1;
        ::setsockopt(conns[i].fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(conns[i].fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ++out.errors;
            ::close(conns[i].fd);
            conns[i].fd = -1;
        }
        fds[i] = {conns[i].fd, POLLIN, 0};
    }
    // The clock starts before the write, so the latency covers it. MSG_NOSIGNAL turns a write to a
    // closed peer into an error return; otherwise SIGPIPE would end the whole benchmark. A short
    // write counts as a lost connection.
    const auto send = [&](Conn& c) {
        c.sentAt = Clock::now();
        if (::send(c.fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
            ++out.errors;
            ::close(c.fd);
            c.fd = -1;
        }
    };
    for (auto& c : conns)
        if (c.fd >= 0) send(c);
    char buffer[16 * 1024];
    while (Clock::now() < end) {
        // Descriptors closed since the last pass are copied over as -1, and poll() skips negative
        // entries.
        for (int i = 0; i < connections; ++i) fds[i].fd = conns[i].fd;
        // The 100 ms limit lets the loop notice `end` even when no reply comes.
        if (::poll(fds.data(), fds.size(), 100) <= 0) continue;
        for (int i = 0; i < connections; ++i) {
            Conn& c = conns[i];
            if (c.fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            // One read for each ready socket is enough: poll() reports the socket again while
            // bytes are left.
            const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                ++out.errors;
                ::close(c.fd);
                c.fd = -1;
                continue;
            }
            c.in.append(buffer, static_cast<size_t>(n));
            const size_t headEnd = c.in.find("\r\n\r\n");
            if (headEnd == std::string::npos) continue;
            // A missing header gives npos, which is not below headEnd, so the length counts as 0.
            // The 16 is the length of "Content-Length: ".
            const size_t lengthAt = c.in.find("Content-Length: ");
            const size_t length = lengthAt < headEnd ? std::stoul(c.in.substr(lengthAt + 16)) : 0;
            // The 4 is the blank line's "\r\n\r\n": with the head ending at 100 and a body of 50,
            // the reply is complete at 154 bytes.
            if (c.in.size() < headEnd + 4 + length) continue;
            if (c.in.compare(0, 12, "HTTP/1.1 200") == 0)
                out.latenciesUs.push_back(static_cast<std::uint32_t>(
                    std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - c.sentAt).count()));
            else if (c.in.compare(0, 12, "HTTP/1.1 429") == 0)
                ++out.refused;
            else
                ++out.errors;
            // The finished reply has to go before the next request, or its status line would be
            // matched again.
            c.in.erase(0, headEnd + 4 + length);
            send(c);
        }
    }
    // Requests still unanswered at the end are dropped without being counted.
    for (auto& c : conns)
        if (c.fd >= 0) ::close(c.fd);
    return out;
}

// `connections` spread over a few client threads, so the client is not what limits.
Figures load(quint16 port, int connections, const std::string& request, Clock::time_point end) {
    // 200 connections give 4 threads of 50; 10 give threads of 3, 3, 2 and 2, as the remainder
    // goes to the first ones.
    const int threads = std::min(connections, 4);
    // Sized once up front: each worker writes its own element, so no lock is needed, and the
    // elements are read after the joins.
    std::vector<Figures> parts(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            parts[t] = drive(port, connections / threads + (t < connections % threads ? 1 : 0), request, end);
        });
    for (auto& w : workers) w.join();
    Figures all;
    for (auto& p : parts) {
        all.latenciesUs.insert(all.latenciesUs.end(), p.latenciesUs.begin(), p.latenciesUs.end());
        all.errors += p.errors;
        all.refused += p.refused;
    }
    return all;
}

// Takes its own copy of the figures, since finding a percentile reorders the latencies.
void report(benchmark::State& state, const std::string& prefix, Figures figures, double seconds) {
    auto& l = figures.latenciesUs;
    // With 200 samples p = 0.99 picks index 198 of the ascending order. The min() keeps p = 1
    // inside the array, and no samples give 0.
    const auto percentileMs = [&l](double p) {
        if (l.empty()) return 0.0;
        const size_t at = std::min(l.size() - 1, static_cast<size_t>(p * static_cast<double>(l.size())));
        std::nth_element(l.begin(), l.begin() + static_cast<std::ptrdiff_t>(at), l.end());
        return l[at] / 1000.0;
    };
    // Counts the calls answered 200; refusals and errors do not raise the rate.
    state.counters[prefix + "calls_per_s"] = static_cast<double>(l.size()) / seconds;
    state.counters[prefix + "p50_ms"] = percentileMs(0.50);
    state.counters[prefix + "p99_ms"] = percentileMs(0.99);
    state.counters[prefix + "errors"] = static_cast<double>(figures.errors);
    if (figures.refused > 0) state.counters[prefix + "refused"] = static_cast<double>(figures.refused);
}

const std::string kCheapCall = callRequest("listCompaniesForSetup", "null");
const std::string kPairingCall =
    callRequest("verifyPosPairing", R"({"companyId":"demo-bregdeti","businessUnitId":"restaurant","password":"DETI-4821"})");

void BM_CheapCalls(benchmark::State& state) {
    Cloud cloud;
    if (cloud.port() == 0) {
        state.SkipWithError("tolv_cloud did not start (build the target tolv_cloud)");
        return;
    }
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto end = start + std::chrono::seconds(loadSeconds());
        Figures figures = load(cloud.port(), static_cast<int>(state.range(0)), kCheapCall, end);
        // Measured rather than assumed: the threads may run past `end` by one poll wait, and the
        // rate is divided by the real time.
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        report(state, "", std::move(figures), seconds);
    }
}
// One iteration is a whole load run, and its length comes from SetIterationTime() because of
// UseManualTime().
BENCHMARK(BM_CheapCalls)->Arg(200)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Connections looping the right pairing password, and 10 more making cheap calls meanwhile.
void BM_PairingLoopBesideCheapCalls(benchmark::State& state) {
    Cloud cloud;
    if (cloud.port() == 0) {
        state.SkipWithError("tolv_cloud did not start (build the target tolv_cloud)");
        return;
    }
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto end = start + std::chrono::seconds(loadSeconds());
        Figures cheap;
        // Both loads share the same `end`, so they run side by side. This thread is busy inside
        // its own load(), hence the extra one.
        std::thread others([&] { cheap = load(cloud.port(), 10, kCheapCall, end); });
        Figures pairing = load(cloud.port(), static_cast<int>(state.range(0)), kPairingCall, end);
        // cheap is written by the other thread and may be read only after this join.
        others.join();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        report(state, "pairing_", std::move(pairing), seconds);
        report(state, "cheap_", std::move(cheap), seconds);
    }
}
BENCHMARK(BM_PairingLoopBesideCheapCalls)->Arg(20)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    // cloudProgram() asks Qt for the program's folder, which needs the application object.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
