#include "ocr/orientation.h"

#include "ocr/onnx_runtime.h"
#include "ocr/picture.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kestrune {

namespace {

// A region at least this many times longer than high is a line of a few characters: its
// angle says which way the text runs. A character alone is about square and says nothing.
constexpr double kTellingElongation = 2.5;
// Lines within this many degrees of the lines' mean run with them; when fewer than this share
// of the lines' length does, the picture's lines point different ways and it is left as it is.
constexpr double kAgreeingDegrees = 4.0;
constexpr double kAgreeingShare = 0.6;
// Lines within this of level are read as they are: the finder's boxes hold them whole.
constexpr double kLevelDegrees = 1.0;
// A line further than this from level among level ones is read on its own, straightened; up
// to it, its upright box still holds it without much of its neighbours.
constexpr double kApartDegrees = 8.0;
// A line on its side is about as thick as the level lines are high; a mark, a fraction of it.
constexpr double kLineThickness = 0.6;
// The direction model sees a line at this size, as it was trained.
constexpr int kDirectionHeight = 48;
constexpr int kDirectionWidth = 192;
// The lines whose votes count, the longest first: more add time and no certainty.
constexpr size_t kVotingLines = 6;
const InputNorm kDirectionNorm{{0.5F, 0.5F, 0.5F}, {0.5F, 0.5F, 0.5F}};

double radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

// An angle in degrees brought into (-90, 90]: a line's direction and its opposite are one.
double as_line_angle(double degrees) {
    while (degrees <= -90.0)
        degrees += 180.0;
    while (degrees > 90.0)
        degrees -= 180.0;
    return degrees;
}

QRgb edge_ground(const QImage& rgb) {
    std::vector<int> channels[3];
    const auto take = [&](int x, int y) {
        const QRgb p = rgb.pixel(x, y);
        channels[0].push_back(qRed(p));
        channels[1].push_back(qGreen(p));
        channels[2].push_back(qBlue(p));
    };
    const int step = std::max(1, (rgb.width() + rgb.height()) / 400);
    for (int x = 0; x < rgb.width(); x += step) {
        take(x, 0);
        take(x, rgb.height() - 1);
    }
    for (int y = 0; y < rgb.height(); y += step) {
        take(0, y);
        take(rgb.width() - 1, y);
    }
    int median[3];
    for (int c = 0; c < 3; ++c) {
        auto& v = channels[c];
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        median[c] = v[v.size() / 2];
    }
    return qRgb(median[0], median[1], median[2]);
}

}  // namespace

double text_angle(const std::vector<TextBox>& boxes) {
    // The mean of the doubled angles: a line at 89 degrees and one at -89 run the same way.
    double x = 0;
    double y = 0;
    double total = 0;
    for (const TextBox& box : boxes) {
        if (box.elongation < kTellingElongation)
            continue;
        const double weight = std::max(box.rect.width(), box.rect.height());
        x += weight * std::cos(radians(2.0 * box.angle));
        y += weight * std::sin(radians(2.0 * box.angle));
        total += weight;
    }
    if (total <= 0)
        return 0;
    const double mean = as_line_angle(std::atan2(y, x) * 90.0 / std::numbers::pi);
    double agreeing = 0;
    double offset = 0;
    for (const TextBox& box : boxes) {
        if (box.elongation < kTellingElongation)
            continue;
        const double off = as_line_angle(box.angle - mean);
        if (std::abs(off) <= kAgreeingDegrees) {
            const double weight = std::max(box.rect.width(), box.rect.height());
            agreeing += weight;
            offset += weight * off;
        }
    }
    if (agreeing < kAgreeingShare * total)
        return 0;
    const double angle = as_line_angle(mean + offset / agreeing);
    return std::abs(angle) < kLevelDegrees ? 0.0 : angle;
}

