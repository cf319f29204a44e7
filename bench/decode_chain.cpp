// The code readers a capture goes through before anything is sent to the OCR service: the QR
// step, then the barcode step when the QR step found nothing, on a full-screen capture.
//
//   bench_decode_chain [--runs N] [--variant none|qr|barcode]
//
// The yardstick is the least the two libraries must do for the same answer: OpenCV turns a
// matrix view of the same pixels (no copy) grey once, ZBar scans that grey picture for QR
// codes only and then, when it found none, with its default configuration. No Qt
// conversions, no second grey picture. Both run on the same picture, alternately, and every
// run must produce the expected text.
//
// Prints per variant:
//   BENCH decode_chain variant=V runs=N program_ms=… bare_ms=… program_cpu_ms=… bare_cpu_ms=…
//         program_qr_ms=… program_bar_ms=… bare_grey_ms=… bare_qr_ms=… bare_bar_ms=…
//         single_scan_ms=…
// (medians; *_cpu_ms is the process CPU time, all threads; the step figures are medians of
// each step on its own, so they need not add up to the whole, and -1 for a step that does
// not run; single_scan_ms is the grey picture and one default-configuration scan.)

#include "bench_common.h"

#include "core/code_decoders.h"

#include <QImage>
#include <QPainter>

#include <zbar.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

const char* const kQrText = "https://kestrune.example/ocr?v=1";
const char* const kBarcodeText = "KESTRUNE-128";

// A capture with no code in it: colour gradients under faint pixel noise (-2..+1), as a
// photo or a soft background gives. Deterministic. Stronger noise gives ZBar edges to follow
// everywhere and makes every scan several times slower, for both sides alike.
QImage noisy_gradient() {
    QImage image(kWidth, kHeight, QImage::Format_RGB888);
    std::uint32_t seed = 20240601;
    for (int y = 0; y < kHeight; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = static_cast<int>((seed >> 24) % 4) - 2;
            const int base[3] = {x * 255 / (kWidth - 1), y * 255 / (kHeight - 1),
                                 (x + y) * 255 / (kWidth + kHeight - 2)};
            for (int c = 0; c < 3; ++c) {
                row[3 * x + c] = static_cast<uchar>(std::clamp(base[c] + noise, 0, 255));
            }
        }
    }
    return image;
}

// `code` scaled by `scale` (whole pixels, no smoothing) on a white quiet zone of `margin`
// pixels, placed at `at` on a copy of `background`.
QImage with_code(const QImage& background, const QString& code_file, int scale, int margin,
                 QPoint at) {
    QImage code(code_file);
    if (code.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(code_file));
        std::exit(2);
    }
    code = code.convertToFormat(QImage::Format_RGB888)
               .scaled(code.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    QImage out = background.copy();
    QPainter painter(&out);
    painter.fillRect(QRect(at, code.size() + QSize(2 * margin, 2 * margin)), Qt::white);
    painter.drawImage(at + QPoint(margin, margin), code);
    painter.end();
    return out;
}

// What the program does with a capture before it thinks of the OCR service.
struct ProgramSteps {
    double qr_ms = 0;
    double bar_ms = -1;  // -1: the barcode step did not run
    std::string text;
};

