#pragma once

// The compared forms of the titles the search has met, packed into a few
// flat arrays: a keystroke reads them in place instead of chasing a heap
// block per string. A title is added once and keeps its place until the
// table is cleared. Main thread only.

#include <QCollator>
#include <QHash>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace mosaro {

class SearchTitleTable {
public:
    // The forms of one word of a title, as they are added.
    struct WordForms {
        QString lower;                  // lower-cased
        qsizetype lowerInitialSize = 0; // code units of its first grapheme
        QString upperInitial;           // the word's own first grapheme, upper-cased
    };
    struct Forms {
        QString lower;  // the whole title lower-cased
        QString folded; // case-folded
        std::vector<WordForms> words;
    };
    // Where one title's forms are; its words are firstWord .. firstWord + wordCount.
    struct Title {
        quint32 lower = 0;
        quint32 lowerSize = 0;
        quint32 folded = 0;
        quint32 foldedSize = 0;
        quint32 firstWord = 0;
        quint32 wordCount = 0;
    };

    std::optional<quint32> find(const QString& title) const;
    // The index of the new title's forms.
    quint32 add(const QString& title, const Forms& forms, const QCollatorSortKey& key);
    void clear();
    qsizetype size() const { return qsizetype(titles_.size()); }

    const Title& title(quint32 index) const { return titles_[index]; }
    const QCollatorSortKey& sortKey(quint32 index) const { return keys_[index]; }
    QStringView lower(const Title& title) const { return view(title.lower, title.lowerSize); }
    QStringView folded(const Title& title) const { return view(title.folded, title.foldedSize); }
    QStringView lowerWord(quint32 word) const { return view(words_[word].lower, words_[word].lowerSize); }
    QStringView lowerInitial(quint32 word) const {
        return view(words_[word].lower, words_[word].lowerInitialSize);
    }
    QStringView upperInitial(quint32 word) const {
        return view(words_[word].upperInitial, words_[word].upperInitialSize);
    }
    // The initial where it is one code unit, else 0.
    char16_t lowerInitialUnit(quint32 word) const { return lowerUnits_[word]; }
    char16_t upperInitialUnit(quint32 word) const { return upperUnits_[word]; }

private:
    struct Word {
        quint32 lower = 0;
        quint32 lowerSize = 0;
        quint32 lowerInitialSize = 0;
        quint32 upperInitial = 0;
        quint32 upperInitialSize = 0;
    };
    QStringView view(quint32 at, quint32 size) const { return {text_.data() + at, qsizetype(size)}; }
    quint32 append(const QString& text);

    std::vector<char16_t> text_;
    std::vector<Title> titles_;
    std::vector<QCollatorSortKey> keys_;
    std::vector<Word> words_;
    std::vector<char16_t> lowerUnits_;
    std::vector<char16_t> upperUnits_;
    QHash<QString, quint32> index_;
};

} // namespace mosaro
