// The credential file: its bytes decoded in the system's code page, read as INI, and the two
// credential pairs taken from it.

#include "fuzz_support.h"

#include "core/credentials.h"
#include "core/ini_file.h"
#include "platform/system_text.h"

#include <QFile>

#include <utility>

using kestrune::CredentialPair;
using kestrune::IniDocument;
using kestrune::IniSection;

namespace {

bool same_document(const IniDocument& a, const IniDocument& b) {
    if (a.sections.size() != b.sections.size()) {
        return false;
    }
    for (std::size_t s = 0; s < a.sections.size(); ++s) {
        if (a.sections[s].name != b.sections[s].name ||
            a.sections[s].entries != b.sections[s].entries) {
            return false;
        }
    }
    return true;
}

bool ends_in_space(const QString& s) {
    return !s.isEmpty() && s.back().isSpace();
}

// What a successful read promises whatever the text was.
void check_document(const IniDocument& doc) {
    for (std::size_t s = 0; s < doc.sections.size(); ++s) {
        const IniSection& section = doc.sections[s];
        FUZZ_CHECK(!section.name.isEmpty());
        FUZZ_CHECK(doc.section(section.name) == &section);  // names are unique
        for (std::size_t e = 0; e < section.entries.size(); ++e) {
            const auto& [name, value] = section.entries[e];
            FUZZ_CHECK(!name.isEmpty());
            FUZZ_CHECK(name == name.toLower());
            FUZZ_CHECK(!name.contains(QLatin1Char('=')) && !name.contains(QLatin1Char(':')));
            FUZZ_CHECK(!name.front().isSpace() && !ends_in_space(name));
            FUZZ_CHECK(!ends_in_space(value));
            for (std::size_t other = 0; other < e; ++other) {
                FUZZ_CHECK(section.entries[other].first != name);
            }
            // Lookup ignores case, and finds this very entry.
            FUZZ_CHECK(section.value(name) == value);
            const QString upper = name.toUpper();
            if (upper.toLower() == name) {
                FUZZ_CHECK(section.value(upper) == value);
            }
        }
    }
}

void check_parse(const QString& text) {
    const kestrune::IniParse parsed = kestrune::parse_ini(text);
    if (!parsed.document) {
        // The error names a line of the text.
        FUZZ_CHECK(parsed.error.startsWith(QStringLiteral("第 ")));
        const qsizetype end = parsed.error.indexOf(QStringLiteral(" 行："));
        FUZZ_CHECK(end > 2);
        bool ok = false;
        const int line = parsed.error.mid(2, end - 2).toInt(&ok);
        FUZZ_CHECK(ok && line >= 1 && line <= text.count(QLatin1Char('\n')) + 1);
        return;
    }
    FUZZ_CHECK(parsed.error.isEmpty());
    check_document(*parsed.document);

    // The written form reads back as the same document: write_ini indents a value's later
    // lines so that they come back as its continuation.
    const QString written = kestrune::write_ini(*parsed.document);
    const kestrune::IniParse again = kestrune::parse_ini(written);
    FUZZ_CHECK(again.document.has_value());
    FUZZ_CHECK(same_document(*again.document, *parsed.document));
    FUZZ_CHECK(kestrune::write_ini(*again.document) == written);
}

const CredentialPair kOcrDefault{QStringLiteral("fuzz-default-ocr-key"),
                                 QStringLiteral("fuzz-default-ocr-secret")};
const CredentialPair kTranslateDefault{QStringLiteral("fuzz-default-translate-key"),
                                       QStringLiteral("fuzz-default-translate-secret")};

void check_load(const QByteArray& bytes, const std::optional<QString>& text) {
    static const QString path = kestrune_fuzz::scratch_dir() + QLatin1Char('/') +
                                QLatin1String(kestrune::kCredentialFileName);
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(bytes) == bytes.size());
    }
    const kestrune::LoadedCredentials got =
        kestrune::load_credentials(path, kOcrDefault, kTranslateDefault);

    std::optional<CredentialPair> expected;
    if (text) {
        const kestrune::IniParse parsed = kestrune::parse_ini(*text);
        const IniSection* ocr =
            parsed.document ? parsed.document->section(QStringLiteral("ocr")) : nullptr;
        if (ocr) {
            const auto id = ocr->value(QStringLiteral("client_id"));
            const auto secret = ocr->value(QStringLiteral("secret"));
            if (id && secret) {
                expected = CredentialPair{*id, *secret};
            }
        }
    }
    FUZZ_CHECK(got.from_file == expected.has_value());
    if (expected) {
        FUZZ_CHECK(got.problem.isEmpty());
        FUZZ_CHECK(got.ocr == *expected);
        FUZZ_CHECK(got.translate == *expected);
    } else {
        // A file that cannot serve leaves both defaults, each in its own place, and says why.
        FUZZ_CHECK(!got.problem.isEmpty());
        FUZZ_CHECK(got.ocr == kOcrDefault);
        FUZZ_CHECK(got.translate == kTranslateDefault);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    // Outside Windows the system's code page is UTF-8. Decoding refuses rather than
    // substitutes, so what decodes is exactly strict UTF-8 and encodes back to the same bytes
    // (a leading byte-order mark is not part of the text).
    QString decoded;
    const bool ok = kestrune::decode_system_text(bytes, &decoded);
    const std::optional<QString> strict =
        kestrune_fuzz::decode_utf8_strict(kestrune_fuzz::without_utf8_bom(bytes));
    FUZZ_CHECK(ok == strict.has_value());
    if (ok) {
        FUZZ_CHECK(decoded == *strict);
        QByteArray encoded;
        FUZZ_CHECK(kestrune::platform::encode_system_text(decoded, &encoded));
        FUZZ_CHECK(encoded == kestrune_fuzz::without_utf8_bom(bytes));
    }

    // The reader takes any text, also the one a broken file would give with substitutes.
    check_parse(ok ? decoded : kestrune_fuzz::text_from_bytes(bytes));
    check_load(bytes, ok ? std::optional<QString>(decoded) : std::nullopt);
    return 0;
}
