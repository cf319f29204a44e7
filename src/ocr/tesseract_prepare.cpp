#include "ocr/tesseract_prepare.h"

#include "ocr/picture.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <vector>

namespace kestrune {

namespace {

// Lines are enlarged to about this height, where the engine follows the strokes of small
// anti-aliased screen text (measured with bench_local_ocr); more only costs time.
constexpr int kLineTarget = 40;
// Lines this high are read as they are: enlarging them only resampled the strokes, and cost
// a character here and there.
constexpr int kReadableLine = 20;
// Beyond this the engine gained nothing on 12 px text and lost on some lines.
constexpr int kMaxScale = 3;
constexpr int kMaxScaledSide = 4000;
// Lines higher than this (a photo, a picture of a slide) are reduced towards kLineTarget:
// read at full size they cost many times the time for nothing. A picture whose every row
// holds ink gives one "line" as high as the picture, hence a floor on the reduction.
constexpr int kLargeLine = 60;
constexpr double kMinScale = 0.25;
// Grey levels by which ink must differ from the ground to count as text.
constexpr int kInkContrast = 40;
// Above 1 darkens the mid-tones: 1.5 to 1.7 measured best, 2 and more merged strokes.
constexpr double kStrokeGamma = 1.6;

// The median height of the runs of rows in which at least `min_ink` and at most `max_ink`
// pixels are ink (dark on light), or 0 when no row is.
int median_run(const QImage& grey, int min_ink, int max_ink) {
    std::vector<int> runs;
    int run = 0;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* row = grey.constScanLine(y);
        const auto ink = std::count_if(row, row + grey.width(), [](uchar v) { return v < 128; });
        if (ink >= min_ink && ink <= max_ink) {
            ++run;
        } else if (run > 0) {
            runs.push_back(run);
            run = 0;
        }
    }
    if (run > 0) {
        runs.push_back(run);
    }
    if (runs.empty()) {
        return 0;
    }
    std::nth_element(runs.begin(), runs.begin() + runs.size() / 2, runs.end());
    return runs[runs.size() / 2];
}

// How much to resize so that a line of text is about `target` pixels high, unless it is
// readable as it is: the height of a line is the median height of the runs of rows that
// hold ink.
double scale_for(const QImage& grey, int target) {
    const int line = std::max(1, median_run(grey, 1, grey.width()));
    if (line >= kReadableLine) {
        // A frame, a box or a coloured patch puts ink in every row, and would pass for one
        // very high line: only rows of which a good part, but less than half, is ink tell
        // that the text itself is large.
        const int dense =
            median_run(grey, std::max(3, grey.width() / 50), std::max(3, grey.width() / 2));
        if (dense > kLargeLine) {
            return std::max(kMinScale, double(target) / dense);
        }
        return 1;
    }
    return std::min((target + line / 2) / line, kMaxScale);
}

}  // namespace

QImage prepare_for_ocr(const QImage& picture) {
    QImage grey = engine_rgb(picture).convertToFormat(QImage::Format_Grayscale8);
    if (grey.isNull() || grey.width() == 0 || grey.height() == 0) {
        return grey;
    }
    const int w = grey.width();
    const int h = grey.height();
    // The ground is what most of the picture's edge shows.
    std::array<int, 256> edge{};
    for (int x = 0; x < w; ++x) {
        ++edge[grey.constScanLine(0)[x]];
        ++edge[grey.constScanLine(h - 1)[x]];
    }
    for (int y = 0; y < h; ++y) {
        ++edge[grey.constScanLine(y)[0]];
        ++edge[grey.constScanLine(y)[w - 1]];
    }
    int ground = static_cast<int>(std::max_element(edge.begin(), edge.end()) - edge.begin());
    std::array<int, 256> all{};
    for (int y = 0; y < h; ++y) {
        const uchar* row = grey.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            ++all[row[x]];
        }
    }
    // Text is whatever stands out from the ground; when more of it is lighter than the
    // ground, the picture is inverted so that the engine sees dark text on light.
    const int darker =
        std::accumulate(all.begin(), all.begin() + std::max(0, ground - kInkContrast), 0);
    const int lighter =
        std::accumulate(all.begin() + std::min(256, ground + kInkContrast + 1), all.end(), 0);
    if (lighter > darker || (lighter == darker && ground < 128)) {
        grey.invertPixels();
        ground = 255 - ground;
        std::reverse(all.begin(), all.end());
    }
    // Screen text is thin and anti-aliased, often grey: the darkest ink becomes black, the
    // ground white, and the mid-tones of the strokes' edges darker, so strokes come out as
    // solid as print. Measured on the benchmark's pictures, this halved the errors on small
    // text and made grey text readable at all.
    const int ink = static_cast<int>(
        std::find_if(all.begin(), all.end(), [](int n) { return n > 0; }) - all.begin());
    if (ground - ink >= kInkContrast) {
        std::array<uchar, 256> level{};
        for (int v = 0; v < 256; ++v) {
            const double t = std::clamp(double(v - ink) / double(ground - ink), 0.0, 1.0);
            level[v] = static_cast<uchar>(std::lround(255.0 * std::pow(t, kStrokeGamma)));
        }
        for (int y = 0; y < h; ++y) {
            uchar* row = grey.scanLine(y);
            std::transform(row, row + w, row, [&level](uchar v) { return level[v]; });
        }
        ground = 255;
    }
    double scale = scale_for(grey, kLineTarget);
    if (scale > 1) {
        scale = std::max(1, std::min(int(scale), kMaxScaledSide / std::max(w, h)));
    }
    if (scale != 1) {
        grey = grey.scaled(std::max(1, int(std::lround(w * scale))),
                           std::max(1, int(std::lround(h * scale))), Qt::IgnoreAspectRatio,
                           Qt::SmoothTransformation);
    }
    // Text that touches the edge is read badly: a margin of the ground's colour.
    QImage framed(grey.width() + 2 * kPreparedMargin, grey.height() + 2 * kPreparedMargin,
                  QImage::Format_Grayscale8);
    framed.fill(ground);
    for (int y = 0; y < grey.height(); ++y) {
        std::copy_n(grey.constScanLine(y), grey.width(),
                    framed.scanLine(y + kPreparedMargin) + kPreparedMargin);
    }
    return framed;
}

QString tidy_recognised_line(const QString& line) {
    // A space with a Chinese character or full-width punctuation on either side.
    static const QRegularExpression cjk_space(QStringLiteral(
        R"((?<=[\p{Han}\x{3000}-\x{303F}\x{FF00}-\x{FFEF}])\s+|\s+(?=[\p{Han}\x{3000}-\x{303F}\x{FF00}-\x{FFEF}]))"));
    QString out = line;
    out.remove(cjk_space);
    return out.trimmed();
}

}  // namespace kestrune
