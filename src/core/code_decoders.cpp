#include "core/code_decoders.h"

#include <QStringDecoder>

#include <zbar.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <string>
#include <vector>

#ifndef KESTRUNE_OPENCV_DECODES_QR
#define KESTRUNE_OPENCV_DECODES_QR 0
#endif

namespace kestrune {

namespace {

// A view of the picture's pixels as an OpenCV matrix, without copying.
cv::Mat rgb_view(const QImage& rgb) {
    return cv::Mat(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.constBits()),
                   static_cast<std::size_t>(rgb.bytesPerLine()));
}

QImage as_rgb888(const QImage& picture) {
    return picture.format() == QImage::Format_RGB888
               ? picture
               : picture.convertToFormat(QImage::Format_RGB888);
}

bool valid_utf8(const std::string& bytes) {
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // The converters are lazy: only a result that is taken sets hasError().
    [[maybe_unused]] const QString decoded =
        utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return !utf8.hasError();
}

enum class Symbols { All, QrOnly };

// ZBar over a greyscale picture. In its default configuration ZBar guesses the character
// set of QR data and turns UTF-8 into mojibake, so QR data is taken as raw bytes and read
// as UTF-8; data that is not UTF-8 is taken as ZBar's own text.
std::vector<QString> zbar_scan(const cv::Mat& grey, Symbols which) {
    const auto scan = [&](bool binary_qr) {
        zbar::ImageScanner scanner;
        if (which == Symbols::QrOnly) {
            scanner.set_config(zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
            scanner.set_config(zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
        }
        if (binary_qr) {
            scanner.set_config(zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_BINARY, 1);
        }
        zbar::Image image(static_cast<unsigned>(grey.cols), static_cast<unsigned>(grey.rows),
                          "Y800", grey.data, static_cast<unsigned long>(grey.total()));
        std::vector<std::pair<zbar::zbar_symbol_type_t, std::string>> found;
        if (scanner.scan(image) > 0) {
            for (auto s = image.symbol_begin(); s != image.symbol_end(); ++s) {
                found.emplace_back(s->get_type(), s->get_data());
            }
        }
        image.set_data(nullptr, 0);
        return found;
    };

    auto found = scan(true);
    std::vector<QString> texts;
    bool fallback_needed = false;
    for (const auto& [type, data] : found) {
        if (type == zbar::ZBAR_QRCODE && !valid_utf8(data)) {
            fallback_needed = true;
            break;
        }
    }
    if (fallback_needed) {
        const auto plain = scan(false);
        if (plain.size() == found.size()) {
            for (std::size_t i = 0; i < found.size(); ++i) {
                if (found[i].first == zbar::ZBAR_QRCODE && !valid_utf8(found[i].second)) {
                    found[i].second = plain[i].second;
                }
            }
        }
    }
    for (const auto& [type, data] : found) {
        texts.push_back(QString::fromUtf8(data.data(), static_cast<qsizetype>(data.size())));
    }
    return texts;
}

cv::Mat greyscale(const QImage& rgb) {
    cv::Mat grey;
    cv::cvtColor(rgb_view(rgb), grey, cv::COLOR_RGB2GRAY);
    return grey;
}

}  // namespace

const char* qr_decoder_name() {
    return KESTRUNE_OPENCV_DECODES_QR ? "OpenCV" : "ZBar";
}

QString scan_qrcode(const QImage& picture) {
    if (picture.isNull()) {
        return QString();
    }
    const QImage rgb = as_rgb888(picture);
    try {
#if KESTRUNE_OPENCV_DECODES_QR
        cv::Mat bgr;
        cv::cvtColor(rgb_view(rgb), bgr, cv::COLOR_RGB2BGR);
        cv::QRCodeDetector detector;
        const std::string text = detector.detectAndDecode(bgr);
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
#else
        // This OpenCV finds QR codes but cannot decode them; ZBar reads them instead.
        const std::vector<QString> texts = zbar_scan(greyscale(rgb), Symbols::QrOnly);
        return texts.empty() ? QString() : texts.front();
#endif
    } catch (const std::exception&) {
        // A decoder that fails outright has found nothing; the next step of the chain runs.
        return QString();
    }
}

QString scan_barcode(const QImage& picture) {
    if (picture.isNull()) {
        return QString();
    }
    try {
        QString joined;
        for (const QString& text : zbar_scan(greyscale(as_rgb888(picture)), Symbols::All)) {
            joined += text;
        }
        return joined;
    } catch (const std::exception&) {
        return QString();
    }
}

}  // namespace kestrune