QImage turned(const QImage& rgb, double degrees) {
    const double quarters = degrees / 90.0;
    if (std::abs(quarters - std::round(quarters)) < 1e-9)
        return rgb.transformed(QTransform().rotate(std::round(quarters) * 90.0));
    const QTransform turn = QTransform().rotate(degrees);
    const QRect bounds = turn.mapRect(QRectF(rgb.rect())).toAlignedRect();
    QImage out(bounds.size(), QImage::Format_RGB888);
    out.fill(edge_ground(rgb));
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(turn * QTransform::fromTranslate(-bounds.x(), -bounds.y()));
    painter.drawImage(0, 0, rgb);
    painter.end();
    return out;
}

std::vector<bool> running_apart(const std::vector<TextBox>& boxes) {
    const auto slanted = [](const TextBox& box) {
        return box.elongation >= kTellingElongation && std::abs(box.angle) > kApartDegrees &&
               box.length > 0 && box.thickness > 0;
    };
    std::vector<int> heights;
    for (const TextBox& box : boxes) {
        if (!slanted(box))
            heights.push_back(box.rect.height());
    }
    int line_height = 0;
    if (!heights.empty()) {
        std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
        line_height = heights[heights.size() / 2];
    }
    std::vector<bool> apart;
    for (const TextBox& box : boxes)
        apart.push_back(slanted(box) && box.thickness >= kLineThickness * line_height);
    return apart;
}

QImage straightened_line(const QImage& rgb, const TextBox& box) {
    const QImage level = turned(rgb.copy(box.rect), -box.angle);
    // The turned rectangle's band across the middle, a little thicker: the finder's sides
    // are estimates, and a cut through the letters' tops would cost more than a sliver of a
    // neighbour.
    const QSizeF band(std::min<double>(box.length, level.width()),
                      std::min<double>(box.thickness * 1.15, level.height()));
    const QRectF cut(
        QPointF((level.width() - band.width()) / 2.0, (level.height() - band.height()) / 2.0),
        band);
    return level.copy(cut.toAlignedRect().intersected(level.rect()));
}

std::vector<TextBox> turned_by_half(std::vector<TextBox> boxes, QSize size) {
    for (TextBox& box : boxes) {
        const QRect& r = box.rect;
        box.rect = QRect(size.width() - r.x() - r.width(), size.height() - r.y() - r.height(),
                         r.width(), r.height());
    }
    return boxes;
}

std::optional<bool> upside_down(OnnxModel& model, const QImage& rgb,
                                const std::vector<TextBox>& boxes, QString* error) {
    std::vector<const TextBox*> longest;
    for (const TextBox& box : boxes)
        longest.push_back(&box);
    std::sort(longest.begin(), longest.end(),
              [](const TextBox* a, const TextBox* b) { return a->rect.width() > b->rect.width(); });
    longest.resize(std::min(longest.size(), kVotingLines));
    double up = 0;
    double down = 0;
    for (const TextBox* box : longest) {
        const QRect& r = box->rect;
        if (r.height() < 2 || r.width() < 2)
            continue;
        // The line at the model's height, as wide as its proportions allow up to the model's
        // width; the rest is the model's blank (zero after normalising).
        const int width = std::clamp(
            int(std::ceil(double(kDirectionHeight) * r.width() / r.height())), 1, kDirectionWidth);
        const Tensor line =
            picture_tensor(rgb.copy(r), QSize(width, kDirectionHeight), kDirectionNorm);
        Tensor input{{1, 3, kDirectionHeight, kDirectionWidth},
                     std::vector<float>(size_t(3 * kDirectionHeight * kDirectionWidth), 0.0F)};
        for (size_t plane = 0; plane < 3; ++plane) {
            for (int y = 0; y < kDirectionHeight; ++y) {
                const float* from = line.data.data() + (plane * kDirectionHeight + y) * width;
                std::copy(
                    from, from + width,
                    input.data.begin() + long((plane * kDirectionHeight + y) * kDirectionWidth));
            }
        }
        Tensor output;
        if (!model.run(input, &output, error))
            return std::nullopt;
        if (output.data.size() != 2) {
            *error = QStringLiteral("unexpected direction output");
            return std::nullopt;
        }
        const double weight = double(r.width()) * std::abs(output.data[1] - output.data[0]);
        (output.data[1] > output.data[0] ? down : up) += weight;
    }
    return down > up;
}

}  // namespace kestrune
