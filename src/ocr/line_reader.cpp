#include "ocr/line_reader.h"

#include "ocr/look_alikes.h"
#include "ocr/onnx_runtime.h"
#include "ocr/picture.h"

#include <algorithm>
#include <cmath>

namespace kestrune {

namespace {

// The ground's noise is measured on this many columns (rows) at either end of a line; ink
// varies more than it by this factor and margin, and needs no more than this share of the
// line's contrast.
constexpr size_t kGroundEnds = 4;
constexpr double kAboveNoise = 1.25;
constexpr int kNoiseMargin = 8;
constexpr double kNoiseCap = 0.45;
// Lines wider than this (in pixels at the reader's height) are read in pieces about
// kPieceWidth wide: some 60 Latin characters each.
constexpr int kMaxReadWidth = 3200;
constexpr int kPieceWidth = 1600;
// Each piece is read with this much of the line on either side, as context.
constexpr int kPieceContext = 96;
// A blank this much of the text's height wide between Latin characters is a space.
constexpr double kSpaceOfHeight = 0.22;

const InputNorm kRecognitionNorm{{0.5F, 0.5F, 0.5F}, {0.5F, 0.5F, 0.5F}};

// A line at most this wide at the reader's height holds a mark or two.
constexpr int kMarkLineWidth = 3 * kReaderLineHeight;

// Each bracket's forms in the dictionary, the ASCII one first.
const QStringList kBracketForms{QStringLiteral("[［〔"), QStringLiteral("]］〕"),
                                QStringLiteral("{｛"),   QStringLiteral("}｝"),
                                QStringLiteral("(（"),   QStringLiteral(")）")};

// The bracket whose forms score highest together at one step of a short line.
void likeliest_bracket(const float* scores, int steps, int classes, const QStringList& dictionary,
                       ReadLine* line) {
    std::vector<std::pair<int, int>> classes_of;  // (class, bracket)
    for (int i = 0; i < dictionary.size() && i + 1 < classes; ++i) {
        if (dictionary.at(i).size() != 1)
            continue;
        for (int b = 0; b < kBracketForms.size(); ++b) {
            if (kBracketForms.at(b).contains(dictionary.at(i)))
                classes_of.emplace_back(i + 1, b);
        }
    }
    for (int t = 0; t < steps; ++t) {
        const float* row = scores + size_t(t) * size_t(classes);
        std::vector<float> sums(size_t(kBracketForms.size()), 0.0F);
        for (const auto& [c, b] : classes_of)
            sums[size_t(b)] += row[c];
        const auto best = std::max_element(sums.begin(), sums.end());
        if (*best > line->bracket_score) {
            line->bracket_score = *best;
            line->likeliest_bracket = {kBracketForms.at(int(best - sums.begin())).left(1), t, t};
        }
    }
}

// How much a column (or row) must vary to hold ink: kBlankContrast on a clean screen; on a
// photo or a JPEG, whose blank ground varies by its noise, more than the ground at either end
// of the line varies (`spreads` in order along it), up to a share of the line's contrast so
// that a line without blank ends keeps its faint ink.
int ink_threshold(const std::vector<int>& spreads, int contrast) {
    const size_t n = spreads.size();
    const size_t k = std::min<size_t>(kGroundEnds, n / 8);
    if (k == 0)
        return kBlankContrast;
    const auto end_noise = [&](size_t from) {
        std::vector<int> end(spreads.begin() + long(from), spreads.begin() + long(from + k));
        std::nth_element(end.begin(), end.begin() + long(k / 2), end.end());
        return end[k / 2];
    };
    const int noise = std::min(end_noise(0), end_noise(n - k));
    const int above_noise = int(std::lround(kAboveNoise * noise)) + kNoiseMargin;
    return std::max(kBlankContrast, std::min(above_noise, int(std::lround(kNoiseCap * contrast))));
}

}  // namespace

QString decode_line(const float* scores, int steps, int classes, const QStringList& dictionary,
                    float* confidence, std::vector<DecodedChar>* chars) {
    QString text;
    double sum = 0;
    int count = 0;
    int previous = -1;
    const auto entry_of = [&](int c) {
        return c - 1 < dictionary.size() ? dictionary.at(c - 1) : QStringLiteral(" ");
    };
    // Only where the reader doubts its choice: a look-alike is then worth a look.
    const auto set_runner_up = [&](const float* row, int best, DecodedChar* c) {
        if (row[best] >= kSureOfLookAlike) {
            c->runner_up.clear();
            c->runner_up_score = 0;
            return;
        }
        int second = -1;
        for (int k = 1; k < classes; ++k) {
            if (k != best && (second < 0 || row[k] > row[second]))
                second = k;
        }
        if (second > 0) {
            c->runner_up = entry_of(second);
            c->runner_up_score = row[second];
        }
    };
    float space_seen = 0;  // since the last character given
    for (int t = 0; t < steps; ++t) {
        const float* row = scores + size_t(t) * size_t(classes);
        const int best = int(std::max_element(row, row + classes) - row);
        if (best == 0)
            space_seen = std::max(space_seen, row[classes - 1]);
        if (best != 0 && best != previous) {
            const QString entry = entry_of(best);
            text += entry;
            if (chars != nullptr) {
                chars->push_back({entry, t, t, row[best]});
                chars->back().space_before = space_seen;
                set_runner_up(row, best, &chars->back());
            }
            space_seen = 0;
            sum += row[best];
            ++count;
        } else if (best != 0 && chars != nullptr && !chars->empty()) {
            DecodedChar& c = chars->back();
            c.last = t;
            if (row[best] > c.score) {
                c.score = row[best];
                set_runner_up(row, best, &c);
            }
        }
        previous = best;
    }
    *confidence = count > 0 ? float(sum / count) : 0.0F;
    return text;
}

Gaps blank_runs(const QImage& line, int* space_width) {
    const QImage grey = line.convertToFormat(QImage::Format_Grayscale8);
    const int w = grey.width();
    const int h = grey.height();
    std::vector<uchar> lo(size_t(w), 255);
    std::vector<uchar> hi(size_t(w), 0);
    std::vector<int> row_spread(size_t(h), 0);
    for (int y = 0; y < h; ++y) {
        const uchar* row = grey.constScanLine(y);
        const auto [mn, mx] = std::minmax_element(row, row + w);
        row_spread[size_t(y)] = *mx - *mn;
        for (int x = 0; x < w; ++x) {
            lo[size_t(x)] = std::min(lo[size_t(x)], row[x]);
            hi[size_t(x)] = std::max(hi[size_t(x)], row[x]);
        }
    }
    std::vector<int> column_spread(static_cast<size_t>(w), 0);
    for (int x = 0; x < w; ++x)
        column_spread[size_t(x)] = hi[size_t(x)] - lo[size_t(x)];
    const int contrast =
        w > 0 ? *std::max_element(hi.begin(), hi.end()) - *std::min_element(lo.begin(), lo.end())
              : 0;
    const int column_ink = ink_threshold(column_spread, contrast);
    const int row_ink = ink_threshold(row_spread, contrast);
    int top = h;
    int bottom = -1;
    for (int y = 0; y < h; ++y) {
        if (row_spread[size_t(y)] > row_ink) {
            top = std::min(top, y);
            bottom = y;
        }
    }
    Gaps runs;
    if (bottom < top)
        return runs;
    *space_width = std::max(2, int(std::lround(kSpaceOfHeight * (bottom - top + 1))));
    int start = -1;
    bool seen_ink = false;
    for (int x = 0; x <= w; ++x) {
        const bool ink = x < w && column_spread[size_t(x)] > column_ink;
        if (!ink && x < w) {
            if (start < 0)
                start = x;
            continue;
        }
        if (start >= 0 && seen_ink && x < w)
            runs.emplace_back(start, x);
        start = -1;
        seen_ink = seen_ink || ink;
    }
    return runs;
}

namespace {

// One run of the reader on [from, to) of the sized line, seen with some of the line on either
// side (a character at a piece's very edge is misread without what follows it); the
// characters whose middles lie in [from, to), placed in the sized line's pixels.
bool read_piece(OnnxModel& model, const QStringList& dictionary, const QImage& sized, int from,
                int to, ReadLine* line, double* score_sum, int* count, QString* error) {
    const int seen_from = std::max(0, from - kPieceContext);
    const int seen_to = std::min(sized.width(), to + kPieceContext);
    const QSize size(seen_to - seen_from, kReaderLineHeight);
    Tensor output;
    if (!model.run(
            picture_tensor(sized.copy(QRect(QPoint(seen_from, 0), size)), size, kRecognitionNorm),
            &output, error))
        return false;
    if (output.shape.size() != 3 || output.shape[0] != 1) {
        *error = QStringLiteral("unexpected recognition output");
        return false;
    }
    // One class a dictionary entry, the blank before them and the space after them: another
    // count means a dictionary that does not belong to the model, which would misname every
    // character.
    if (output.shape[2] != dictionary.size() + 2) {
        *error = QStringLiteral("the recognition model reads %1 classes; its dictionary has %2")
                     .arg(output.shape[2])
                     .arg(dictionary.size());
        return false;
    }
    const int steps = int(output.shape[1]);
    const double step_width = double(size.width()) / std::max(steps, 1);
    std::vector<DecodedChar> read;
    float confidence = 0;
    decode_line(output.data.data(), steps, int(output.shape[2]), dictionary, &confidence, &read);
    // From steps of the run to pixels of the sized line.
    const auto place = [&](DecodedChar& c) {
        c.first = seen_from + int(std::floor(c.first * step_width));
        c.last = seen_from + int(std::ceil((c.last + 1) * step_width)) - 1;
    };
    if (sized.width() <= kMarkLineWidth) {
        likeliest_bracket(output.data.data(), steps, int(output.shape[2]), dictionary, line);
        place(line->likeliest_bracket);
    }
    for (DecodedChar& c : read) {
        place(c);
        const int middle = (c.first + c.last + 1) / 2;
        if (middle < from || middle >= to)
            continue;
        line->chars.push_back(std::move(c));
        *score_sum += double(confidence);
        ++*count;
    }
    return true;
}

// Where to cut a line of `width` pixels into pieces of about kPieceWidth: in the middle of the
// widest blank near each cut, so that no character is split.
std::vector<int> cut_points(int width, const Gaps& gaps) {
    std::vector<int> cuts{0};
    while (width - cuts.back() > kMaxReadWidth) {
        const int aim = cuts.back() + kPieceWidth;
        int best = aim;
        int widest = 0;
        for (const auto& [from, to] : gaps) {
            const int middle = (from + to) / 2;
            if (std::abs(middle - aim) <= kPieceWidth / 4 && to - from > widest) {
                widest = to - from;
                best = middle;
            }
        }
        cuts.push_back(best);
    }
    cuts.push_back(width);
    return cuts;
}

}  // namespace

int reading_width(QSize box, double narrowing) {
    return std::max(
        1, int(std::ceil(narrowing * kReaderLineHeight * box.width() / std::max(box.height(), 1))));
}

bool read_line(OnnxModel& model, const QStringList& dictionary, const QImage& rgb, const QRect& box,
               ReadLine* line, QString* error, double narrowing) {
    const QImage crop = rgb.copy(box);
    const int width = reading_width(crop.size(), narrowing);
    const QImage sized = engine_rgb(crop.scaled(QSize(width, kReaderLineHeight),
                                                Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    int space_width = 0;
    line->gaps = blank_runs(sized, &space_width);
    // A space is as much narrower as the line.
    line->space_width =
        space_width > 0 ? std::max(2, int(std::lround(space_width * narrowing))) : 0;
    // The characters are placed in pixels of the sized line, whatever the pieces.
    line->step_width = 1;
    line->chars.clear();
    line->likeliest_bracket = {};
    line->bracket_score = 0;
    // The reader's memory and time grow with the line's width: a line across a screen or two
    // is read in pieces.
    const std::vector<int> cuts = cut_points(width, line->gaps);
    double score_sum = 0;
    int count = 0;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        if (!read_piece(model, dictionary, sized, cuts[i], cuts[i + 1], line, &score_sum, &count,
                        error))
            return false;
    }
    settle_look_alikes(sized, narrowing, line->chars);
    line->confidence = count > 0 ? float(score_sum / count) : 0.0F;
    return true;
}

}  // namespace kestrune
