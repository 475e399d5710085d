/*
 * Stores each title's search forms as offsets into one shared run of code units, with a hash from
 * the title to its index. Callers try find first and call add only for a title it does not know.
 */
#include "views/toolbar/SearchTitleTable.h"

namespace mosaro {

std::optional<quint32> SearchTitleTable::find(const QString& title) const {
    const auto found = index_.constFind(title);
    if (found == index_.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

quint32 SearchTitleTable::append(const QString& text) {
    const auto at = quint32(text_.size());
    const auto* units = reinterpret_cast<const char16_t*>(text.constData());
    text_.insert(text_.end(), units, units + text.size());
    // An offset stays right when the vector grows and moves its memory; a pointer would not.
    return at;
}

quint32 SearchTitleTable::add(const QString& title, const Forms& forms, const QCollatorSortKey& key) {
    Title t;
    t.lower = append(forms.lower);
    t.lowerSize = quint32(forms.lower.size());
    t.folded = append(forms.folded);
    t.foldedSize = quint32(forms.folded.size());
    t.firstWord = quint32(words_.size());
    t.wordCount = quint32(forms.words.size());
    for (const WordForms& w : forms.words) {
        Word word;
        word.lower = append(w.lower);
        word.lowerSize = quint32(w.lower.size());
        word.lowerInitialSize = quint32(w.lowerInitialSize);
        word.upperInitial = append(w.upperInitial);
        word.upperInitialSize = quint32(w.upperInitial.size());
        words_.push_back(word);
        // Zero marks an initial of several code units, for which the full view must be compared.
        // One entry per word keeps these arrays in step with words_.
        lowerUnits_.push_back(w.lowerInitialSize == 1 ? w.lower[0].unicode() : u'\0');
        upperUnits_.push_back(w.upperInitial.size() == 1 ? w.upperInitial[0].unicode() : u'\0');
    }
    const auto index = quint32(titles_.size());
    titles_.push_back(t);
    // Pushed together with the title, so one index serves both arrays.
    keys_.push_back(key);
    index_.insert(title, index);
    return index;
}

void SearchTitleTable::clear() {
    text_.clear();
    titles_.clear();
    keys_.clear();
    words_.clear();
    lowerUnits_.clear();
    upperUnits_.clear();
    index_.clear();
}

} // namespace mosaro
