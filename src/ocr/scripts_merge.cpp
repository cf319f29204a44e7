// The two readings of a traditional Chinese or Japanese line put together: Tesseract's, read
// with the data for the writing, and the models' reader's, which reads Latin text better.

#include "ocr/scripts.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kestrune {

namespace {

// A character Tesseract gives where the models' reader gave none is kept from this certainty
// on (0 to 1): below it, it is more often a stroke of the next character read alone.
constexpr float kSureInsertion = 0.8F;
// A character the models' reader is this sure of keeps its place against one Tesseract is
// less sure of than the second: a traditional character, or in Japanese any Chinese one.
constexpr float kSureModels = 0.97F;
constexpr float kUnsureOther = 0.9F;
// The line's pitch is told from this many steps between the models' characters at least.
constexpr size_t kLeastSteps = 3;

// One place of the two readings aligned: the models' character, Tesseract's (its index), or
// both where the two read the place, alike or not.
struct Aligned {
    const ScoredChar* mine = nullptr;
    qsizetype theirs = -1;
};

// A character with its full-width form taken as the ASCII one: the models' reader gives a
// Chinese line's comma full-width, Tesseract ASCII (the marks' widths are set afterwards).
QChar narrow_form(QChar c) {
    const char16_t u = c.unicode();
    if (u >= 0xFF01 && u <= 0xFF5E)
        return QChar(char16_t(u - 0xFEE0));
    return u == 0x3002 ? QLatin1Char('.') : c;  // 。
}

bool latin(QChar c) {
    return c.unicode() < 0x80 && c.isLetterOrNumber();
}

// A letter, figure or ASCII mark: Latin text, which the models' reader reads better than
// Tesseract's Chinese and Japanese data (O for 0, "sg" for "xlsx", "DA" for "D:\").
bool ascii_text(QChar c) {
    return c.unicode() > 0x20 && c.unicode() < 0x7F;
}

// The two aligned character by character (the models' white space aside) by their edit
// distance, from the start; a mark read in either width is the same mark. Latin text read as
// another character costs more than one read as another Latin one, so that a path's letters
// and marks pair with Tesseract's (C:\ユーザー read as Ciユーザー) rather than with its kana.
std::vector<Aligned> aligned(const std::vector<ScoredChar>& models, const QString& b) {
    std::vector<const ScoredChar*> a;
    for (const ScoredChar& c : models)
        if (!c.c.isSpace())
            a.push_back(&c);
    const size_t n = a.size();
    const size_t m = size_t(b.size());
    std::vector<std::vector<int>> cost(n + 1, std::vector<int>(m + 1, 0));
    constexpr int kMissed = 2;
    for (size_t i = 0; i <= n; ++i)
        cost[i][0] = kMissed * int(i);
    for (size_t j = 0; j <= m; ++j)
        cost[0][j] = kMissed * int(j);
    const auto differ = [&](size_t i, size_t j) {
        const QChar x = a[i]->c;
        const QChar y = b[qsizetype(j)];
        if (narrow_form(x) == narrow_form(y))
            return 0;
        return (x.unicode() < 0x80) == (y.unicode() < 0x80) ? 2 : 3;
    };
    for (size_t i = 1; i <= n; ++i) {
        for (size_t j = 1; j <= m; ++j)
            cost[i][j] = std::min({cost[i - 1][j] + kMissed, cost[i][j - 1] + kMissed,
                                   cost[i - 1][j - 1] + differ(i - 1, j - 1)});
    }
    std::vector<Aligned> places;
    size_t i = n;
    size_t j = m;
    while (i > 0 || j > 0) {
        if (j == 0) {
            places.push_back({a[--i], -1});
        } else if (i > 0 && cost[i][j] == cost[i - 1][j - 1] + differ(i - 1, j - 1)) {
            places.push_back({a[--i], qsizetype(--j)});
        } else if (i > 0 && cost[i][j] == cost[i - 1][j] + kMissed) {
            places.push_back({a[--i], -1});
        } else {
            places.push_back({nullptr, qsizetype(--j)});
        }
    }
    std::reverse(places.begin(), places.end());
    return places;
}

float confidence_of(const std::vector<float>& confidence, qsizetype j) {
    return size_t(j) < confidence.size() ? confidence[size_t(j)] / 100.0F : 0.0F;
}

// A character only the models' reader saw that stays: a letter or figure, a path's separator
// (between two folders' Chinese names too: 工作\專案), or an ASCII mark beside another of its
// Latin characters (the dot of "(.docx)", the colon of "D:").
bool kept_as_latin(const std::vector<ScoredChar>& models, const ScoredChar* mine) {
    if (latin(mine->c) || mine->c == QLatin1Char('\\') || mine->c == QLatin1Char('/'))
        return true;
    if (!ascii_text(mine->c))
        return false;
    const size_t i = size_t(mine - models.data());
    return (i > 0 && ascii_text(models[i - 1].c)) ||
           (i + 1 < models.size() && ascii_text(models[i + 1].c));
}

// A checkbox or radio button before a label: Tesseract reads it as the character it looks like
// (口 for an empty box); the models' reader knows those characters, and gave none there.
bool drawn_control(const std::vector<Aligned>& places, size_t k, const QString& other) {
    static const QString controls = QStringLiteral("口□○〇◯◎●☐☑☒回田");
    for (size_t before = 0; before < k; ++before) {
        if (places[before].mine != nullptr)
            return false;
    }
    const Aligned& place = places[k];
    return place.mine == nullptr && place.theirs >= 0 && controls.contains(other[place.theirs]);
}

// Tesseract now and then reads one character as two (鳥 as 人鳥). Between two Chinese
// characters the models placed, there is room for as many more as their distance holds at the
// line's pitch: of the characters only Tesseract saw there, the surest that fit stay. Where
// nothing tells the pitch, all stay. Not in Japanese lines, where the models' reader places
// the kana it does not know as it places nothing else.
std::vector<bool> crowded_out(const std::vector<Aligned>& places,
                              const std::vector<float>& other_confidence) {
    std::vector<bool> out(places.size(), false);
    const auto placed_wide = [&](size_t k) {
        const ScoredChar* mine = places[k].mine;
        return mine != nullptr && mine->x >= 0 && (is_han(mine->c) || is_kana(mine->c));
    };
    // The pitch from neighbours both readers read side by side: the models' reader leaves out
    // many kana, and the steps across them are wider.
    std::vector<double> steps;
    for (size_t k = 1; k < places.size(); ++k) {
        if (placed_wide(k - 1) && placed_wide(k) && places[k - 1].theirs >= 0 &&
            places[k].theirs >= 0)
            steps.push_back(places[k].mine->x - places[k - 1].mine->x);
    }
    if (steps.size() < kLeastSteps)
        return out;
    std::nth_element(steps.begin(), steps.begin() + std::ptrdiff_t(steps.size() / 2), steps.end());
    const double pitch = steps[steps.size() / 2];
    if (pitch <= 0)
        return out;
    size_t before = places.size();  // the last placed wide character's place
    for (size_t k = 0; k < places.size(); ++k) {
        if (!placed_wide(k))
            continue;
        const ScoredChar* mine = places[k].mine;
        if (before < places.size()) {
            std::vector<size_t> theirs_only;
            for (size_t j = before + 1; j < k; ++j) {
                if (places[j].mine == nullptr && places[j].theirs >= 0)
                    theirs_only.push_back(j);
            }
            const double room = std::round((mine->x - places[before].mine->x) / pitch) - 1;
            if (double(theirs_only.size()) > room) {
                std::sort(theirs_only.begin(), theirs_only.end(), [&](size_t a, size_t b) {
                    return confidence_of(other_confidence, places[a].theirs) >
                           confidence_of(other_confidence, places[b].theirs);
                });
                for (size_t n = size_t(std::max(0.0, room)); n < theirs_only.size(); ++n)
                    out[theirs_only[n]] = true;
            }
        }
        before = k;
    }
    return out;
}

// What both merges do alike at place `k`, before their own rules: a character only the
// models' reader saw stays where it is Latin text, and a drawn control or a character read
// twice (`crowded`, where given) goes. True where that settles the place.
bool settled_alike(const std::vector<ScoredChar>& models, const std::vector<Aligned>& places,
                   size_t k, const QString& other, const std::vector<bool>& crowded, QString* out) {
    const Aligned& place = places[k];
    if (place.theirs < 0) {
        if (kept_as_latin(models, place.mine))
            *out += place.mine->c;
        return true;
    }
    return drawn_control(places, k, other) || (k < crowded.size() && crowded[k]);
}

}  // namespace

