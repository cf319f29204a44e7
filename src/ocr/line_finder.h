#pragma once

#include <QRect>
#include <QRectF>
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
    // The region the finder saw, as the smallest rectangle turned to fit it: the angle of its
    // long side in degrees from level, in (-90, 90] (y runs down: a line rising to the right
    // is negative), and how many times longer than high it is.
    float angle = 0;
    float elongation = 1;
    // The turned rectangle's sides grown as the box is, in the picture's pixels: a line cut
    // out straightened is this long and this thick.
    float length = 0;
    float thickness = 0;
};

// The size at which the finder sees a picture (or a part of one) of `size`: both sides
// rounded up to a multiple of its stride, so that nothing is ever shrunk.
QSize detection_size(QSize size);

// A part of a picture that the finder sees in one run, and its core: the boxes whose middles
// lie in the core are taken from this part. The cores cut the picture without overlap.
struct DetectionTile {
    QRect rect;
    QRect core;
};

// The parts in which the finder sees a picture of `size`: the picture whole when it is within
// the finder's budget of pixels; otherwise overlapping tiles, none over the budget, a wide
// strip in long ones.
std::vector<DetectionTile> detection_tiles(QSize size);

// The boxes of the finder's score map (`map` pixels, row-major, each the chance that the
// pixel is text) that it made of `region` of the picture (in the picture's pixels; a margin
// may take it past the picture's edges). Boxes are grown from the lines' cores to whole
// characters, mapped back to the picture, clipped to `bounds`, and dropped when the region
// scores low or is too thin to read.
std::vector<TextBox> boxes_from_scores(const float* scores, QSize map, const QRectF& region,
                                       const QRect& bounds);

// The finder boxes a lone mark (a brace closing a block of code, a bullet) tight, and the
// reader misreads it so: a box of a character or two (narrower than the lines' usual height,
// or lower and narrower than one and a half of it) is given that height at least and room on
// either side, within `bounds`.
std::vector<TextBox> grown_to_line_height(std::vector<TextBox> boxes, const QRect& bounds);

// The finder parts a line where it passes over marks that stand apart (the underscores of
// `__name__`, `==`, quotes), and the reader, seeing the pieces alone, loses them: boxes of one
// line of an RGB picture (order_in_lines) joined where every column of ink between them is a
// mark's, far lower than the line. A rule, an icon or a checkbox between two boxes stands
// about as high as the line, and blank ground parts cells and shortcuts; both stay apart.
std::vector<std::vector<TextBox>> joined_over_marks(const QImage& rgb,
                                                    std::vector<std::vector<TextBox>> lines);

// The finder's box ends at the ink, and the reader drops a character at the very edge of what
// it sees (the dot of `.then`): `box` of an RGB picture widened on either side by the columns
// of ground there, up to `share` of its height, to be read with that room.
QRect with_ground_beside(const QImage& rgb, const QRect& box, double share);
// The finder's box of a line can cut its tallest characters' top or foot (盡's lid in a Kai
// face), which Tesseract then misreads or drops: `box` grown up and down over the rows of
// its characters' ink, up to `share` of its height.
QRect with_ink_above_below(const QImage& rgb, const QRect& box, double share);

// The text lines of an RGB picture (engine_rgb), found by the detection model; nothing, with
// `error` set, when the model fails. A large picture's tiles are seen on up to `threads`
// threads at once.
std::vector<TextBox> find_lines(OnnxModel& model, const QImage& rgb, unsigned threads,
                                QString* error);

}  // namespace kestrune
