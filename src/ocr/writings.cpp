// The models' engine on traditional Chinese and Japanese: lines read again with Tesseract.

#include "ocr/pp_ocr.h"

#include "ocr/line_finder.h"
#include "ocr/parallel.h"
#include "ocr/pp_ocr_shared.h"
#include "ocr/scripts.h"
#include "ocr/tesseract_lines.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace kestrune {

using namespace pp_ocr;

namespace {

// A line the reader read with less certainty than this may be in a writing it does not know;
// this many such lines, of a sentence's width at least (a menu's short items are doubtful as
// often, and tell little), are read as Japanese to tell.
constexpr double kDoubtfulLine = 0.95;
// A line read as fewer characters than this share of the squares its box holds is doubtful too.
constexpr double kFewCharacters = 0.4;
// ... and so is one with a stretch of ink this many heights wide that it placed no character in.
constexpr double kUnreadInk = 1.5;
constexpr size_t kProbedLines = 2;
constexpr int kProbedWidth = 8;
constexpr int kProbedShortWidth = 2;
constexpr double kShortLineKana = 0.25;
// Another reader's line with fewer Chinese characters and kana than this share of the models'
// reading of it is a failed reading.
constexpr double kOtherReaderShare = 0.6;
// What Tesseract reads in a box the models' reader gave nothing for (or a mark alone) is kept
// from this many Chinese characters or kana on, read with this mean confidence (0 to 100) at
// least.
constexpr long kLeastOfEmptyBox = 2;
constexpr double kSureOfEmptyBox = 75;
// A Latin line of a Japanese page with a character the models' reader is less sure of than
// this may hold katakana it read as marks.
constexpr float kDoubtedLatin = 0.6F;

// A line the models' reader gave no letter, figure or character for (nothing, or a mark alone).
bool reads_as_nothing(const QString& text) {
    return std::none_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

// The widest stretch of a box's ink the reader placed no character in: between two of its
// characters, or from one to the box's end, less the blanks within it.
double widest_unread_ink(const ReadBox& box) {
    std::vector<double> stops{double(box.rect.left())};
    for (const PlacedChar& c : box.chars)
        stops.push_back(c.x);
    stops.push_back(double(box.rect.right() + 1));
    std::sort(stops.begin(), stops.end());
    double widest = 0;
    for (size_t k = 0; k + 1 < stops.size(); ++k) {
        const double from = stops[k];
        const double to = stops[k + 1];
        double ink = to - from;
        for (const auto& [blank_from, blank_to] : box.blanks)
            ink -= std::max(0.0, std::min(to, blank_to) - std::max(from, blank_from));
        widest = std::max(widest, ink);
    }
    return widest;
}

}  // namespace

TesseractLines& PpOcr::other_reader(bool japanese, bool vertical) {
    std::unique_ptr<TesseractLines>& other =
        vertical ? (japanese ? m_japanese_columns : m_traditional_columns)
                 : (japanese ? m_japanese : m_traditional);
    if (!other) {
        const QString name = japanese ? QStringLiteral("jpn") : QStringLiteral("chi_tra");
        other = std::make_unique<TesseractLines>(vertical ? name + QStringLiteral("_vert") : name,
                                                 m_tessdata_dir, vertical);
    }
    return *other;
}

size_t PpOcr::tesseract_engines() const {
    size_t made = 0;
    for (const auto* other :
         {&m_traditional, &m_japanese, &m_traditional_columns, &m_japanese_columns}) {
        if (*other)
            made += (*other)->engines_made();
    }
    return made;
}

namespace {

// A line read by one of Tesseract's readers: which box of which picture, and the reading
// (none where the reader could not be loaded, or the line was not read).
struct LineJob {
    TesseractLines* reader;
    const QImage* picture;
    QRect box;
    std::optional<OtherReading>* out;
    bool probe = false;        // read to tell whether the page is Japanese
    bool speculative = false;  // needed only if the probe finds no Japanese
};

}  // namespace

std::vector<size_t> doubtful_lines(const std::vector<ReadBox>& level,
                                   const std::vector<double>& confidence, bool columns,
                                   bool* short_lines) {
    // The simplified reader knows few kana: on Japanese text it gives a few Chinese characters
    // and little certainty. Its doubtful lines, the widest first, are the ones to ask.
    // A page of short lines only (a menu) has its doubtful lines of a word or two asked.
    const auto wide = [&](size_t i, int width) {
        const QRect& box = level[i].rect;
        return columns || box.width() >= width * box.height();
    };
    // Sure of the few characters it gave, it may still have left out most of the line (the
    // kana of ネットワークに接続できません。 read as 接。), or all of it but a mark (？): a line
    // holds about as many Chinese characters or kana as its box is heights wide. Or it left
    // out a word among figures (1,312,768 バイト read as 1,312,768): ink of a character or two
    // where it placed none.
    const auto left_out = [&](size_t i) {
        const QRect& box = level[i].rect;
        const QString& text = level[i].text;
        if (box.isEmpty())
            return false;
        if (reads_as_nothing(text))
            return true;
        return holds_cjk(text) &&
               (double(text.size()) < kFewCharacters * box.width() / std::max(1, box.height()) ||
                widest_unread_ink(level[i]) >= kUnreadInk * box.height());
    };
    const auto doubtful_of_width = [&](int width) {
        std::vector<size_t> found;
        for (size_t i = 0; i < level.size(); ++i) {
            const bool unsure = holds_cjk(level[i].text) && confidence[i] < kDoubtfulLine;
            if ((unsure || left_out(i)) && wide(i, width))
                found.push_back(i);
        }
        return found;
    };
    std::vector<size_t> doubtful = doubtful_of_width(kProbedWidth);
    const bool all_short = std::none_of(level.begin(), level.end(), [](const ReadBox& b) {
        return b.rect.width() >= kProbedWidth * b.rect.height();
    });
    *short_lines = doubtful.empty() && all_short;
    if (*short_lines) {
        doubtful = doubtful_of_width(kProbedShortWidth);
    } else {
        // Shorter lines the reader left out most of are asked too where too few sentences
        // are doubtful (a form's labels: プロパティ, サイズ).
        for (size_t i = 0; i < level.size(); ++i) {
            if (left_out(i) && wide(i, kProbedShortWidth) && !wide(i, kProbedWidth))
                doubtful.push_back(i);
        }
    }
    // What the reader left out tells more than what it doubted; the wider, the more.
    std::sort(doubtful.begin(), doubtful.end(), [&](size_t a, size_t b) {
        const bool out_a = left_out(a);
        const bool out_b = left_out(b);
        if (out_a != out_b)
            return out_a;
        return level[a].rect.width() > level[b].rect.width();
    });
    doubtful.resize(std::min(doubtful.size(), kProbedLines));
    return doubtful;
}

bool PpOcr::read_other_writing(const QImage& rgb, PageReading* page, OcrControl& control,
                               const QElapsedTimer& elapsed, bool columns, QString* reader,
                               const ColumnsPage* columns_page) {
    LocalLanguage writing = m_language;
    if (writing == LocalLanguage::Auto) {
        QStringList lines;
        for (const ReadBox& box : page->level)
            lines << box.text;
        writing = writing_of(lines);
    }
    const size_t count = page->level.size();
    // Lines with Chinese characters or kana; Latin lines stay as the models read them. A box
    // the simplified reader gave nothing for is read too (kana it does not know: キャンセル),
    // and what Tesseract gives for it kept only where it is characters it is sure of (a title
    // bar's buttons and icons give it strokes).
    std::vector<size_t> wanted;
    for (size_t i = 0; i < count; ++i) {
        const ReadBox& box = page->level[i];
        if (holds_cjk(box.text) || (reads_as_nothing(box.text) && !box.rect.isEmpty()))
            wanted.push_back(i);
    }
    std::vector<std::optional<OtherReading>> as_japanese(count);
    std::vector<std::optional<OtherReading>> as_traditional(count);
    std::vector<std::optional<OtherReading>> as_column(count);
    std::vector<LineJob> jobs;
    const auto job = [&](TesseractLines& by, size_t i,
                         std::vector<std::optional<OtherReading>>& into) {
        const QRect box = with_ink_above_below(rgb, page->level[i].rect, kInkAboveBelow);
        return LineJob{&by, &rgb, with_ground_beside(rgb, box, kGroundBeside), &into[i]};
    };
    const auto halted = [&] {
        return control.cancelled.load() ||
               (control.deadline_ms > 0 && elapsed.elapsed() > control.deadline_ms);
    };
    std::atomic<bool> found_japanese{false};
    std::atomic<size_t> probes_left{0};
    bool short_lines = false;
    std::vector<size_t> probed;
    const auto tells_japanese = [&] {
        // Kana among what the doubtful lines read as Japanese give tell a Japanese page; on a
        // menu one kana among few characters tells (開く, 閉じる).
        QStringList read;
        long kana = 0;
        long han = 0;
        for (const size_t i : probed) {
            // In a box the models gave nothing for, the strokes of an icon or a frame read as
            // kana too (ロ, ー): only a sure reading tells.
            const bool sure =
                as_japanese[i] && (!reads_as_nothing(page->level[i].text) ||
                                   as_japanese[i]->mean_confidence() >= kSureOfEmptyBox);
            const QString line = sure ? TesseractLines::tidied(as_japanese[i]->text) : QString();
            kana += std::count_if(line.begin(), line.end(), is_kana);
            han += std::count_if(line.begin(), line.end(), is_han);
            read << line;
        }
        if (short_lines && kana > 0 && double(kana) >= kShortLineKana * double(kana + han))
            return true;
        return writing_of(read) == LocalLanguage::Japanese;
    };
    const auto run = [&] {
        probes_left = size_t(
            std::count_if(jobs.begin(), jobs.end(), [](const LineJob& j) { return j.probe; }));
        for_each_index(jobs.size(), reading_threads(), [&](size_t k) {
            if (halted())
                return false;
            LineJob& j = jobs[k];
            if (j.speculative && found_japanese.load())
                return true;
            *j.out = j.reader->read_raw(*j.picture, j.box);
            if (j.probe && --probes_left == 0)
                found_japanese = tells_japanese();
            return true;
        });
        return !halted();
    };
    // Japanese kanji are written in many of the forms traditional Chinese uses (東, 館, 術):
    // a page that looks traditional, or simplified with doubtful lines, may be Japanese.
    if (m_language == LocalLanguage::Auto && writing != LocalLanguage::Japanese &&
        other_reader(true).available()) {
        probed = doubtful_lines(page->level, page->level_confidence, columns, &short_lines);
        for (const size_t i : probed) {
            jobs.push_back(job(other_reader(true), i, as_japanese));
            jobs.back().probe = true;
        }
    }
    // A page that looks traditional is read as such beside the probe, which seldom finds
    // it Japanese: the two then take about the time of one.
    if (writing == LocalLanguage::Traditional && other_reader(false).available()) {
        for (const size_t i : wanted) {
            jobs.push_back(job(other_reader(false), i, as_traditional));
            jobs.back().speculative = !probed.empty();
        }
    }
    if (!run())
        return false;
    if (!probed.empty() && found_japanese.load())
        writing = LocalLanguage::Japanese;
    if (writing != LocalLanguage::Traditional && writing != LocalLanguage::Japanese)
        return true;
    const bool japanese = writing == LocalLanguage::Japanese;
    TesseractLines* other = &other_reader(japanese);
    const QString name = japanese ? QStringLiteral("日文") : QStringLiteral("繁体中文");
    if (!other->available()) {
        *reader = QStringLiteral("缺少%1语言数据 %2.traineddata，按简体中文识别")
                      .arg(name, other->language());
        return true;
    }
    // On a Japanese page the reader gives katakana among Latin text as marks it doubts
    // ("1,312,768 バイト" as "1,312,768 /<"): such a line is read again, and taken only where
    // the kana come back.
    std::vector<bool> latin_doubt(count, false);
    if (japanese) {
        for (size_t i = 0; i < count; ++i) {
            const ReadBox& box = page->level[i];
            if (holds_cjk(box.text) || reads_as_nothing(box.text))
                continue;
            if (std::any_of(box.chars.begin(), box.chars.end(),
                            [](const PlacedChar& c) { return c.score < kDoubtedLatin; })) {
                latin_doubt[i] = true;
                wanted.push_back(i);
            }
        }
    }
    // A row of a page of Japanese columns is read as the column it was made of, with the data
    // for columns where they are there: those keep the column's kana and marks (。 stands at
    // its top right). Traditional columns stay read as rows: the traditional data for columns
    // misread serif type (曉 as 時) and drop a column's end.
    std::vector<int> column_of(count, -1);
    if (columns_page != nullptr && japanese && other_reader(true, true).available()) {
        std::vector<bool> taken(columns_page->rows.size(), false);
        for (size_t i = 0; i < count; ++i) {
            for (size_t r = 0; r < columns_page->rows.size(); ++r) {
                if (columns_page->rows[r].contains(page->level[i].rect.center()) && !taken[r]) {
                    column_of[i] = int(r);
                    taken[r] = true;
                }
            }
        }
    }
    std::vector<std::optional<OtherReading>>& readings = japanese ? as_japanese : as_traditional;
    std::vector<std::optional<OtherReading>*> reading_of(count, nullptr);
    jobs.clear();
    for (const size_t i : wanted) {
        const int column = column_of[i];
        if (column >= 0) {
            const QImage& original = columns_page->original;
            jobs.push_back(LineJob{
                &other_reader(true, true), &original,
                with_ground_beside(original, columns_page->columns[size_t(column)], kGroundBeside),
                &as_column[i]});
            reading_of[i] = &as_column[i];
        } else {
            if (!readings[i])
                jobs.push_back(job(*other, i, readings));
            reading_of[i] = &readings[i];
        }
    }
    if (!run())
        return false;
    const auto cjk_count = [](const QString& t) {
        return std::count_if(t.begin(), t.end(), [](QChar c) { return holds_cjk(QString(c)); });
    };
    bool unloadable = false;
    for (const size_t i : wanted) {
        ReadBox& box = page->level[i];
        const std::optional<OtherReading>& raw = *reading_of[i];
        if (!raw) {
            unloadable = true;
            continue;
        }
        // On a page of columns every row is characters: one the models' reader dropped
        // (characters it does not know) is taken as Tesseract reads it.
        if (reads_as_nothing(box.text) && !columns) {
            if (cjk_count(raw->text) < kLeastOfEmptyBox || raw->confidence.empty() ||
                raw->mean_confidence() < kSureOfEmptyBox)
                continue;
        }
        std::vector<ScoredChar> models;
        for (const PlacedChar& c : box.chars) {
            for (const QChar q : c.text)
                models.push_back({q, c.score, c.x});
        }
        const QString text = with_mark_widths_of(
            box.text,
            TesseractLines::tidied(
                japanese ? merged_japanese(models, raw->text, raw->confidence)
                         : merged_traditional(models, raw->text, raw->confidence, m_known)));
        if (latin_doubt[i] && std::none_of(text.begin(), text.end(), is_kana))
            continue;
        // Tesseract now and then gives little or nothing for a line the models read (letters
        // set wide apart): the models' reading stays.
        if (cjk_count(text) < kOtherReaderShare * cjk_count(box.text))
            continue;
        // Its places are Tesseract's, not the models' reader's: laid out by the box.
        box.text = text;
        box.chars.clear();
        box.blanks.clear();
    }
    *reader = unloadable ? QStringLiteral("%1语言数据 %2.traineddata 无法载入，按简体中文识别")
                               .arg(name, other->language())
                         : QStringLiteral("%1由 Tesseract（%2）识别").arg(name, other->language());
    return true;
}

}  // namespace kestrune
