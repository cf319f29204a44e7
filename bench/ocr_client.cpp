// What the OCR client itself costs for a large capture: the two requests of one recognition
// (token, then the picture as a form body) sent by the program's own client, against curl
// sending the same two requests, both to the tests' loopback HTTPS fake.
//
//   bench_ocr_client [--runs N] [--curl PATH]
//
// The program side is the wall time of recognise_image() with a NetworkWebClient trusting
// the fake's CA; the picture is a PNG of about 4 MB (noise, so it does not compress). The
// curl side is one curl process sending the token GET and then POSTing the same form body
// (made once beforehand, --data-binary @file) with the same content type, also trusting only
// the fake's CA. Both sides share the fake's own cost (it is Python). The first round checks
// that both reach the fake with the same requests and read the expected answer.
//
// Prints:
//   BENCH ocr_client png_bytes=… body_bytes=… runs=N program_ms=… curl_ms=…
//         program_cpu_ms=… curl_cpu_ms=… form_body_ms=…
// (medians; program_cpu_ms is this process's CPU over recognise_image(), all threads;
// curl_cpu_ms that of the curl process; form_body_ms is ocr_form_body() on its own.)

#include "bench_common.h"

#include "core/credentials.h"
#include "core/deploy_settings.h"
#include "core/web_client.h"
#include "services/ocr_client.h"
#include "support/fake_https.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr auto kToken = "bench-token";
constexpr auto kWords = "bench words";
constexpr auto kTokenPath = "/oauth/2.0/token";
constexpr auto kRecognitionPath = "/rest/2.0/ocr/v1/general_basic";

// A 1600x1200 picture of noise, 5 bits a channel, as PNG: about 4 MB, the size of a large
// capture that compresses badly. Deterministic.
QByteArray noise_png() {
    QImage image(1600, 1200, QImage::Format_RGB888);
    std::uint32_t seed = 7;
    for (int y = 0; y < image.height(); ++y) {
        uchar* row = image.scanLine(y);
        for (int i = 0; i < 3 * image.width(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            row[i] = static_cast<uchar>(100 + (seed >> 24) % 32);
        }
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::int64_t children_cpu_us() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto us = [](const timeval& tv) {
        return static_cast<std::int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec;
    };
    return us(usage.ru_utime) + us(usage.ru_stime);
}

// Runs a program with its standard output going to `out_path` and waits for it; its exit
// code, or -1 when it could not start or did not exit normally.
int run(const std::vector<std::string>& args, const char* out_path) {
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

const char* arg_value(int argc, char** argv, const char* name) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) {
            return argv[i + 1];
        }
    }
    return nullptr;
}

// Thrown rather than exiting on the spot, so the fake server's owner still stops it.
struct Failure {
    QString why;
};

[[noreturn]] void fail(const QString& why) {
    throw Failure{why};
}

