// Hostile and broken clients against the real exporter: it keeps answering a
// well-behaved client within its time-out, reads no file but the daemon's
// four, and its memory stays bounded.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "httpclient.h"
#include "testlib.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// sha-512 crypt of "secret", as mkpasswd makes it.
const char khash[] =
    "$6$abcdefghabcdefgh$PUHodUvU7iciu5oUq2D..A1LOL/blyHRNt.Lkkb5pQxVigg1UQ89ZNN8MvfO/qa/"
    "C8FDbbDCHbqFRevs49vz4/";
const char kgood[] = "Authorization: Basic cHJvbTpzZWNyZXQ=\r\n";  // prom:secret
constexpr auto ktimeout = 2s;

class Hostile : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    temp = new TempDir("byteloom-exporter-test");
    dir = temp->dir();
    write("rate", "1.50 0.25 0.00 0.00 ");
    write("today", "wan 1500 250 lan 0 0 ");
    write("day", "[2026-03-07] wan 1000 200 lan 0 0 ");
    write("history", "[2026-03-06] wan 50000 6000 lan 7 8 \n");
    write("auth", std::string("prom:") + khash + "\n");
    exporter = new ExporterProcess(
        EXPORTER_BINARY, {"--listen", "127.0.0.1:0", "--timeout", "2", "--auth-file", dir + "/auth",
                          "--rate-file", dir + "/rate", "--today-file", dir + "/today",
                          "--day-file", dir + "/day", "--history-file", dir + "/history"});
  }
  static void TearDownTestSuite() {
    delete exporter;
    delete temp;
  }
  static void write(const std::string& name, const std::string& text) {
    writetext(dir + "/" + name, text);
  }
  // A well-behaved scrape, answered in full within the exporter's time-out.
  static bool wellbehaved() {
    auto start = std::chrono::steady_clock::now();
    HttpAnswer answer = httpget(exporter->port(), "/metrics", kgood, ktimeout + 1s);
    return answer.status == 200 && answer.body.find("byteloom_bytes_total") != std::string::npos &&
           std::chrono::steady_clock::now() - start < ktimeout;
  }

  static inline TempDir* temp = nullptr;
  static inline std::string dir;
  static inline ExporterProcess* exporter = nullptr;
};

TEST_F(Hostile, CredentialsMethodsAndPaths) {
  ASSERT_NE(0u, exporter->port()) << exporter->stderror();
  unsigned port = exporter->port();
  EXPECT_EQ(401, httpget(port, "/metrics").status);
  HttpAnswer wrong =
      httpget(port, "/metrics", "Authorization: Basic cHJvbTpTZWNyZXQ=\r\n");  // prom:Secret
  EXPECT_EQ(401, wrong.status);
  EXPECT_NE(std::string::npos, wrong.headers.find("WWW-Authenticate: Basic realm=\"byteloom\""));
  EXPECT_EQ(401, httpget(port, "/metrics", "Authorization: Basic bm9ib2R5OnNlY3JldA==\r\n").status);
  EXPECT_EQ(401, httpget(port, "/metrics", "Authorization: Basic !!!\r\n").status);
  HttpAnswer good = httpget(port, "/metrics", kgood);
  EXPECT_EQ(200, good.status);
  EXPECT_EQ(51500, samplevalue(good.body, "byteloom_bytes_total{label=\"wan\",direction=\"in\"}"));
  HttpAnswer head =
      httpexchange(port, std::string("HEAD /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n") +
                             kgood + "\r\n");
  EXPECT_EQ(200, head.status);
  EXPECT_EQ("", head.body);
  EXPECT_NE(std::string::npos,
            head.headers.find("Content-Length: " + std::to_string(good.body.size())));
  EXPECT_EQ(
      405,
      httpexchange(port, std::string("PUT /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n") +
                             kgood + "\r\n")
          .status);
  EXPECT_EQ(400, httpget(port, "/api/days?days=0", kgood).status);
  EXPECT_EQ(400, httpget(port, "/chart.svg?days=1%00", kgood).status);
  for (const char* path :
       {"/../../etc/passwd", "/%2e%2e/%2e%2e/etc/passwd", "/metrics/../../../etc/passwd",
        "/api/../../etc/passwd", "/chart.svg/..%2f..%2fetc/passwd", "/etc/passwd"}) {
    HttpAnswer answer = httpget(port, path, kgood);
    EXPECT_EQ(404, answer.status) << path;
    EXPECT_EQ(std::string::npos, answer.body.find("root:")) << path;
  }
}

