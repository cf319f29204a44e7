#include "ocr/scripts.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace kestrune {

namespace {

// Common characters of traditional Chinese whose simplified form is another character, and
// which simplified text does not use. Enough of them in a reading tells traditional text; the
// list need not be whole, only free of characters both writings share.
const QString kTraditionalOnly = QStringLiteral(
    "們個來這說為國時會學發經過對開關門問題點體東車長麼後無與從現實動還進種應將當產機電頭樣間"
    "際認識讓請話語讀書圖館區萬義醫藥療議選擇觀覽歡樂聽聲響號碼網頁線紙張筆記錄類價費買賣購貨"
    "幣銀錢帳單據稅務報導規範標準質檢驗測試證係統計劃設師專習練課級層樓廳寫員隊組織團協論調處"
    "辦顧負責職變斷繼續傳達運遠邊鄉親愛戰爭軍衛護營緊熱鬧許帶繪縮視圓園華農興舉億歲壓陽陰雲靈"
    "風飛飯馬魚鳥黃龍齊齒飲餐髮鬥鐘鐵錯鏡閉閃閒聞陸隨險隱雞離難雙雜須順預領頻顏願顯飄飽驚鬱麥"
    "黨齡儲週參閱見貝訊歷曆極氣漢灣臺舊蘭蟲術衝補製複覺訪詞詩該誰談豐貓財貴貼賽趕輕載輸轉連遊"
    "遲郵鄰針鈕銷鋼鍵陳階雖靜韓頂項額餘駕鬆鮮鳳麗龜優傷僅儀兒內兩冊劇勞勢勝啟喚嗎嚴圍場塊壞壽"
    "夢奪奮婦媽孫寧寬寶屬島帥幫廣廠強彈復徵態慣慶憂懷戲戶擊據擴攝數敵於晝條樹橋權歸殺決況溫滿"
    "潔濟煙燈爺牆狀獎獨獲環畫盡監盤眾確礎禮穩窮競節簡糧紀約紅細終結給絕綠維縣總績罰羅聖聯肅脫"
    "腦臉艦藝蘇蘋裝裡觸訂討訓評詳贊軟較輪辭釋鎮陣養麵緒欄簽遺適鎖騎鴨螢徑檔資匯註誤");

const QSet<QChar>& traditional_only() {
    static const QSet<QChar> set(kTraditionalOnly.begin(), kTraditionalOnly.end());
    return set;
}

// A page is Japanese from this many kana on, or this share of its Chinese characters and kana.
constexpr int kJapaneseKana = 3;
constexpr double kJapaneseShare = 0.05;
// A page is traditional from this many characters of the list on, and this share of its
// Chinese characters: a simplified page may name 臺灣 or quote a shop's sign.
constexpr int kTraditionalChars = 3;
constexpr double kTraditionalShare = 0.06;
// A character Tesseract gives where the models' reader gave none is kept from this certainty
// on (0 to 1): below it, it is more often a stroke of the next character read alone.
constexpr float kSureInsertion = 0.8F;
// A character the models' reader is this sure of keeps its place against one Tesseract is
// less sure of than the second: a traditional character, or in Japanese any Chinese one.
constexpr float kSureModels = 0.97F;
constexpr float kUnsureOther = 0.9F;

bool is_wide_text(QChar c) {
    return is_han(c) || is_kana(c);
}

// Chinese and Japanese text and its own marks: a mark beside them is full-width too.
bool is_wide_context(QChar c) {
    static const QString marks = QStringLiteral("，。、；：？！（）「」『』【】《》〈〉…");
    return is_wide_text(c) || marks.contains(c);
}

}  // namespace

std::optional<LocalLanguage> local_language_from(const QString& word) {
    const QString w = word.trimmed().toLower();
    if (w == QLatin1String("auto"))
        return LocalLanguage::Auto;
    if (w == QLatin1String("zh-hans"))
        return LocalLanguage::Simplified;
    if (w == QLatin1String("zh-hant"))
        return LocalLanguage::Traditional;
    if (w == QLatin1String("ja"))
        return LocalLanguage::Japanese;
    return std::nullopt;
}

QString local_language_word(LocalLanguage language) {
    switch (language) {
        case LocalLanguage::Simplified:
            return QStringLiteral("zh-Hans");
        case LocalLanguage::Traditional:
            return QStringLiteral("zh-Hant");
        case LocalLanguage::Japanese:
            return QStringLiteral("ja");
        case LocalLanguage::Auto:
            break;
    }
    return QStringLiteral("auto");
}

bool is_kana(QChar c) {
    const char16_t u = c.unicode();
    // Hiragana and katakana (the prolonged-sound mark among them), half-width katakana.
    return (u >= 0x3041 && u <= 0x30FF && u != 0x30FB) || (u >= 0xFF66 && u <= 0xFF9F);
}

bool is_han(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3400 && u <= 0x4DBF) ||
           (u >= 0xF900 && u <= 0xFAFF) || u == 0x3005;  // 々
}

