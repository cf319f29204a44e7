#pragma once

#include "ocr/onnx_runtime.h"

#include <QImage>
#include <QSize>

namespace kestrune {

// A picture file's bytes decoded and turned as its EXIF Orientation tag says (all eight values,
// the mirrored ones too), or a null picture with `why` saying what went wrong (a
// damaged or unknown file, one too large to decode). Photos are let through up to some 100
// megapixels: Qt's reader refuses pictures over 256 MB by default, which a 48 MP photo (about
// 190 MB in 32 bits a pixel) nearly reaches.
QImage decoded_picture(const QByteArray& bytes, QString* why);

// The picture as the engines start from it: 8 bits for each of red, green and blue, whatever
// its format (grey, indexed, 16 bits a channel); one with an alpha channel laid over white,
// or over black where its visible pixels are light (white text on transparent pixels).
QImage engine_rgb(const QImage& picture);

// `rgb` (from engine_rgb) with a margin of `margin` pixels on every side that repeats its
// own edge, so that text a selection cut close stands clear of the border; when `size` is
// larger, the right and bottom edges are repeated further, up to that size. An empty `rgb`
// gives white ground; a result too large to allocate throws std::bad_alloc.
QImage with_margin(const QImage& rgb, int margin, QSize size = {});

// How a network expects its input values: each channel's v / 255 mapped by (v - mean) / stdev.
struct InputNorm {
    float mean[3];
    float stdev[3];
};

// `rgb` (from engine_rgb) scaled smoothly to `size` as a network takes it: shape
// 1 x 3 x height x width, planes in blue, green, red order, values normalised by `norm`.
Tensor picture_tensor(const QImage& rgb, QSize size, const InputNorm& norm);

}  // namespace kestrune