int measure(int argc, char** argv) {
    const char* runs_arg = arg_value(argc, argv, "--runs");
    const int runs = runs_arg ? std::max(1, std::atoi(runs_arg)) : 11;
    const char* curl_arg = arg_value(argc, argv, "--curl");
    const std::string curl = curl_arg ? curl_arg : "curl";

    const QByteArray png = noise_png();

    kestrune::test::FakeHttpsServer server;
    if (!server.running()) {
        fail(QStringLiteral("the loopback HTTPS fake did not start"));
    }
    const QByteArray token_reply =
        QJsonDocument(QJsonObject{{QStringLiteral("access_token"), QLatin1String(kToken)},
                                  {QStringLiteral("expires_in"), 2592000}})
            .toJson(QJsonDocument::Compact);
    const QByteArray words_reply =
        QByteArray(R"({"words_result_num":1,"words_result":[{"words":")") + kWords + R"("}]})";
    server.set_script(QJsonObject{
        {QLatin1String(kTokenPath), QJsonArray{kestrune::test::reply(200, token_reply)}},
        {QLatin1String(kRecognitionPath), QJsonArray{kestrune::test::reply(200, words_reply)}}});
    // The fake logs every request, bodies included; emptied after each round so it does not
    // grow by megabytes a request.
    const QString request_log = QFileInfo(server.ca_file()).dir().filePath("requests.jsonl");
    const auto clear_log = [&request_log] { QFile(request_log).resize(0); };

    kestrune::DeploySettings settings;
    settings.api_host = QStringLiteral("127.0.0.1:%1").arg(server.port());
    settings.ca_file = server.ca_file();
    const kestrune::CredentialPair keys{QStringLiteral("bench-key"),
                                        QStringLiteral("bench-secret")};
    kestrune::NetworkWebClient web(settings.ca_file);
    const QString expected_text = QLatin1String(kWords) + QLatin1Char('\n');

    // curl's two requests, built by the client's own functions so they match to the byte.
    QTemporaryDir scratch;
    const kestrune::HttpRequest token_request = kestrune::ocr_token_request(settings, keys);
    const kestrune::HttpRequest recognition_request =
        kestrune::ocr_recognition_request(settings, QLatin1String(kToken), png);
    const QString body_file = scratch.filePath(QStringLiteral("body"));
    {
        QFile f(body_file);
        if (!f.open(QIODevice::WriteOnly) ||
            f.write(recognition_request.body) != recognition_request.body.size()) {
            fail(QStringLiteral("cannot write %1").arg(body_file));
        }
    }
    const std::string ca = server.ca_file().toStdString();
    const auto common = [&](std::vector<std::string>& a, const std::string& out) {
        // -f: an HTTP error fails the run. The program speaks HTTP/1.1 and sends no
        // "Expect: 100-continue", which curl would for a large body and wait for an answer.
        a.insert(a.end(), {"-sS", "-f", "--http1.1", "--cacert", ca, "-o", out});
    };
    const auto curl_args = [&](const std::string& token_out, const std::string& words_out) {
        std::vector<std::string> a{curl};
        common(a, token_out);
        a.push_back(token_request.url.toString(QUrl::FullyEncoded).toStdString());
        a.push_back("--next");
        common(a, words_out);
        for (const auto& [name, value] : recognition_request.headers) {
            a.push_back("-H");
            a.push_back((name + ": " + value).toStdString());
        }
        a.insert(a.end(), {"-H", "Expect:", "--data-binary", "@" + body_file.toStdString()});
        a.push_back(recognition_request.url.toString(QUrl::FullyEncoded).toStdString());
        return a;
    };

    // First round, unrecorded: loads the TLS backend and checks both sides do the same.
    clear_log();
    const QString first = kestrune::recognise_image(web, settings, keys, png).text;
    if (first != expected_text) {
        fail(QStringLiteral("the program read \"%1\", expected \"%2\"").arg(first, expected_text));
    }
    const QJsonArray program_requests = server.requests();
    clear_log();
    const std::string token_out = scratch.filePath(QStringLiteral("token")).toStdString();
    const std::string words_out = scratch.filePath(QStringLiteral("words")).toStdString();
    if (const int rc = run(curl_args(token_out, words_out), "/dev/null"); rc != 0) {
        fail(QStringLiteral("%1 failed (exit code %2)").arg(QString::fromStdString(curl)).arg(rc));
    }
    QFile words_file(QString::fromStdString(words_out));
    words_file.open(QIODevice::ReadOnly);
    if (words_file.readAll() != words_reply) {
        fail(QStringLiteral("curl did not get the recognition reply"));
    }
    const QJsonArray curl_requests = server.requests();
    clear_log();
    const auto same = [](const QJsonArray& a, const QJsonArray& b) {
        if (a.size() != 2 || b.size() != 2) {
            return false;
        }
        for (int i = 0; i < 2; ++i) {
            const QJsonObject x = a[i].toObject();
            const QJsonObject y = b[i].toObject();
            for (const char* key : {"method", "path", "query", "body_hex"}) {
                if (x.value(QLatin1String(key)) != y.value(QLatin1String(key))) {
                    return false;
                }
            }
            const auto type = [](const QJsonObject& r) {
                return r.value(QStringLiteral("headers"))
                    .toObject()
                    .value(QStringLiteral("content-type"));
            };
            if (type(x) != type(y)) {
                return false;
            }
        }
        return true;
    };
    if (!same(program_requests, curl_requests)) {
        fail(QStringLiteral("curl's requests differ from the program's"));
    }

    const std::vector<std::string> timed_curl = curl_args("/dev/null", "/dev/null");
    std::vector<double> program_ms, curl_ms, program_cpu, curl_cpu, form_body_ms;
    for (int i = 0; i < runs; ++i) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool program_turn = (turn == 0) == (i % 2 == 0);
            QElapsedTimer timer;
            if (program_turn) {
                const std::int64_t c0 = kestrune::bench::cpu_us();
                timer.start();
                const QString text = kestrune::recognise_image(web, settings, keys, png).text;
                program_ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
                program_cpu.push_back(static_cast<double>(kestrune::bench::cpu_us() - c0) / 1000.0);
                if (text != expected_text) {
                    fail(QStringLiteral("the program read \"%1\"").arg(text));
                }
            } else {
                const std::int64_t c0 = children_cpu_us();
                timer.start();
                const int rc = run(timed_curl, "/dev/null");
                curl_ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
                curl_cpu.push_back(static_cast<double>(children_cpu_us() - c0) / 1000.0);
                if (rc != 0) {
                    fail(QStringLiteral("curl failed (exit code %1)").arg(rc));
                }
            }
            clear_log();
        }
        QElapsedTimer timer;
        timer.start();
        const QByteArray body = kestrune::ocr_form_body(png);
        form_body_ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        if (body != recognition_request.body) {
            fail(QStringLiteral("ocr_form_body() is not deterministic"));
        }
    }

    std::printf(
        "BENCH ocr_client png_bytes=%lld body_bytes=%lld runs=%d program_ms=%.1f curl_ms=%.1f "
        "program_cpu_ms=%.1f curl_cpu_ms=%.1f form_body_ms=%.1f\n",
        static_cast<long long>(png.size()), static_cast<long long>(recognition_request.body.size()),
        runs, median(program_ms), median(curl_ms), median(program_cpu), median(curl_cpu),
        median(form_body_ms));
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    try {
        return measure(argc, argv);
    } catch (const Failure& failure) {
        std::fprintf(stderr, "bench_ocr_client: %s\n", qPrintable(failure.why));
        return 1;
    }
}
