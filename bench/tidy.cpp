// The paragraph tidy on a large recognised text, at two sizes, to see both its speed and
// that its cost grows linearly.
//
//   bench_tidy [--runs N] [--mib M]
//
// Builds recognised-looking text of M MiB and of 2 × M MiB (default 10; sizes are UTF-8
// bytes): lines of 20 to 40 code points mixing Chinese and ASCII words, some beginning with
// a numbered item ("3、", "（二）、", "(4).", "(五)"), some ending in "。", ":", "：" or "”",
// and the empty last line a recognition leaves. Times paragraph_tidy() alone on each, the
// two sizes alternating, after one unrecorded round.
//
// Prints:
//   BENCH tidy runs=N mib=M small_bytes=… large_bytes=… small_lines=… large_lines=…
//         small_ms=… large_ms=… ratio=… small_cpu_ms=… large_cpu_ms=…
// (medians; ratio is large_ms / small_ms.)

#include "bench_common.h"

#include "core/paragraph_tidy.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

class Random {
  public:
    explicit Random(std::uint32_t seed) : m_state(seed) {}
    // 0 .. n-1
    int below(int n) {
        m_state = m_state * 1664525u + 1013904223u;
        return static_cast<int>((m_state >> 8) % static_cast<std::uint32_t>(n));
    }

  private:
    std::uint32_t m_state;
};

int utf8_bytes(QChar c) {
    const char16_t u = c.unicode();
    return u < 0x80 ? 1 : u < 0x800 ? 2 : 3;  // the text holds no surrogates
}

// Recognised text of at least `bytes` UTF-8 bytes, ending in a line break; `lines` gets the
// number of lines.
QString recognised_text(qint64 bytes, qint64* lines) {
    static const QString hanzi = QStringLiteral(
        "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也"
        "能下过子说产种面而方后多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实"
        "加量都两体制机当使点从业本去把性好应开它合还因由其些然前外天政四日那社义事平形相全表间样"
        "与关各重新线内数正心反你明看原又么利比或但质气第向道命此变条只没结解问意建月公无系军很情");
    static const QStringList words = {
        QStringLiteral("OCR"),       QStringLiteral("Qt"),    QStringLiteral("2024"),
        QStringLiteral("API"),       QStringLiteral("token"), QStringLiteral("v1.2"),
        QStringLiteral("HTTP"),      QStringLiteral("JSON"),  QStringLiteral("the"),
        QStringLiteral("page"),      QStringLiteral("42%"),   QStringLiteral("Windows"),
        QStringLiteral("(see p.7)"), QStringLiteral("x=3"),   QStringLiteral("ISBN"),
    };
    static const QStringList markers = {
        QStringLiteral("3、"),     QStringLiteral("（二）、"), QStringLiteral("(4)."),
        QStringLiteral("(五)"),    QStringLiteral("12、"),     QStringLiteral("十一、"),
        QStringLiteral("（7）、"), QStringLiteral("二十三、"),
    };
    static const QStringList ends = {QStringLiteral("。"), QStringLiteral(":"),
                                     QStringLiteral("："), QStringLiteral("”")};

    Random random(20240611);
    QString text;
    text.reserve(bytes / 2);
    qint64 size = 0;
    *lines = 0;
    while (size < bytes) {
        QString line;
        const int length = 20 + random.below(21);
        if (random.below(8) == 0) {
            line += markers[random.below(markers.size())];
        }
        const bool marked_end = random.below(4) == 0;
        const int body = marked_end ? length - 1 : length;
        while (line.size() < body) {
            if (random.below(4) == 0) {
                line += words[random.below(words.size())];
                line += QLatin1Char(' ');
            } else {
                const int run = 2 + random.below(6);
                for (int i = 0; i < run; ++i) {
                    line += hanzi[random.below(hanzi.size())];
                }
            }
        }
        line.truncate(body);
        if (marked_end) {
            line += ends[random.below(ends.size())];
        }
        line += QLatin1Char('\n');
        for (const QChar c : line) {
            size += utf8_bytes(c);
        }
        text += line;
        ++*lines;
    }
    ++*lines;  // the empty line behind the last line break
    return text;
}

struct Sample {
    double wall_ms = 0;
    double cpu_ms = 0;
    qsizetype size = 0;
};

Sample tidy_once(const QString& text) {
    const std::int64_t c0 = kestrune::bench::cpu_us();
    const auto t0 = std::chrono::steady_clock::now();
    const QString tidied = kestrune::paragraph_tidy(text);
    const auto t1 = std::chrono::steady_clock::now();
    const std::int64_t c1 = kestrune::bench::cpu_us();
    return {std::chrono::duration<double, std::milli>(t1 - t0).count(),
            static_cast<double>(c1 - c0) / 1000.0, tidied.size()};
}

// The result is used, so the call cannot be dropped; a tidy removes line breaks and adds at
// most the closing one.
void check(const QString& text, const Sample& sample) {
    if (sample.size <= 0 || sample.size > text.size() + 1) {
        std::fprintf(stderr, "unexpected tidy result size %lld of %lld\n",
                     static_cast<long long>(sample.size), static_cast<long long>(text.size()));
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const char* runs_arg = kestrune::bench::arg_value(argc, argv, "--runs");
    const int runs = runs_arg ? std::max(1, std::atoi(runs_arg)) : 5;
    const char* mib_arg = kestrune::bench::arg_value(argc, argv, "--mib");
    const int mib = mib_arg ? std::max(1, std::atoi(mib_arg)) : 10;

    qint64 small_lines = 0, large_lines = 0;
    const QString small = recognised_text(qint64(mib) << 20, &small_lines);
    const QString large = recognised_text(qint64(2 * mib) << 20, &large_lines);
    // Alternating, so a busy machine slows both sizes alike; the first round is not recorded.
    std::vector<double> s_wall, s_cpu, l_wall, l_cpu;
    for (int i = 0; i <= runs; ++i) {
        const Sample s = tidy_once(small);
        check(small, s);
        const Sample l = tidy_once(large);
        check(large, l);
        if (i > 0) {
            s_wall.push_back(s.wall_ms);
            s_cpu.push_back(s.cpu_ms);
            l_wall.push_back(l.wall_ms);
            l_cpu.push_back(l.cpu_ms);
        }
    }
    const double small_ms = kestrune::bench::median(s_wall),
                 large_ms = kestrune::bench::median(l_wall);

    std::printf(
        "BENCH tidy runs=%d mib=%d small_bytes=%lld large_bytes=%lld small_lines=%lld "
        "large_lines=%lld small_ms=%.2f large_ms=%.2f ratio=%.2f small_cpu_ms=%.2f "
        "large_cpu_ms=%.2f\n",
        runs, mib, static_cast<long long>(small.toUtf8().size()),
        static_cast<long long>(large.toUtf8().size()), static_cast<long long>(small_lines),
        static_cast<long long>(large_lines), small_ms, large_ms, large_ms / small_ms,
        kestrune::bench::median(s_cpu), kestrune::bench::median(l_cpu));
    std::fflush(stdout);
    return 0;
}
