/*
 * Reads the text of a picture with two ONNX networks. PpOcr::recognise loads the models on first
 * use, has find_lines mark text regions, groups them with order_in_lines and reads each box with
 * read_line. Inside read_line, decode_line turns scores into characters tagged with reader steps,
 * while blank_runs measures the gaps in the same scaled pixels. The factor step_width ties steps
 * to pixels, so fix_bracket_widths and then with_word_spaces can correct what the network cannot
 * tell. Failures travel up as an error string, and recognise takes an empty one as success.
 */
#include "capture/ocr/pp_ocr.h"

#include "capture/ocr/onnx_runtime.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#ifndef KESTRUNE_PPOCR_BUILD_DIR
#define KESTRUNE_PPOCR_BUILD_DIR ""
#endif
#ifndef KESTRUNE_PPOCR_INSTALL_DIR
#define KESTRUNE_PPOCR_INSTALL_DIR ""
#endif

namespace kestrune {

namespace {

// Returned as ordinary text, not as an error, both for a picture under 2 pixels a side and for one
// where no line survived the filters.
const QString kNoText = QStringLiteral("无法识别图片。");

// The line finder sees the picture in sides that are multiples of this.
constexpr int kDetectionStride = 32;
// Larger pictures are reduced to this side: a full screen costs seconds beyond it.
constexpr int kDetectionMaxSide = 1920;
// A margin of the picture's own edge, so text the selection cut close is still found.
constexpr int kDetectionMargin = 32;
// Pixels with a text score above this are text.
constexpr float kTextThreshold = 0.3F;
// A region whose mean score stays below this is noise.
constexpr float kBoxThreshold = 0.5F;
// The finder marks the core of a line; it is grown by this much of its area over its
// perimeter to cover the whole characters.
constexpr double kUnclipRatio = 1.5;
// The reader takes lines this many pixels high.
constexpr int kLineHeight = 48;
// Grey levels by which a column must vary to hold ink.
constexpr int kBlankContrast = 40;
// A blank this much of the text's height wide between Latin characters is a space.
constexpr double kSpaceOfHeight = 0.22;
// A blank this many spaces wide beside a bracket makes it full-width.
constexpr double kFullWidthGap = 1.4;
// Lines read with less confidence than this are dropped as noise.
constexpr float kDropScore = 0.5F;

// When no candidate exists the first one still comes back, so load() fails on a path whose file
// name it can put in its message.
QString first_existing(const QStringList& candidates) {
    for (const QString& path : candidates) {
        if (!path.isEmpty() && QFileInfo::exists(path))
            return path;
    }
    return candidates.isEmpty() ? QString() : candidates.front();
}

QString model_file_name(const QString& path) {
    return QFileInfo(path).fileName();
}

// An RGB picture's pixels as the networks take them: planes in B, G, R order, each value
// mapped by (v / 255 - mean) / std.
void fill_planes(const QImage& rgb, float* out, const float mean[3], const float stdev[3]) {
    // The picture must be Format_RGB888, as three bytes a pixel are read, and `out` must have room
    // for 3 * w * h floats.
    const int w = rgb.width();
    const int h = rgb.height();
    const size_t plane = size_t(w) * size_t(h);
    for (int y = 0; y < h; ++y) {
        // QImage pads its rows to a multiple of four bytes, so each row is fetched by its own
        // pointer and not reckoned from the width.
        const uchar* row = rgb.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            const size_t at = size_t(y) * size_t(w) + size_t(x);
            for (int c = 0; c < 3; ++c) {
                // Plane 0 takes byte 2 (blue) and plane 2 takes byte 0 (red). The mean and
                // deviation are indexed by plane, hence in the same B, G, R order.
                const float v = float(row[x * 3 + (2 - c)]) / 255.0F;
                out[size_t(c) * plane + at] = (v - mean[c]) / stdev[c];
            }
        }
    }
}

QImage with_margin(const QImage& rgb, int margin) {
    // The Mat borrows the QImage's pixels without a copy; the const_cast holds because
    // copyMakeBorder only reads its source. The stride has to be passed on account of the row
    // padding.
    cv::Mat in(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.constBits()),
               size_t(rgb.bytesPerLine()));
    cv::Mat out;
    cv::copyMakeBorder(in, out, margin, margin, margin, margin, cv::BORDER_REPLICATE);
    // The result is 2 * margin larger each way, so coordinates found on it lie `margin` too far
    // right and down until find_lines subtracts it. Rows are copied one at a time because the two
    // libraries may pad them differently.
    QImage framed(out.cols, out.rows, QImage::Format_RGB888);
    for (int y = 0; y < out.rows; ++y)
        std::copy_n(out.ptr<uchar>(y), out.cols * 3, framed.scanLine(y));
    return framed;
}