QString merged_traditional(const std::vector<ScoredChar>& models, const QString& other,
                           const std::vector<float>& other_confidence, const QSet<QChar>& known) {
    // Tesseract's text with its characters mended where the two read one place differently.
    // Latin text is the models' reader's: where the two differ, where only the models saw a
    // letter or a mark within Latin text, and where only Tesseract saw a letter (other marks
    // stay Tesseract's: its 。 is right).
    QString out;
    const std::vector<Aligned> places = aligned(models, other);
    const std::vector<bool> crowded = crowded_out(places, other_confidence);
    for (size_t k = 0; k < places.size(); ++k) {
        const Aligned& place = places[k];
        if (settled_alike(models, places, k, other, crowded, &out))
            continue;
        const QChar theirs = other[place.theirs];
        const float sure = confidence_of(other_confidence, place.theirs);
        if (place.mine == nullptr) {
            // A character only Tesseract saw: kept where it is sure of it, and no letter.
            if (sure >= kSureInsertion && !latin(theirs))
                out += theirs;
            continue;
        }
        const ScoredChar& mine = *place.mine;
        bool take_mine = false;
        if (theirs.isSpace() && latin(mine.c)) {
            take_mine = true;  // a letter Tesseract took for a gap
        } else if (narrow_form(theirs) != narrow_form(mine.c) && !theirs.isSpace()) {
            if (ascii_text(mine.c) && ascii_text(theirs))
                take_mine = true;
            else if (is_traditional_only(mine.c) != is_traditional_only(theirs))
                // The models' reader gives a character it knows for one it lacks, often sure
                // of it (陵 for 陸), so the traditional one wins; but not where the models are
                // sure and Tesseract is not: there it took strokes for a character that
                // happens to be traditional (存 as 條, 晨 as 農). Nor where the models knew
                // Tesseract's character and were surer of their own (借 against 們).
                take_mine =
                    is_traditional_only(mine.c) ||
                    (mine.score >= kSureModels &&
                     (sure < kUnsureOther || (known.contains(theirs) && mine.score > sure)));
            else
                take_mine = mine.score > sure;
        }
        out += take_mine ? mine.c : theirs;
    }
    return out;
}

