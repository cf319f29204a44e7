#include "ocr/picture.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <new>

namespace kestrune {

namespace {
// Megabytes a decoded picture may take: 100 megapixels at 32 bits a pixel.
constexpr int kPictureAllocationMb = 400;
constexpr qint64 kMostPixels = 100'000'000;
// Visible pixels lighter than this on average stand out from a black ground, not a white one.
constexpr double kLightInk = 160;
}  // namespace

QImage decoded_picture(const QByteArray& bytes, QString* why) {
    // Qt's limit is one for the whole program; pictures are decoded here only.
    static const bool raised = [] {
        QImageReader::setAllocationLimit(kPictureAllocationMb);
        return true;
    }();
    Q_UNUSED(raised);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // As a viewer shows it: a phone's photo is stored as the sensor saw it, with an EXIF tag
    // saying how it was held, and Qt 6 applies the tag only when asked.
    reader.setAutoTransform(true);
    // Said from the file's header, before a decoder tries and fails on its own terms.
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > kMostPixels) {
        *why = QStringLiteral(
                   "图片有 %1 × %2 像素，超过本机识别可读的约 1 亿像素；"
                   "请先缩小图片")
                   .arg(size.width())
                   .arg(size.height());
        return QImage();
    }
    QImage picture = reader.read();
    if (picture.isNull())
        *why = reader.errorString();
    return picture;
}

QImage engine_rgb(const QImage& picture) {
    if (!picture.hasAlphaChannel())
        return picture.convertToFormat(QImage::Format_RGB888);
    // Dropping the alpha channel would turn transparent pixels black (their colour values are
    // most often 0), and black text on them would vanish: the picture is laid over a ground its
    // visible pixels stand out from, white for dark ink as a viewer shows it, black for light
    // ink (a white logo, a sticker, a dark theme's export), which on white would vanish too.
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    double weighted = 0;
    double alpha = 0;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            weighted += double(qGray(line[x])) * qAlpha(line[x]);
            alpha += qAlpha(line[x]);
        }
    }
    const bool light_ink = alpha > 0 && weighted / alpha > kLightInk;
    QImage rgb(picture.size(), QImage::Format_RGB888);
    rgb.fill(light_ink ? Qt::black : Qt::white);
    QPainter painter(&rgb);
    painter.drawImage(0, 0, picture);
    painter.end();
    return rgb;
}

QImage with_margin(const QImage& rgb, int margin, QSize size) {
    const int w = rgb.width();
    const int h = rgb.height();
    const int out_w = std::max(w + 2 * margin, size.width());
    const int out_h = std::max(h + 2 * margin, size.height());
    QImage framed(out_w, out_h, QImage::Format_RGB888);
    // A picture Qt could not allocate is null: writing through it would write nowhere.
    if (framed.isNull() && out_w > 0 && out_h > 0)
        throw std::bad_alloc();
    if (w == 0 || h == 0) {
        framed.fill(Qt::white);
        return framed;
    }
    for (int y = 0; y < out_h; ++y) {
        const uchar* from = rgb.constScanLine(std::clamp(y - margin, 0, h - 1));
        uchar* to = framed.scanLine(y);
        for (int x = 0; x < margin; ++x)
            std::copy_n(from, 3, to + size_t(x) * 3);
        std::copy_n(from, size_t(w) * 3, to + size_t(margin) * 3);
        for (int x = margin + w; x < out_w; ++x)
            std::copy_n(from + size_t(w - 1) * 3, 3, to + size_t(x) * 3);
    }
    return framed;
}

Tensor picture_tensor(const QImage& rgb, QSize size, const InputNorm& norm) {
    const int w = size.width();
    const int h = size.height();
    // Smooth scaling may change the pixel format, so the result is converted back to three bytes a
    // pixel.
    const QImage sized =
        rgb.size() == size
            ? rgb
            : engine_rgb(rgb.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    Tensor tensor{{1, 3, h, w}, std::vector<float>(size_t(3) * size_t(w) * size_t(h))};
    const size_t plane = size_t(w) * size_t(h);
    float* out = tensor.data.data();
    for (int y = 0; y < h; ++y) {
        const uchar* row = sized.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            const size_t at = size_t(y) * size_t(w) + size_t(x);
            for (int c = 0; c < 3; ++c) {
                // Plane 0 reads byte 2, blue; a value of 255 with mean and stdev 0.5 becomes 1.
                const float v = float(row[x * 3 + (2 - c)]) / 255.0F;
                out[size_t(c) * plane + at] = (v - norm.mean[c]) / norm.stdev[c];
            }
        }
    }
    return tensor;
}

}  // namespace kestrune