// Rounds to the nearest multiple, but never to zero: 1000 / 32 = 31.25 gives 31 * 32 = 992, and a
// side of 10 gives 32. The cap of 1920 is itself 60 * 32, so rounding cannot push a side past it.
int round_to_stride(double side) {
    return std::max(kDetectionStride, int(std::lround(side / kDetectionStride)) * kDetectionStride);
}

}  // namespace

PpOcrFiles default_pp_ocr_files(const QString& dir) {
    const QString app_dir = QCoreApplication::applicationDirPath();
    // The order of the folders is their priority.
    const QStringList dirs = !dir.isEmpty() ? QStringList{dir}
                                            : QStringList{
                                                  app_dir + QStringLiteral("/ocr-models"),
                                                  QString::fromUtf8(KESTRUNE_PPOCR_INSTALL_DIR),
                                                  QString::fromUtf8(KESTRUNE_PPOCR_BUILD_DIR),
                                              };
    // Each file is looked up by itself, so the four paths may come from different folders.
    const auto find = [&](const QString& name) {
        QStringList candidates;
        for (const QString& dir : dirs) {
            if (!dir.isEmpty())
                candidates << QDir(dir).filePath(name);
        }
        return first_existing(candidates);
    };
    PpOcrFiles files;
#ifdef _WIN32
    files.runtime = find(QStringLiteral("onnxruntime.dll"));
#else
    files.runtime = find(QStringLiteral("libonnxruntime.so.1"));
#endif
    files.detection = find(QStringLiteral("ch_PP-OCRv4_det_infer.onnx"));
    files.recognition = find(QStringLiteral("ch_PP-OCRv4_rec_infer.onnx"));
    files.dictionary = find(QStringLiteral("ppocr_keys_v1.txt"));
    return files;
}

std::vector<std::vector<TextBox>> order_in_lines(std::vector<TextBox> boxes) {
    // Sorting by middle first means a box can only belong to the latest line or start a new one,
    // which is why the loop below looks at lines.back() alone.
    std::sort(boxes.begin(), boxes.end(), [](const TextBox& a, const TextBox& b) {
        return a.rect.center().y() < b.rect.center().y() ||
               (a.rect.center().y() == b.rect.center().y() && a.rect.left() < b.rect.left());
    });
    std::vector<std::vector<TextBox>> lines;
    for (const TextBox& box : boxes) {
        if (!lines.empty()) {
            // The measure is the line's first box, not its last, so a slightly slanting row cannot
            // drift down into the next one. With a first box from 100 to 139, a middle of 120
            // joins the line and one of 145 starts a new line.
            const QRect& first = lines.back().front().rect;
            const int middle = box.rect.center().y();
            if (middle >= first.top() && middle <= first.bottom()) {
                lines.back().push_back(box);
                continue;
            }
        }
        lines.push_back({box});
    }
    // Within a line the boxes are still ordered by their middles, so they are sorted again by left
    // edge before neighbours are compared.
    for (auto& line : lines) {
        std::sort(line.begin(), line.end(),
                  [](const TextBox& a, const TextBox& b) { return a.rect.left() < b.rect.left(); });
        // The finder sometimes breaks a line at a punctuation mark, the mark in both parts;
        // boxes that touch are read as one, with the context of the whole line.
        std::vector<TextBox> merged;
        for (const TextBox& box : line) {
            if (!merged.empty()) {
                TextBox& last = merged.back();
                // QRect::right() is the last pixel inside the box, hence the - 1; overlapping
                // boxes give a negative gap. With a right of 199 and a left of 208 the gap is 8,
                // and for heights 40 and 36 the limit is 36 / 4 = 9, so the two merge.
                const int gap = box.rect.left() - last.rect.right() - 1;
                if (gap < std::min(last.rect.height(), box.rect.height()) / 4) {
                    last.rect = last.rect.united(box.rect);
                    last.score = std::max(last.score, box.score);
                    continue;
                }
            }
            merged.push_back(box);
        }
        line = std::move(merged);
    }
    return lines;
}

