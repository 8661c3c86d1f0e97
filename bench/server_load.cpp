// A small load generator for mingtu-server on loopback: bounded request count, several connections.
//   mingtu-server-load --port N --ca PATH --token T --child C --mode plan|overview|books|learn --requests 20000 --connections 8
//   mingtu-server-load --port N --ca PATH --targets FILE --mode overview ...   (FILE: "token childId userId" lines,
//                                                                              made by bench/seed-server.mjs; requests go round the children)
//   --ports N,M,...   spreads the connections over several servers in turn (instead of --port)
//   --mode file --path /floor.json   plain GETs of one path without a token (a static file server as the floor)
// Prints requests per second and latency percentiles.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// The reads the generator can drive: one line per endpoint.
struct Read {
    const char *mode;
    const char *path;
    bool childScoped;  // sends ?childId=
};
const Read kReads[] = {
    {"plan", "/api/v1/daily-plans/current", true},
    {"overview", "/api/v1/stats/overview", true},
    {"books", "/api/v1/books", false},
    {"file", "", false},  // the path given with --path
};

// Kept as text because the values are pasted unchanged into the header, the query and the JSON
// body. There `user` and `child` stand unquoted, so both have to be numbers in learn mode; the
// reads never use `user`.
struct Target {
    std::string token, child, user;
};

}  // namespace

int main(int argc, char **argv) {
    int connections = 8, requests = 20000;
    std::vector<int> ports;
    std::string ca, token, child, mode = "plan", plan, user, targetsFile, filePath;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i], v = argv[i + 1];
        if (k == "--port") ports = {std::atoi(v.c_str())};
        else if (k == "--ports") {
            ports.clear();
            std::istringstream list(v);
            for (std::string p; std::getline(list, p, ',');) ports.push_back(std::atoi(p.c_str()));
        } else if (k == "--path") filePath = v;
        else if (k == "--ca") ca = v;
        else if (k == "--token") token = v;
        else if (k == "--child") child = v;
        else if (k == "--user") user = v;
        else if (k == "--mode") mode = v;
        else if (k == "--requests") requests = std::atoi(v.c_str());
        else if (k == "--connections") connections = std::atoi(v.c_str());
        else if (k == "--plan") plan = v;
        else if (k == "--targets") targetsFile = v;
    }
    std::vector<Target> targets;
    if (!targetsFile.empty()) {
        std::ifstream in(targetsFile);
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            Target t;
            if (fields >> t.token >> t.child >> t.user) targets.push_back(t);
        }
    } else if (!token.empty() && !child.empty()) {
        targets.push_back({token, child, user});
    } else if (mode == "file") {
        targets.push_back({});
    }
    const Read *read = nullptr;
    for (const Read &r : kReads)
        if (mode == r.mode) read = &r;
    const bool portsOk = !ports.empty() && std::all_of(ports.begin(), ports.end(), [](int p) { return p > 0; });
    if (!portsOk || targets.empty() || (mode == "file" && filePath.empty()) || requests <= 0 || requests > 1000000 || (!read && mode != "learn")) {
        std::fprintf(stderr, "usage: see the comment at the top of server_load.cpp\n");
        return 2;
    }
    std::atomic<int> next{0}, failures{0};
    std::mutex mu;
    std::vector<double> latencies;
    latencies.reserve(static_cast<size_t>(requests));
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < connections; ++t)
        threads.emplace_back([&, t] {
            httplib::SSLClient cli("127.0.0.1", ports[static_cast<size_t>(t) % ports.size()]);
            cli.set_ca_cert_path(ca.c_str());
            cli.enable_server_certificate_verification(true);
            cli.set_keep_alive(true);
            cli.set_tcp_nodelay(true);
            std::vector<double> mine;
            std::mt19937 rng(static_cast<unsigned>(t));
            for (int i = next++; i < requests; i = next++) {
                const Target &target = targets[static_cast<size_t>(i) % targets.size()];
                const std::string &child = target.child, &user = target.user;
                const httplib::Headers headers{{"Authorization", "Bearer " + target.token}, {"Accept", "application/json"}};
                const auto t0 = std::chrono::steady_clock::now();
                auto send = [&]() -> httplib::Result {
                    if (read && !*read->path) return cli.Get(filePath);
                    if (read) return cli.Get(std::string(read->path) + (read->childScoped ? "?childId=" + child : ""), headers);
                    // Review answers: a new eventId each, so every request is a real write.
                    const std::string body = "{\"eventId\":\"load-" + std::to_string(t) + "-" + std::to_string(i) + "-" + std::to_string(rng()) +
                                             "\",\"occurredAt\":\"2026-01-05T08:00:00.000Z\",\"durationSeconds\":5,\"isReview\":true,\"userId\":" + user +
                                             ",\"childId\":" + child + ",\"charId\":" + std::to_string(1 + i % 300) + ",\"isCorrect\":true,\"quality\":4}";
                    return cli.Post("/api/v1/characters/learn", headers, body, "application/json");
                };
                const httplib::Result r = send();
                const auto t1 = std::chrono::steady_clock::now();
                if (!r || r->status != 200) ++failures;
                mine.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            }
            std::lock_guard lock(mu);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        });
    for (auto &th : threads) th.join();
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::sort(latencies.begin(), latencies.end());
    auto pct = [&](double p) { return latencies.empty() ? 0.0 : latencies[std::min(latencies.size() - 1, static_cast<size_t>(p * static_cast<double>(latencies.size())))]; };
    std::printf("%s: %d requests, %d connections, %.0f req/s, p50 %.2f ms, p99 %.2f ms, failures %d\n", mode.c_str(), requests, connections,
                requests / secs, pct(0.50), pct(0.99), failures.load());
    return failures.load() == 0 ? 0 : 1;
}