TEST_F(Hostile, MalformedAndOversizedRequests) {
  unsigned port = exporter->port();
  const std::string huge(200'000, 'a');
  for (const std::string& request :
       {std::string("GARBAGE\r\n\r\n"), std::string("GET\r\n\r\n"),
        std::string("\x16\x03\x01\x02\x00\x01\x00", 7),
        std::string("GET /metrics HTTP/9.9\r\n\r\n"),
        std::string("GET /metrics HTTP/1.1\r\nno colon\r\n\r\n"),
        "GET /" + huge + " HTTP/1.1\r\nHost: x\r\n\r\n",
        "GET /metrics HTTP/1.1\r\nHost: x\r\nX-Big: " + huge + "\r\n\r\n",
        "POST /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 100000000\r\n\r\n" + huge}) {
    HttpAnswer answer = httpexchange(port, request, 4s);
    EXPECT_NE(200, answer.status) << request.substr(0, 40);
    EXPECT_TRUE(wellbehaved()) << request.substr(0, 40);
  }
  HttpAnswer toolarge =
      httpexchange(port, "GET /metrics HTTP/1.1\r\nHost: x\r\nX-Big: " + huge + "\r\n\r\n");
  EXPECT_TRUE(toolarge.status == 0 || toolarge.status == 431 || toolarge.status == 413)
      << toolarge.status;
}

// Hundreds of idle connections and slow senders that trickle a header a byte
// at a time: a good client is still served, and the idle ones are dropped.
TEST_F(Hostile, IdleConnectionsAndSlowSenders) {
  unsigned port = exporter->port();
  long before = exporter->residentkb();
  std::vector<int> idle;
  for (int i = 0; i < 400; ++i)
    if (int fd = connectloopback(port); fd >= 0) idle.push_back(fd);
  EXPECT_EQ(400u, idle.size());
  std::atomic<bool> stop = false;
  std::vector<std::thread> slow;
  for (int i = 0; i < 20; ++i)
    slow.emplace_back([&] {
      int fd = connectloopback(port);
      std::string request = "GET /metrics HTTP/1.1\r\nHost: x\r\nX-Slow: " + std::string(1000, 's');
      for (size_t at = 0; at < request.size() && !stop; ++at) {
        if (send(fd, &request[at], 1, MSG_NOSIGNAL) != 1) break;
        std::this_thread::sleep_for(300ms);
      }
      close(fd);
    });
  int served = 0;
  for (auto until = std::chrono::steady_clock::now() + 5s;
       std::chrono::steady_clock::now() < until;) {
    EXPECT_TRUE(wellbehaved());
    ++served;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_GE(served, 10);
  // The time-out has passed for the silent ones: the exporter closed them.
  char byte;
  ssize_t got = recv(idle.front(), &byte, 1, MSG_DONTWAIT);
  EXPECT_EQ(0, got) << "an idle connection is still open after the time-out";
  EXPECT_LT(exporter->residentkb() - before, 40 * 1024)
      << "resident memory grew from " << before << " kB";
  stop = true;
  for (std::thread& thread : slow) thread.join();
  for (int fd : idle) close(fd);
  EXPECT_TRUE(wellbehaved());
}

TEST(Tls, ServesOverTlsOnly) {
  TempDir temp("byteloom-exporter-tls");
  std::string dir = temp.dir();
  std::string make =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost -keyout " + dir +
      "/key.pem -out " + dir + "/cert.pem 2>/dev/null";
  ASSERT_EQ(0, system(make.c_str()));
  std::ofstream(dir + "/today") << "wan 5 6 ";
  ExporterProcess exporter(
      EXPORTER_BINARY,
      {"--listen", "127.0.0.1:0", "--tls-cert", dir + "/cert.pem", "--tls-key", dir + "/key.pem",
       "--rate-file", dir + "/rate", "--today-file", dir + "/today", "--day-file", dir + "/day",
       "--history-file", dir + "/history"});
  ASSERT_NE(0u, exporter.port()) << exporter.stderror();
  std::string command = "curl -s --max-time 5 --cacert " + dir +
                        "/cert.pem https://localhost:" + std::to_string(exporter.port()) +
                        "/metrics --resolve localhost:" + std::to_string(exporter.port()) +
                        ":127.0.0.1";
  FILE* curl = popen(command.c_str(), "r");
  std::string body;
  char chunk[4096];
  for (size_t n; (n = fread(chunk, 1, sizeof chunk, curl)) > 0;) body.append(chunk, n);
  pclose(curl);
  EXPECT_EQ(5, samplevalue(body, "byteloom_bytes_total{label=\"wan\",direction=\"in\"}")) << body;
  EXPECT_NE(200, httpget(exporter.port(), "/metrics", "", 3s).status);  // plain HTTP gets nothing
}

// What the start-up script says, and a complaint that quotes its output,
// reach the terminal escaped, as the report prints them.
TEST(Startup, ProblemsReachTheTerminalEscaped) {
  TempDir temp("byteloom-exporter-startup");
  std::string script = temp.path("getbyteloomheaders.sh");
  writetext(script,
            "#!/bin/sh\necho 'bad configuration \033[2J' >&2\n"
            "printf 'eth0:\\033[31m\\n/r\\n/t\\n/d\\n/h\\nwan\\n'\n");
  fs::permissions(script, fs::perms::owner_all);
  ExporterProcess exporter(EXPORTER_BINARY,
                           {"--listen", "127.0.0.1:0", "--startup-script", script});
  EXPECT_EQ(0u, exporter.port());
  ASSERT_TRUE(waitfor([&] { return exporter.stderror().find("eth0") != std::string::npos; }));
  std::string errors = exporter.stderror();
  EXPECT_EQ(std::string::npos, errors.find('\033')) << errors;
  EXPECT_NE(std::string::npos, errors.find("bad configuration \\x1b[2J")) << errors;
  EXPECT_NE(std::string::npos, errors.find("byteloom-exporter: " + script + ": ")) << errors;
  EXPECT_NE(std::string::npos, errors.find("eth0:\\x1b[31m")) << errors;
}

}  // namespace