QString decode_line(const float* scores, int steps, int classes, const QStringList& dictionary,
                    float* confidence, std::vector<DecodedChar>* chars) {
    QString text;
    double sum = 0;
    int count = 0;
    int previous = -1;
    // Greedy CTC decoding: the best class of each step counts, repeats collapse, and a blank
    // between two equal classes keeps them apart. Best classes 0, 5, 5, 0, 5 give dictionary entry
    // 4 twice, with steps 1 to 2 and 4 to 4.
    for (int t = 0; t < steps; ++t) {
        const float* row = scores + size_t(t) * size_t(classes);
        const int best = int(std::max_element(row, row + classes) - row);
        if (best != 0 && best != previous) {
            const QString entry =
                best - 1 < dictionary.size() ? dictionary.at(best - 1) : QStringLiteral(" ");
            text += entry;
            if (chars != nullptr)
                chars->push_back({entry, t, t});
            // Only the step where a character first appears enters the mean; its repeats stretch
            // `last` but do not weigh on the confidence. A line with no characters gets confidence
            // 0.
            sum += row[best];
            ++count;
        } else if (best != 0 && chars != nullptr && !chars->empty()) {
            chars->back().last = t;
        }
        // Blanks are remembered too; otherwise a doubled character would be read as one.
        previous = best;
    }
    *confidence = count > 0 ? float(sum / count) : 0.0F;
    return text;
}

namespace {

bool is_wide(const QString& text) {
    if (text.isEmpty())
        return false;
    // Only the first code point decides. Going through UCS-4 joins surrogate pairs, without which
    // the test for 0x20000 and above could never match.
    const char32_t c = text.toUcs4().value(0);
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x3000 && c <= 0x303F) || c >= 0x20000 ||
           c == 0x201C || c == 0x201D || c == 0x2018 || c == 0x2019 || c == 0x2026 || c == 0x2014;
}

// Runs of columns without ink inside the ink's extent, and the width of a space: about a
// quarter of the text's height (letters stand closer).
std::vector<std::pair<int, int>> blank_runs(const QImage& line, int* space_width) {
    const QImage grey = line.convertToFormat(QImage::Format_Grayscale8);
    const int w = grey.width();
    const int h = grey.height();
    // The darkest and lightest value of each column. Comparing their difference finds ink in dark
    // text on light and in light text on dark alike.
    std::vector<uchar> lo(size_t(w), 255);
    std::vector<uchar> hi(size_t(w), 0);
    // These become the first and last rows with contrast, and the height between them sets the
    // space width. Rows 8 to 39 are 32 high, and 0.22 * 32 = 7.04 gives 7 pixels.
    int top = h;
    int bottom = -1;
    for (int y = 0; y < h; ++y) {
        const uchar* row = grey.constScanLine(y);
        const auto [mn, mx] = std::minmax_element(row, row + w);
        if (*mx - *mn > kBlankContrast) {
            top = std::min(top, y);
            bottom = y;
        }
        for (int x = 0; x < w; ++x) {
            lo[size_t(x)] = std::min(lo[size_t(x)], row[x]);
            hi[size_t(x)] = std::max(hi[size_t(x)], row[x]);
        }
    }
    std::vector<std::pair<int, int>> runs;
    // No row has enough contrast, so there are no runs and *space_width keeps the caller's value.
    if (bottom < top)
        return runs;
    *space_width = std::max(2, int(std::lround(kSpaceOfHeight * (bottom - top + 1))));
    int start = -1;
    bool seen_ink = false;
    for (int x = 0; x <= w; ++x) {
        const bool ink = x < w && hi[size_t(x)] - lo[size_t(x)] > kBlankContrast;
        if (!ink && x < w) {
            if (start < 0)
                start = x;
            continue;
        }
        // Runs are half-open, from the first blank column to the ink column that ends them. The
        // blank before the first ink is left out because seen_ink is set only afterwards, and the
        // one after the last ink because no ink column closes it.
        if (start >= 0 && seen_ink && x < w)
            runs.emplace_back(start, x);
        start = -1;
        seen_ink = seen_ink || ink;
    }
    return runs;
}

}  // namespace

