/*
 * Turns the text of a string table into a hash of keys and values with a single-pass, hand-written
 * parser. Loading reads the file's bytes, picks a decoder by the byte-order mark and passes the
 * text on to the same parse that serves text from memory. The parser keeps one position that only
 * moves forward; its helpers advance it past what they accept. The first failure ends the run
 * without a table, so a partly read one is not returned.
 */
#include "settings/StringTable.h"

#include <QFile>
#include <QStringDecoder>

namespace mosaro {
namespace {

class Parser {
public:
    explicit Parser(const QString& text) : s_(text) {}

    std::optional<QHash<QString, QString>> run(QString* error) {
        QHash<QString, QString> entries;
        for (;;) {
            // Only here is an unterminated comment reported as such. Inside an entry the same skip
            // leaves the position at the end of the text, so the take or quoted that follows fails
            // and the message names what was expected there.
            if (!skipSpaceAndComments()) {
                return fail(error, QStringLiteral("unterminated comment"));
            }
            if (pos_ >= s_.size()) {
                return entries;
            }
            auto key = quoted();
            if (!key) {
                return fail(error, QStringLiteral("expected a quoted key"));
            }
            skipSpaceAndComments();
            if (!take(QLatin1Char('='))) {
                return fail(error, QStringLiteral("expected '='"));
            }
            skipSpaceAndComments();
            auto value = quoted();
            if (!value) {
                return fail(error, QStringLiteral("expected a quoted value"));
            }
            skipSpaceAndComments();
            if (!take(QLatin1Char(';'))) {
                return fail(error, QStringLiteral("expected ';'"));
            }
            // A repeated key replaces the earlier value: the last entry wins.
            entries.insert(*key, *value);
        }
    }

private:
    std::nullopt_t fail(QString* error, const QString& what) {
        if (error) {
            *error = QStringLiteral("line %1: %2").arg(line()).arg(what);
        }
        return std::nullopt;
    }

    int line() const { return int(s_.left(pos_).count(QLatin1Char('\n'))) + 1; }

    bool take(QChar c) {
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    bool skipSpaceAndComments() {
        while (pos_ < s_.size()) {
            // isSpace is false for U+FEFF, so a byte-order mark still in the text has to be
            // skipped by name.
            if (s_[pos_].isSpace() || s_[pos_] == QChar(0xFEFF)) {
                ++pos_;
            } else if (s_.mid(pos_, 2) == QLatin1String("//")) {
                // Stops at the newline, which the next round takes as space. A comment that runs
                // to the end of the text is no error.
                while (pos_ < s_.size() && s_[pos_] != QLatin1Char('\n')) {
                    ++pos_;
                }
            } else if (s_.mid(pos_, 2) == QLatin1String("/*")) {
                const auto end = s_.indexOf(QLatin1String("*/"), pos_ + 2);
                if (end < 0) {
                    pos_ = s_.size();
                    return false;
                }
                pos_ = end + 2;
            } else {
                break;
            }
        }
        return true;
    }

    // Nothing means a missing opening or closing quote or a broken escape; "" gives an empty
    // string instead. The position is not put back on failure, so a caller cannot try another
    // reading from the same place.
    std::optional<QString> quoted() {
        if (!take(QLatin1Char('"'))) {
            return std::nullopt;
        }
        QString out;
        while (pos_ < s_.size()) {
            const QChar c = s_[pos_++];
            if (c == QLatin1Char('"')) {
                return out;
            }
            if (c != QLatin1Char('\\')) {
                out += c;
                continue;
            }
            if (pos_ >= s_.size()) {
                return std::nullopt;
            }
            const QChar e = s_[pos_++];
            switch (e.unicode()) {
            case 'n':
                out += QLatin1Char('\n');
                break;
            case 't':
                out += QLatin1Char('\t');
                break;
            case 'r':
                out += QLatin1Char('\r');
                break;
            case 'U':
            case 'u': {
                bool ok = false;
                const uint code = s_.mid(pos_, 4).toUInt(&ok, 16);
                // mid returns fewer than four characters near the end of the text, and those could
                // still parse as a number, hence the size check. \U00e9 gives code 233.
                if (!ok || s_.mid(pos_, 4).size() != 4) {
                    return std::nullopt;
                }
                pos_ += 4;
                // One escape adds one UTF-16 unit, so a character above U+FFFF needs two in a row,
                // as in \Ud83d\Ude00.
                out += QChar(char16_t(code));
                break;
            }
            default:
                out += e; // \" \\ and anything else stand for themselves
            }
        }
        return std::nullopt;
    }

    const QString& s_;
    qsizetype pos_ = 0;
};

} // namespace

std::optional<StringTable> StringTable::parse(const QString& text, QString* error) {
    auto entries = Parser(text).run(error);
    if (!entries) {
        return std::nullopt;
    }
    return StringTable(std::move(*entries));
}

std::optional<StringTable> StringTable::load(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) {
            *error = file.errorString();
        }
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    // UTF-16 tables start with a byte-order mark; everything else is UTF-8.
    QString text;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        // One decoder serves both marks: Utf16 takes the byte order from the mark itself and drops
        // it from the text.
        auto decode = QStringDecoder(QStringDecoder::Utf16);
        text = decode(bytes);
    } else {
        text = QString::fromUtf8(bytes);
    }
    return parse(text, error);
}

} // namespace mosaro
