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