QString merged_japanese(const std::vector<ScoredChar>& models, const QString& other,
                        const std::vector<float>& other_confidence) {
    // Tesseract's text: the models' reader knows few kana, and what only it saw goes, but for
    // the letters and marks of Latin text. Where it is sure of a Chinese character that
    // Tesseract doubts (保存 read as 保邊), its own stays; not where Tesseract is sure too (别 for
    // 別: a simplified form the reader gives).
    QString out;
    const std::vector<Aligned> places = aligned(models, other);
    for (size_t k = 0; k < places.size(); ++k) {
        const Aligned& place = places[k];
        if (settled_alike(models, places, k, other, {}, &out))
            continue;
        const QChar theirs = other[place.theirs];
        // Where one of the two is an ASCII mark, the models' reading of a path stays ("C:" read
        // as "Ci"); between two letters Tesseract's Japanese data read the case better.
        if (place.mine != nullptr && ascii_text(place.mine->c) && ascii_text(theirs) &&
            !(latin(place.mine->c) && latin(theirs))) {
            out += place.mine->c;
            continue;
        }
        // Only a Chinese character for another: a kana it looks like (ロ for 口, カ for 力) is
        // Tesseract's to read.
        const bool take_mine = place.mine != nullptr && theirs != place.mine->c && is_han(theirs) &&
                               is_han(place.mine->c) && place.mine->score >= kSureModels &&
                               confidence_of(other_confidence, place.theirs) < kUnsureOther;
        out += take_mine ? place.mine->c : theirs;
    }
    return out;
}

QString with_mark_widths_of(const QString& laid_out, const QString& line) {
    std::vector<ScoredChar> models;
    for (const QChar c : laid_out)
        models.push_back({c, 1});
    QString out = line;
    for (const Aligned& place : aligned(models, line)) {
        if (place.mine == nullptr || place.theirs < 0)
            continue;
        const QChar mine = place.mine->c;
        const QChar theirs = line[place.theirs];
        // Only brackets and colons: the blank beside them tells their width, where a comma's
        // or a full stop's is the sentence's (支援 macOS，).
        if (mine != theirs && narrow_form(mine) == narrow_form(theirs) &&
            QStringLiteral("():").contains(narrow_form(mine)))
            out[place.theirs] = mine;
    }
    return out;
}

}  // namespace kestrune