void fix_bracket_widths(std::vector<DecodedChar>& chars,
                        const std::vector<std::pair<int, int>>& gaps, double step_width,
                        int wide_gap) {
    // The centre of a character in pixels of the scaled line. For steps 4 to 5 of 8 pixels each,
    // (4 + 5 + 1) * 8 / 2 = 40, the middle of the span from 32 to 48.
    const auto middle = [&](const DecodedChar& c) {
        return (c.first + c.last + 1) * step_width / 2;
    };
    const auto widest_gap_between = [&](const DecodedChar& a, const DecodedChar& b) {
        int widest = 0;
        // A gap counts as between two characters when its own middle lies between theirs, since
        // the steps only roughly tell where a character's ink begins and ends. Without such a gap
        // the width is 0.
        for (const auto& [from, to] : gaps) {
            const double m = (from + to) / 2.0;
            if (m > middle(a) && m < middle(b))
                widest = std::max(widest, to - from);
        }
        return widest;
    };
    // Full-width brackets fall in the ranges of is_wide but are left out here: their width is the
    // very thing in question, so they cannot serve as evidence for a neighbouring bracket.
    const auto is_han = [](const DecodedChar& c) {
        return is_wide(c.text) && c.text != QStringLiteral("（") && c.text != QStringLiteral("）");
    };
    // Unknown marks characters that are not brackets, and brackets with no neighbour on the open
    // side: an opening one at the line's start or a closing one at its end.
    enum Width { Unknown, Half, Full };
    std::vector<Width> width(chars.size(), Unknown);
    // This pass only records widths. The texts are rewritten in the last loop, so no decision
    // depends on a bracket that has already been changed.
    for (size_t i = 0; i < chars.size(); ++i) {
        const QString& t = chars[i].text;
        const bool opening = t == QLatin1String("(") || t == QStringLiteral("（");
        const bool closing = t == QLatin1String(")") || t == QStringLiteral("）");
        if (opening && i > 0) {
            const bool wide = widest_gap_between(chars[i - 1], chars[i]) >= wide_gap;
            width[i] = !is_han(chars[i - 1]) ? Half : wide ? Full : Half;
        } else if (closing && i + 1 < chars.size()) {
            const bool wide = widest_gap_between(chars[i], chars[i + 1]) >= wide_gap;
            width[i] = !is_han(chars[i + 1]) ? Half : wide ? Full : Half;
        }
    }
    // Partners: the nearest opening bracket before a closing one.
    std::vector<size_t> open;
    // The open brackets form a stack, so nested pairs match from the inside out. A closing bracket
    // with nothing open keeps its own finding.
    for (size_t i = 0; i < chars.size(); ++i) {
        const QString& t = chars[i].text;
        if (t == QLatin1String("(") || t == QStringLiteral("（")) {
            open.push_back(i);
        } else if ((t == QLatin1String(")") || t == QStringLiteral("）")) && !open.empty()) {
            const size_t o = open.back();
            open.pop_back();
            // Where the two disagree, the opening one is believed: menu items stand apart
            // after their closing bracket.
            if (width[o] != Unknown) {
                width[i] = width[o];
            } else {
                // An opening bracket at the line's start has no evidence of its own and takes that
                // of its partner. If both are Unknown, they stay so.
                width[o] = width[i];
            }
        }
    }
    for (size_t i = 0; i < chars.size(); ++i) {
        // Ordinary characters and undecided brackets keep the text the reader gave.
        if (width[i] == Unknown)
            continue;
        const bool opening =
            chars[i].text == QLatin1String("(") || chars[i].text == QStringLiteral("（");
        chars[i].text = width[i] == Full ? (opening ? QStringLiteral("（") : QStringLiteral("）"))
                                         : (opening ? QStringLiteral("(") : QStringLiteral(")"));
    }
}

