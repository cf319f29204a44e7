#pragma once

// Text the benchmarks fill panes and documents with.

#include <QString>

#include <cstdint>
#include <iterator>

namespace kestrune::bench {

// Lines of 10 to 80 characters mixing ASCII words, digits and Chinese, about `bytes` long in
// UTF-8, each ending in a line feed. Deterministic: the same seed gives the same text.
inline QString mixed_text(qsizetype bytes, std::uint32_t seed = 12345,
                          qsizetype* line_count = nullptr) {
    static const char* const kAscii[] = {"the",  "quick", "brown", "fox",   "jumps", "over",
                                         "lazy", "dog",   "OCR",   "0.25",  "2024",  "text",
                                         "line", "pane",  "Qt6",   "hello", "world", "x"};
    static const char16_t kHan[] =
        u"屏幕取字一拖即得识别工具文本图片复制粘贴翻译中文英文段落整理"
        u"网络连接错误百度接口字符统计窗口按钮菜单剪贴板截图区域";
    const qsizetype han_count = static_cast<qsizetype>(std::size(kHan)) - 1;
    QString out;
    out.reserve(bytes / 2);
    const auto next = [&seed](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    qsizetype utf8 = 0;
    qsizetype lines = 0;
    while (utf8 < bytes) {
        const qsizetype target = 10 + next(71);
        qsizetype len = 0;
        while (len < target) {
            if (next(2) == 0) {
                const QString word = QString::fromLatin1(kAscii[next(std::size(kAscii))]);
                out += word;
                out += QLatin1Char(' ');
                len += word.size() + 1;
                utf8 += word.size() + 1;
            } else {
                const int run = 1 + static_cast<int>(next(8));
                for (int i = 0; i < run; ++i) {
                    out += QChar(kHan[next(static_cast<std::uint32_t>(han_count))]);
                }
                len += run;
                utf8 += 3 * run;
            }
        }
        out += QLatin1Char('\n');
        ++utf8;
        ++lines;
    }
    if (line_count) {
        *line_count = lines;
    }
    return out;
}

}  // namespace kestrune::bench