bool is_traditional_only(QChar c) {
    return traditional_only().contains(c);
}

LocalLanguage writing_of(const QStringList& lines) {
    int han = 0;
    int kana = 0;
    int traditional = 0;
    for (const QString& line : lines) {
        for (const QChar c : line) {
            if (is_kana(c))
                ++kana;
            else if (is_han(c)) {
                ++han;
                traditional += is_traditional_only(c) ? 1 : 0;
            }
        }
    }
    if (kana >= kJapaneseKana && kana >= kJapaneseShare * (han + kana))
        return LocalLanguage::Japanese;
    if (traditional >= kTraditionalChars && traditional >= kTraditionalShare * han)
        return LocalLanguage::Traditional;
    return LocalLanguage::Simplified;
}

bool holds_cjk(const QString& line) {
    return std::any_of(line.begin(), line.end(), is_wide_text);
}

namespace {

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

// A character only the models' reader saw that stays: a letter or figure, or an ASCII mark
// beside another of its Latin characters (the dot of "(.docx)", the backslash of "D:\工作").
bool kept_as_latin(const std::vector<ScoredChar>& models, const ScoredChar* mine) {
    if (latin(mine->c))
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

}  // namespace

QString merged_traditional(const std::vector<ScoredChar>& models, const QString& other,
                           const std::vector<float>& other_confidence) {
    // Tesseract's text with its characters mended where the two read one place differently.
    // Latin text is the models' reader's: where the two differ, where only the models saw a
    // letter or a mark within Latin text, and where only Tesseract saw a letter (other marks
    // stay Tesseract's: its 。 is right).
    QString out;
    const std::vector<Aligned> places = aligned(models, other);
    for (size_t k = 0; k < places.size(); ++k) {
        const Aligned& place = places[k];
        if (place.theirs < 0) {
            if (kept_as_latin(models, place.mine))
                out += place.mine->c;
            continue;
        }
        if (drawn_control(places, k, other))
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
                // happens to be traditional (存 as 條, 晨 as 農).
                take_mine = is_traditional_only(mine.c) ||
                            (mine.score >= kSureModels && sure < kUnsureOther);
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
        if (place.theirs < 0) {
            if (kept_as_latin(models, place.mine))
                out += place.mine->c;
            continue;
        }
        if (drawn_control(places, k, other))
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

QString with_cjk_marks(const QString& line) {
    // Each ASCII mark and the full-width form it has beside Chinese and Japanese text.
    static const QString ascii = QStringLiteral(",;:?!()");
    static const QString wide = QStringLiteral("，；：？！（）");
    QString out;
    const auto wide_before = [&](qsizetype i) {
        for (qsizetype j = i - 1; j >= 0; --j) {
            if (line[j] != QLatin1Char(' '))
                return is_wide_context(line[j]);
        }
        return false;
    };
    const auto wide_after = [&](qsizetype i) {
        for (qsizetype j = i + 1; j < line.size(); ++j) {
            if (line[j] != QLatin1Char(' '))
                return is_wide_text(line[j]);
        }
        return false;
    };
    bool wide_bracket_open = false;  // a "(" made full-width: its ")" is too
    const bool cjk_line = holds_cjk(line);
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        // A space between two Chinese characters or kana is the other reader's habit.
        if (c == QLatin1Char(' ') && wide_before(i) && wide_after(i))
            continue;
        const qsizetype mark = ascii.indexOf(c);
        // A comma or a colon after a Latin word, before Chinese text or at the line's end, is
        // the sentence's: full-width as well ("支援 macOS，").
        const bool sentence_mark =
            (c == QLatin1Char(',') || c == QLatin1Char(':') || c == QLatin1Char(';')) && cjk_line &&
            (wide_after(i) || i + 1 == line.size());
        const bool widened = c == QLatin1Char('(') ? wide_before(i) || wide_after(i)
                             : c == QLatin1Char(')')
                                 ? wide_bracket_open || wide_before(i)
                                 : mark >= 0 && (wide_before(i) || sentence_mark);
        if (c == QLatin1Char('('))
            wide_bracket_open = widened;
        else if (c == QLatin1Char(')'))
            wide_bracket_open = false;
        if (widened) {
            out += wide[mark];
            continue;
        }
        // A full stop after Chinese or Japanese text, ending the line or before more of it.
        if (c == QLatin1Char('.') && wide_before(i) &&
            (i + 1 == line.size() || wide_after(i) || line[i + 1] == QLatin1Char(' '))) {
            out += QChar(0x3002);
            continue;
        }
        out += c;
    }
    // A space left after a full-width mark, before the next Chinese character, goes too.
    QString tidy;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out[i] == QLatin1Char(' ') && i > 0 && i + 1 < out.size() &&
            (wide.contains(out[i - 1]) || out[i - 1] == QChar(0x3002) ||
             out[i - 1] == QChar(0x3001)) &&
            is_wide_text(out[i + 1]))
            continue;
        tidy += out[i];
    }
    return tidy.trimmed();
}

}  // namespace kestrune