QString with_word_spaces(const std::vector<DecodedChar>& chars,
                         const std::vector<std::pair<int, int>>& gaps, double step_width,
                         int space_width) {
    static const QString narrow = QStringLiteral(".,;:!?'\"`()[]{}·");
    QString text;
    for (size_t i = 0; i < chars.size(); ++i) {
        if (i > 0) {
            const DecodedChar& a = chars[i - 1];
            const DecodedChar& b = chars[i];
            const double a_middle = (a.first + a.last + 1) * step_width / 2;
            const double b_middle = (b.first + b.last + 1) * step_width / 2;
            // A pair that already has a space on either side is passed over, so no space is
            // doubled.
            const bool latin_pair = !is_wide(a.text) && !is_wide(b.text) &&
                                    a.text != QLatin1String(" ") && b.text != QLatin1String(" ");
            const bool beside_mark = narrow.contains(a.text) || narrow.contains(b.text);
            const int wide_enough = beside_mark ? 2 * space_width : space_width;
            const bool gap_between =
                std::any_of(gaps.begin(), gaps.end(), [&](const std::pair<int, int>& gap) {
                    // With a space width of 7 and middles at 40 and 72, a gap from 52 to 60 is 8
                    // wide with its middle at 56, so a space goes in. Beside a comma the same gap
                    // is too narrow, as 14 would be needed.
                    const double middle = (gap.first + gap.second) / 2.0;
                    return gap.second - gap.first >= wide_enough && middle > a_middle &&
                           middle < b_middle;
                });
            if (latin_pair && gap_between)
                text += QLatin1Char(' ');
        }
        text += chars[i].text;
    }
    return text;
}

PpOcr::PpOcr(PpOcrFiles files) : m_files(std::move(files)) {}

// Defined here and not in the header, where OnnxModel is only declared: destroying the unique_ptr
// members needs the complete type.
PpOcr::~PpOcr() = default;

bool PpOcr::load(QString* error) {
    // The networks are set last, after the runtime and dictionary have passed, so both being
    // present means the dictionary is filled too. After a failure the next call goes through the
    // steps again.
    if (m_detection && m_recognition)
        return true;
    const auto damaged = [&](const QString& path, const QString& why) {
        *error =
            QStringLiteral("本地识别模型 %1 缺失或已损坏，无法识别文字。请重新安装本程序。（%2）")
                .arg(model_file_name(path), why);
        return false;
    };
    QString why;
    if (!OnnxModel::runtime_usable(m_files.runtime, &why))
        return damaged(m_files.runtime, why);
    QFile dictionary(m_files.dictionary);
    if (!dictionary.open(QIODevice::ReadOnly))
        return damaged(m_files.dictionary, dictionary.errorString());
    // An earlier attempt may have filled the list and then failed on a model; appending to it
    // would shift the class numbers.
    m_dictionary.clear();
    // An entry's position is its class number minus one, so the order of the file must be kept.
    // Carriage returns are cut so that Windows line endings give the same entries, and the empty
    // piece after a final line feed is dropped.
    for (const QByteArray& line : dictionary.readAll().split('\n')) {
        QString entry = QString::fromUtf8(line);
        if (entry.endsWith(QLatin1Char('\r')))
            entry.chop(1);
        if (!entry.isEmpty())
            m_dictionary << entry;
    }
    // A list cut short would otherwise load, and decode_line would turn the classes beyond its end
    // into spaces.
    if (m_dictionary.size() < 100)
        return damaged(m_files.dictionary, QStringLiteral("too few characters"));

    // The second item of each pair points at the member to fill, so the same steps serve both
    // networks and a failure names the file at fault.
    for (const auto& [path, model] : {std::pair{m_files.detection, &m_detection},
                                      std::pair{m_files.recognition, &m_recognition}}) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return damaged(path, file.errorString());
        *model = OnnxModel::load(m_files.runtime, file.readAll(), &why);
        if (!*model)
            return damaged(path, why);
    }
    return true;
}

