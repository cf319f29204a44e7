#pragma once

#include <QImage>
#include <QString>

namespace kestrune {

// The text of the QR code in a captured picture (RGB, 8 bits per channel), or empty when
// there is none. Of several codes only the one the decoder reports first counts.
QString scan_qrcode(const QImage& picture);

// The data of every barcode ZBar finds in the picture, in ZBar's order, joined with no
// separator; empty when there are none.
QString scan_barcode(const QImage& picture);

// Which library reads QR codes in this build: "OpenCV" or "ZBar".
const char* qr_decoder_name();

}  // namespace kestrune
