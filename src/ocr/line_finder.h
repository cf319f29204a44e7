#pragma once

#include <QRect>
#include <QSize>
#include <QString>

#include <vector>

class QImage;

namespace kestrune {

class OnnxModel;

// A text line found on the picture: its box, in the picture's pixels.
struct TextBox {
    QRect rect;
    float score = 0;
};

// The size at which the finder sees a picture of `framed` size (margin included): both sides
// multiples of its stride, and none longer than it can afford.
QSize detection_size(QSize framed);

// The boxes of the finder's score map (`map` pixels, row-major, each the chance that the
// pixel is text), which was made from a picture of `framed` size: `picture`'s size with a
// margin of `margin` on every side. Boxes are grown from the lines' cores to whole
// characters, mapped back to `picture`'s pixels, clipped to it, and dropped when the region
// scores low or is too thin to read.
std::vector<TextBox> boxes_from_scores(const float* scores, QSize map, QSize framed, int margin,
                                       QSize picture);

// The text lines of an RGB picture (engine_rgb), found by the detection model; nothing, with
// `error` set, when the model fails.
std::vector<TextBox> find_lines(OnnxModel& model, const QImage& rgb, QString* error);

}  // namespace kestrune