std::vector<TextBox> PpOcr::find_lines(const QImage& picture, QString* error) {
    const int margin = kDetectionMargin;
    const QImage framed = with_margin(picture, margin);
    double scale = 1.0;
    const int longest = std::max(framed.width(), framed.height());
    // Pictures are only ever reduced, never enlarged. 2560 x 1440 is framed to 2624 x 1504 and
    // scaled by 1920 / 2624, giving 1920 x 1100.5, and the height is then rounded to 1088.
    if (longest * scale > kDetectionMaxSide)
        scale = double(kDetectionMaxSide) / longest;
    const int w = round_to_stride(framed.width() * scale);
    const int h = round_to_stride(framed.height() * scale);
    const QImage sized = framed.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_RGB888);

    static const float mean[3] = {0.485F, 0.456F, 0.406F};
    static const float stdev[3] = {0.229F, 0.224F, 0.225F};
    Tensor input{{1, 3, h, w}, std::vector<float>(size_t(3) * size_t(w) * size_t(h))};
    fill_planes(sized, input.data.data(), mean, stdev);
    Tensor output;
    if (!m_detection->run(input, &output, error))
        return {};
    // The Mat below reads h * w floats straight from output.data, so the shape has to be checked
    // first.
    if (output.shape.size() != 4 || output.shape[2] != h || output.shape[3] != w) {
        *error = QStringLiteral("unexpected detection output");
        return {};
    }

    // This is a view of output.data, not a copy; `output` must outlive it and stay unchanged.
    cv::Mat scores(h, w, CV_32F, output.data.data());
    cv::Mat mask = scores > kTextThreshold;
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(mask, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);

    // Rounding to the stride changes each side by a different amount, so the way back needs its
    // own factor for each axis.
    const double sx = double(w) / framed.width();
    const double sy = double(h) / framed.height();
    std::vector<TextBox> boxes;
    for (const auto& contour : contours) {
        const cv::Rect r = cv::boundingRect(contour);
        if (std::min(r.width, r.height) < 2)
            continue;
        // The mean score is taken over the region's own shape, not its bounding rectangle, whose
        // corners would pull a slanting line's score down. The mask is only as large as that
        // rectangle, so a copy of the contour is shifted to its corner.
        cv::Mat region_mask = cv::Mat::zeros(r.height, r.width, CV_8U);
        std::vector<std::vector<cv::Point>> shifted{contour};
        for (cv::Point& p : shifted[0])
            p -= r.tl();
        cv::fillPoly(region_mask, shifted, cv::Scalar(1));
        const float score = float(cv::mean(scores(r), region_mask)[0]);
        if (score < kBoxThreshold)
            continue;
        // A very thin contour can enclose an area of 0; the lower bounds keep a little growth and
        // rule out a division by zero.
        const double area = std::max(1.0, cv::contourArea(contour));
        const double perimeter = std::max(1.0, cv::arcLength(contour, true));
        // Added on all four sides. A core of 200 x 20 has area 4000 and perimeter 440, so it grows
        // by 4000 * 1.5 / 440, about 13.6 pixels of the scaled picture.
        const double grow = area * kUnclipRatio / perimeter;
        // The scale is undone before the margin is taken off, because the margin was added before
        // scaling.
        const double left = (r.x - grow) / sx - margin;
        const double top = (r.y - grow) / sy - margin;
        const double right = (r.x + r.width + grow) / sx - margin;
        const double bottom = (r.y + r.height + grow) / sy - margin;
        // Edges are rounded outwards so no part of a character is lost. The - 1 is there because
        // QRect's corner points are both inside the box.
        const QRect box = QRect(QPoint(int(std::floor(left)), int(std::floor(top))),
                                QPoint(int(std::ceil(right)) - 1, int(std::ceil(bottom)) - 1))
                              .intersected(picture.rect());
        // A region lying wholly in the margin is empty after the clipping and goes here. The
        // minimum also assures read_line of a height it can divide by.
        if (box.width() < 3 || box.height() < 3)
            continue;
        boxes.push_back({box, score});
    }
    return boxes;
}