double ms_between(std::chrono::steady_clock::time_point a,
                  std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

ProgramSteps program_chain(const QImage& picture) {
    ProgramSteps r;
    const auto t0 = std::chrono::steady_clock::now();
    QString text = kestrune::scan_qrcode(picture);
    const auto t1 = std::chrono::steady_clock::now();
    r.qr_ms = ms_between(t0, t1);
    if (text.isEmpty()) {
        text = kestrune::scan_barcode(picture);
        r.bar_ms = ms_between(t1, std::chrono::steady_clock::now());
    }
    r.text = text.toStdString();
    return r;
}

struct BareSteps {
    double grey_ms = 0;
    double qr_ms = 0;
    double bar_ms = -1;
    std::string text;
};

std::string first_symbol(const zbar::Image& image) {
    const auto s = image.symbol_begin();
    return s == image.symbol_end() ? std::string() : s->get_data();
}

BareSteps bare_chain(const QImage& picture) {
    BareSteps r;
    const auto t0 = std::chrono::steady_clock::now();
    const cv::Mat rgb(picture.height(), picture.width(), CV_8UC3,
                      const_cast<uchar*>(picture.constBits()),
                      static_cast<std::size_t>(picture.bytesPerLine()));
    cv::Mat grey;
    cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
    const auto t1 = std::chrono::steady_clock::now();
    r.grey_ms = ms_between(t0, t1);

    const auto cols = static_cast<unsigned>(grey.cols);
    const auto rows = static_cast<unsigned>(grey.rows);
    const auto bytes = static_cast<unsigned long>(grey.total());
    {
        zbar::ImageScanner qr_only;
        qr_only.set_config(zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
        qr_only.set_config(zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
        zbar::Image image(cols, rows, "Y800", grey.data, bytes);
        if (qr_only.scan(image) > 0) {
            r.text = first_symbol(image);
        }
        image.set_data(nullptr, 0);
    }
    const auto t2 = std::chrono::steady_clock::now();
    r.qr_ms = ms_between(t1, t2);
    if (r.text.empty()) {
        zbar::ImageScanner all;
        zbar::Image image(cols, rows, "Y800", grey.data, bytes);
        if (all.scan(image) > 0) {
            for (auto s = image.symbol_begin(); s != image.symbol_end(); ++s) {
                r.text += s->get_data();
            }
        }
        image.set_data(nullptr, 0);
        r.bar_ms = ms_between(t2, std::chrono::steady_clock::now());
    }
    return r;
}

// Not a yardstick but a hint: the grey picture and one default-configuration ZBar scan,
// which finds QR codes and barcodes alike. Its text follows the chain's rule (the first QR
// code, else every barcode joined).
std::string single_scan(const QImage& picture) {
    const cv::Mat rgb(picture.height(), picture.width(), CV_8UC3,
                      const_cast<uchar*>(picture.constBits()),
                      static_cast<std::size_t>(picture.bytesPerLine()));
    cv::Mat grey;
    cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
    zbar::ImageScanner all;
    zbar::Image image(static_cast<unsigned>(grey.cols), static_cast<unsigned>(grey.rows), "Y800",
                      grey.data, static_cast<unsigned long>(grey.total()));
    std::string barcodes;
    std::string qr;
    if (all.scan(image) > 0) {
        for (auto s = image.symbol_begin(); s != image.symbol_end(); ++s) {
            if (s->get_type() == zbar::ZBAR_QRCODE) {
                if (qr.empty()) {
                    qr = s->get_data();
                }
            } else {
                barcodes += s->get_data();
            }
        }
    }
    image.set_data(nullptr, 0);
    return qr.empty() ? barcodes : qr;
}

double median(std::vector<double> v) {
    if (v.empty()) {
        return -1;
    }
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double cpu_ms() {
    return static_cast<double>(kestrune::bench::clock_us(CLOCK_PROCESS_CPUTIME_ID)) / 1000.0;
}

struct Variant {
    const char* name;
    QImage picture;
    std::string expected;
};

bool run_variant(const Variant& v, int runs) {
    const auto check = [&v](const char* who, const std::string& text) {
        if (text != v.expected) {
            std::fprintf(stderr, "decode_chain %s: %s read \"%s\", expected \"%s\"\n", v.name, who,
                         text.c_str(), v.expected.c_str());
            return false;
        }
        return true;
    };
    // Unrecorded warm-up: first use of each library sets up tables and thread pools.
    if (!check("program", program_chain(v.picture).text) ||
        !check("bare", bare_chain(v.picture).text)) {
        return false;
    }

    std::vector<double> program_ms, bare_ms, program_cpu, bare_cpu;
    std::vector<double> p_qr, p_bar, b_grey, b_qr, b_bar, single;
    for (int i = 0; i < runs; ++i) {
        // Alternate which goes first, so neither always finds the other's data in the caches.
        for (int turn = 0; turn < 2; ++turn) {
            const bool program_turn = (turn == 0) == (i % 2 == 0);
            const double c0 = cpu_ms();
            const auto t0 = std::chrono::steady_clock::now();
            if (program_turn) {
                const ProgramSteps r = program_chain(v.picture);
                program_ms.push_back(ms_between(t0, std::chrono::steady_clock::now()));
                program_cpu.push_back(cpu_ms() - c0);
                p_qr.push_back(r.qr_ms);
                if (r.bar_ms >= 0) {
                    p_bar.push_back(r.bar_ms);
                }
                if (!check("program", r.text)) {
                    return false;
                }
            } else {
                const BareSteps r = bare_chain(v.picture);
                bare_ms.push_back(ms_between(t0, std::chrono::steady_clock::now()));
                bare_cpu.push_back(cpu_ms() - c0);
                b_grey.push_back(r.grey_ms);
                b_qr.push_back(r.qr_ms);
                if (r.bar_ms >= 0) {
                    b_bar.push_back(r.bar_ms);
                }
                if (!check("bare", r.text)) {
                    return false;
                }
            }
        }
        const auto t0 = std::chrono::steady_clock::now();
        const std::string text = single_scan(v.picture);
        single.push_back(ms_between(t0, std::chrono::steady_clock::now()));
        if (!check("single scan", text)) {
            return false;
        }
    }
    std::printf(
        "BENCH decode_chain variant=%s runs=%d program_ms=%.2f bare_ms=%.2f "
        "program_cpu_ms=%.2f bare_cpu_ms=%.2f program_qr_ms=%.2f program_bar_ms=%.2f "
        "bare_grey_ms=%.2f bare_qr_ms=%.2f bare_bar_ms=%.2f single_scan_ms=%.2f\n",
        v.name, runs, median(program_ms), median(bare_ms), median(program_cpu), median(bare_cpu),
        median(p_qr), median(p_bar), median(b_grey), median(b_qr), median(b_bar), median(single));
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const char* runs_arg = kestrune::bench::arg_value(argc, argv, "--runs");
    const int runs = runs_arg ? std::max(1, std::atoi(runs_arg)) : 15;
    const char* only = kestrune::bench::arg_value(argc, argv, "--variant");

    const QString fixtures = QStringLiteral(KESTRUNE_CODE_FIXTURES_DIR);
    const QImage plain = noisy_gradient();
    // The QR picture's modules are 8 pixels; doubled, a quiet zone of four modules is 64.
    const std::vector<Variant> variants = {
        {"none", plain, std::string()},
        {"qr", with_code(plain, fixtures + QStringLiteral("/qr_ascii.png"), 2, 64, {700, 300}),
         kQrText},
        {"barcode", with_code(plain, fixtures + QStringLiteral("/code128.png"), 1, 40, {600, 400}),
         kBarcodeText},
    };
    std::fprintf(stderr, "QR codes read by %s; %dx%d RGB888, %d runs each\n",
                 kestrune::qr_decoder_name(), kWidth, kHeight, runs);

    bool ok = true;
    for (const Variant& v : variants) {
        if (!only || std::strcmp(only, v.name) == 0) {
            ok = run_variant(v, runs) && ok;
        }
    }
    return ok ? 0 : 1;
}
