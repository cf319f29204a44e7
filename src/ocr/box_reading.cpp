#include "ocr/box_reading.h"

#include "ocr/ellipses.h"
#include "ocr/layout.h"
#include "ocr/lone_marks.h"
#include "ocr/superscripts.h"

#include <QImage>

#include <cmath>
#include <utility>

namespace kestrune {

namespace {

// Lines read with less confidence than this are dropped as noise.
constexpr float kDropScore = 0.5F;
// A short box that holds nothing but a brace or bracket is kept down to this confidence.
constexpr float kDropMarkScore = 0.3F;
// Below that, the forms of one bracket scored together at one step this high at least make the
// place worth a look at the ink's shape.
constexpr float kBracketShare = 0.15F;

}  // namespace

bool is_short_box(const QRect& box) {
    return box.width() < 3 * box.height();
}

ReadBox box_from_reading(const QImage& rgb, const BoxSeen& where, ReadLine line) {
    const QRect& seen = where.seen;
    const double scale = where.scale;
    const bool short_box = is_short_box(where.box);
    // A short box's ink, when it is a bracket, places it better than the reader's steps.
    std::pair<int, int> ink{-1, -1};
    const auto braced = [&](const QString& read, DecodedChar* c) {
        c->text = brace_by_shape(rgb, seen, read, &ink);
        if (ink.first >= 0) {
            c->first = int(std::floor((ink.first - seen.left()) / scale));
            c->last = int(std::ceil((ink.second + 1 - seen.left()) / scale)) - 1;
        }
    };
    if (short_box && line.confidence < kDropMarkScore && line.bracket_score >= kBracketShare) {
        // The reader unsure of a place of a mark or two: a brace when the ink has a brace's
        // point, and nothing otherwise (a bar or an icon's edge is no bracket).
        DecodedChar mark = line.likeliest_bracket;
        const bool opens = mark.text == QLatin1String("{") || mark.text == QLatin1String("[");
        const bool closes = mark.text == QLatin1String("}") || mark.text == QLatin1String("]");
        if (opens || closes) {
            braced(opens ? QStringLiteral("[") : QStringLiteral("]"), &mark);
            if (mark.text == QLatin1String("{") || mark.text == QLatin1String("}")) {
                line.chars = {mark};
                line.confidence = kDropMarkScore;
            }
        }
    } else if (short_box && line.chars.size() == 1) {
        braced(line.chars.front().text, &line.chars.front());
    }
    // A lone brace is read with less confidence than words are. What is dropped keeps its
    // place, without text: another reader may read it (a traditional character the reader
    // does not know).
    if (line.confidence < kDropScore &&
        !(short_box && line.confidence >= kDropMarkScore && is_lone_mark_text(line_text(line)))) {
        ReadBox dropped;
        dropped.rect = where.unboxed_mark ? QRect() : where.box;
        return dropped;
    }
    raise_superscripts(rgb, seen, scale, line.chars);
    mend_ellipses(rgb, seen, scale, line.chars);
    ReadBox box;
    box.rect = where.box;
    for (const DecodedChar& c : line.chars) {
        if (!c.text.trimmed().isEmpty())
            box.chars.push_back(
                {c.text, seen.left() + (c.first + c.last + 1) * scale / 2, c.score});
    }
    for (const auto& [from, to] : line.gaps)
        box.blanks.emplace_back(seen.left() + from * scale, seen.left() + to * scale);
    box.text = line_text(std::move(line)).trimmed();
    if (where.unboxed_mark && !is_lone_mark_text(box.text))
        return {};
    return box;
}

}  // namespace kestrune