QString PpOcr::read_line(const QImage& picture, const QRect& box, float* confidence,
                         QString* error) {
    const QImage line = picture.copy(box);
    // Keeps the line's proportions at the reader's height: a box of 300 x 40 becomes 360 x 48.
    const int width =
        std::max(1, int(std::ceil(double(kLineHeight) * line.width() / line.height())));
    const QImage sized =
        line.scaled(width, kLineHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_RGB888);
    // These map 0 to 255 onto -1 to 1, unlike the figures in find_lines; each network needs its
    // own.
    static const float mean[3] = {0.5F, 0.5F, 0.5F};
    static const float stdev[3] = {0.5F, 0.5F, 0.5F};
    Tensor input{{1, 3, kLineHeight, width},
                 std::vector<float>(size_t(3) * size_t(width) * kLineHeight)};
    fill_planes(sized, input.data.data(), mean, stdev);
    Tensor output;
    if (!m_recognition->run(input, &output, error))
        return {};
    if (output.shape.size() != 3) {
        *error = QStringLiteral("unexpected recognition output");
        return {};
    }
    std::vector<DecodedChar> chars;
    const int steps = int(output.shape[1]);
    decode_line(output.data.data(), steps, int(output.shape[2]), m_dictionary, confidence, &chars);
    int space_width = 0;
    // Measured on the scaled line, not the original, so the gaps share their pixels with
    // step_width.
    const std::vector<std::pair<int, int>> gaps = blank_runs(sized, &space_width);
    const double step_width = double(width) / std::max(steps, 1);
    // Brackets come before spaces, because with_word_spaces puts none beside a full-width one. A
    // space width of 7 makes the limit 7 * 1.4 = 9.8, rounded to 10.
    fix_bracket_widths(chars, gaps, step_width, int(std::lround(space_width * kFullWidthGap)));
    return with_word_spaces(chars, gaps, step_width, space_width);
}

LocalOcrResult PpOcr::recognise(const QImage& picture, OcrControl& control) {
    LocalOcrResult result;
    QString error;
    if (!load(&error)) {
        result.error = error;
        return result;
    }
    if (picture.isNull() || picture.width() < 2 || picture.height() < 2) {
        result.text = kNoText;
        return result;
    }
    // find_lines and fill_planes read the pixels as three bytes each, so the picture is brought to
    // that format once for both.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    std::vector<TextBox> boxes = find_lines(rgb, &error);
    // No boxes is a valid outcome for a picture without text, so only the error string tells a
    // failure.
    if (!error.isEmpty()) {
        result.error = QStringLiteral("本地识别失败：%1").arg(error);
        return result;
    }
    const auto lines = order_in_lines(std::move(boxes));
    size_t total = 0;
    for (const auto& line : lines)
        total += line.size();
    size_t done = 0;
    QString text;
    QElapsedTimer elapsed;
    // The clock starts after loading and line finding, so deadline_ms is held against the reading
    // alone.
    elapsed.start();
    for (const auto& line : lines) {
        QString joined;
        int previous_right = -1;
        for (const TextBox& box : line) {
            // Cancelling and the deadline are looked at between boxes; a box already being read is
            // finished first. A stopped run returns without the text gathered so far.
            if (control.cancelled.load()) {
                result.stopped = OcrStop::Cancelled;
                return result;
            }
            if (control.deadline_ms > 0 && elapsed.elapsed() > control.deadline_ms) {
                result.stopped = OcrStop::TimedOut;
                return result;
            }
            float confidence = 0;
            const QString part = read_line(rgb, box.rect, &confidence, &error).trimmed();
            if (!error.isEmpty()) {
                result.error = QStringLiteral("本地识别失败：%1").arg(error);
                return result;
            }
            ++done;
            // Boxes dropped below count as done too, so the figure reaches 100 after the last one.
            // Three of eight give 37.
            control.progress.store(int(done * 100 / std::max<size_t>(total, 1)));
            // A dropped box leaves previous_right alone, so the next gap is measured from the last
            // box that was kept.
            if (part.isEmpty() || confidence < kDropScore)
                continue;
            // Boxes of one line further apart than half the height get a space: with a height of
            // 40, a right edge of 200 and a left of 230, 30 exceeds 20. The -1 keeps the first box
            // from getting one.
            if (previous_right >= 0 && box.rect.left() - previous_right > box.rect.height() / 2) {
                joined += QLatin1Char(' ');
            }
            joined += part;
            previous_right = box.rect.right();
        }
        // A line whose boxes were all dropped adds no empty line to the text.
        if (!joined.isEmpty())
            text += joined + QLatin1Char('\n');
    }
    result.text = text.isEmpty() ? kNoText : text;
    return result;
}

}  // namespace kestrune
