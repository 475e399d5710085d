/*
 * Decides a category for an application and turns that decision into pages. A known system
 * category type wins; otherwise title and bundle identifier are searched for keywords.
 * organizeByCategory gathers the applications into one bucket per keyword row and cuts the buckets
 * into new pages, while assignPageCategories lets the applications already on a page vote by
 * keyword alone. Both rely on the row index of the keyword table, which serves as bucket number,
 * vote counter and order of preference. Category names are plain text that has to match
 * CategoryManager's internal names exactly, or the page ends up without a category id.
 */
#include "discovery/PageTitleGenerator.h"

#include "discovery/CategoryManager.h"
#include "model/LaunchpadRoot.h"
#include "model/MosaroAppNode.h"
#include "model/MosaroPageNode.h"
#include "settings/MosaroLogger.h"
#include "settings/Utils.h"

#include <QCryptographicHash>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace mosaro {
namespace {

// Splits at the bar alone, so a keyword may contain blanks ("boot camp"). Empty pieces would be
// kept, and an empty keyword is contained in every title, so a list must not have a doubled or
// trailing bar.
QStringList words(const char* list) {
    return QString::fromUtf8(list).split(QLatin1Char('|'));
}

// An empty text is blank too, since the loop finds nothing that speaks against it. A line break is
// not blank here.
bool isBlank(const QString& text) {
    for (QChar c : text) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t')) {
            return false;
        }
    }
    return true;
}

// The first keyword row that the lower-cased title, or else the lower-cased
// bundle identifier, contains a keyword of.
std::optional<std::size_t> keywordRow(const QString& title, const std::optional<QString>& bundleId) {
    const QString lowerTitle = title.toLower();
    // A missing identifier becomes an empty string, which contains none of the keywords, so the
    // title decides alone.
    const QString lowerId = bundleId.value_or(QString()).toLower();
    const auto& rows = PageTitleGenerator::categoryKeywords();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The row order outranks everything else: a hit in the identifier in an early row beats a
        // hit in the title in a later one. "Game Notes" gives row 1 (Productivity, by "notes") and
        // not row 5 (Games, by "game"). Keywords also match inside longer words.
        for (const QString& keyword : rows[i].keywords) {
            if (lowerTitle.contains(keyword) || lowerId.contains(keyword)) {
                return i;
            }
        }
    }
    return std::nullopt;
}

// An unknown name gives no id instead of an error, and the page laid out with it simply stays
// without a category.
std::optional<qint64> builtInId(const QString& category) {
    const auto& ids = CategoryManager::builtInCategoryIds();
    auto it = ids.constFind(category);
    if (it == ids.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

// The node id is derived from the bundle identifier and so repeats from run to run, while the UUID
// is new with each call.
MosaroAppNode appNode(const OsxApp& app, bool withIcon) {
    MosaroAppNode node(PageTitleGenerator::bundleIdHash(app.bundleId), app.title,
                       QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    node.bundleId = app.bundleId;
    node.customPath = app.customPath;
    node.modDate = std::nullopt;
    node.bookmark = std::nullopt;
    node.isTitleCustom = false;
    node.categoryId = std::nullopt;
    node.addedAt = currentTime();
    node.openCount = 0;
    node.lastOpenedAt = std::nullopt;
    if (withIcon) {
        // Looked up last, when the node already carries its identifier and path.
        node.iconCache = Utils::iconForApp(node, nullptr); // no database yet
    }
    return node;
}

// Cuts apps into pages of capacity on root, each page with categoryId.
void layOut(const std::vector<OsxApp>& apps, qint64 capacity, std::optional<qint64> categoryId,
            const RootPtr& root, const PageTitleGenerator::IconPages& iconPages) {
    // With a capacity of 35, 80 applications start pages at 0, 35 and 70, which hold 35, 35 and
    // 10. An empty list adds no page. The capacity must be at least 1, which the caller has
    // checked.
    for (std::size_t start = 0; start < apps.size(); start += std::size_t(capacity)) {
        // Asked before the page is added, so the current page count is the index the new page will
        // take. Pages that root held beforehand count as well.
        const bool withIcons = !iconPages || iconPages(root->pages.size());
        PagePtr page = root->addPage(root->nextId());
        page->title.clear();
        page->categoryId = categoryId;
        const std::size_t end = std::min(apps.size(), start + std::size_t(capacity));
        for (std::size_t i = start; i < end; ++i) {
            page->insertItem(appNode(apps[i], withIcons));
        }
    }
}

} // namespace

// Moving a row changes results, because the first row with a hit wins and ties between rows go to
// the earlier one. Keywords must be lower-case, as they are compared with lower-cased text.
const std::vector<PageTitleGenerator::KeywordRow>& PageTitleGenerator::categoryKeywords() {
    // Keywords separated by "|", in the order they are tried.
    static const std::vector<KeywordRow> rows{
        {QStringLiteral("Internet"),
         words("safari|chrome|firefox|edge|brave|opera|arc|browser|slack|discord|teams|zoom|skype|"
               "telegram|whatsapp|messenger|mail|outlook|spark|facetime")},
        {QStringLiteral("Productivity"),
         words("finder|system settings|system preferences|activity monitor|console|disk utility|"
               "calculator|font book|time machine|migration assistant|textedit|preview|stickies|grapher|"
               "keychain access|script editor|automator|digital color|voiceover|bluetooth file exchange|"
               "airport|boot camp|network utility|system information|screen sharing|notion|evernote|"
               "bear|things|todoist|notes|reminders|fantastical|calendar|omnifocus|trello|asana|"
               "obsidian|alfred|bartender|hazel|cleanmymac|istat|setapp|dash|transmit|forklift|"
               "1password|bitwarden|appcleaner|unarchiver|word|excel|powerpoint|pages|numbers|keynote|"
               "office|libreoffice")},
        {QStringLiteral("Development"),
         words("xcode|code|terminal|github|git|developer|postman|docker|intellij|sublime|vim|vscode|"
               "android studio|tower|iterm|cursor")},
        {QStringLiteral("Graphics & Design"),
         words("photoshop|illustrator|sketch|figma|affinity|pixelmator|gimp|inkscape|blender|cinema 4d|"
               "lightroom|acorn")},
        {QStringLiteral("Entertainment"),
         words("spotify|music|youtube|netflix|plex|vlc|quicktime|tv|podcasts|final cut|imovie|"
               "davinci resolve|premiere|audacity|garageband|logic|screenflow|handbrake")},
        {QStringLiteral("Games"), words("steam|epic|game|minecraft|chess|league of legends")},
        {QStringLiteral("Social Media"), words("twitter|facebook|instagram|tiktok|reddit|mastodon")},
        {QStringLiteral("Finance"), words("banking|wallet|budget|mint|quicken|finance")},
    };
    return rows;
}

const QHash<QString, QString>& PageTitleGenerator::systemCategoryMap() {
    // The lambda runs once, on the first call, and later calls share the finished table.
    static const QHash<QString, QString> map = [] {
        const char* const pairs[][2] = {
            {"public.app-category.business", "Productivity"},
            {"public.app-category.developer-tools", "Development"},
            {"public.app-category.education", "Productivity"},
            {"public.app-category.entertainment", "Entertainment"},
            {"public.app-category.finance", "Finance"},
            {"public.app-category.games", "Games"},
            {"public.app-category.graphics-design", "Graphics & Design"},
            {"public.app-category.healthcare-fitness", "Productivity"},
            {"public.app-category.lifestyle", "Entertainment"},
            {"public.app-category.medical", "Productivity"},
            {"public.app-category.music", "Entertainment"},
            {"public.app-category.news", "Internet"},
            {"public.app-category.photography", "Graphics & Design"},
            {"public.app-category.productivity", "Productivity"},
            {"public.app-category.reference", "Productivity"},
            {"public.app-category.social-networking", "Social Media"},
            {"public.app-category.sports", "Entertainment"},
            {"public.app-category.travel", "Entertainment"},
            {"public.app-category.utilities", "Productivity"},
            {"public.app-category.video", "Entertainment"},
            {"public.app-category.weather", "Entertainment"},
        };
        QHash<QString, QString> out;
        for (const auto& pair : pairs) {
            out.insert(QString::fromUtf8(pair[0]), QString::fromUtf8(pair[1]));
        }
        return out;
    }();
    return map;
}

// A known type ends the search even if a keyword says otherwise: "Chess Notes" with the type for
// games is Games, though "notes" would make it Productivity. A type that is not in the map is no
// error and leads on to the keywords.
std::optional<QString> PageTitleGenerator::categoryFor(const QString& title,
                                                       const std::optional<QString>& bundleId,
                                                       const std::optional<QString>& categoryType) {
    if (categoryType) {
        auto it = systemCategoryMap().constFind(*categoryType);
        if (it != systemCategoryMap().constEnd()) {
            return *it;
        }
    }
    if (auto row = keywordRow(title, bundleId)) {
        return categoryKeywords()[*row].category;
    }
    return std::nullopt;
}

qint64 PageTitleGenerator::bundleIdHash(const QString& bundleId) {
    // The first eight bytes of the identifier's MD5, sign bit cleared.
    const QByteArray digest = QCryptographicHash::hash(bundleId.toUtf8(), QCryptographicHash::Md5);
    quint64 value = 0;
    for (int i = 0; i < 8; ++i) {
        // The first byte ends up highest. The cast to quint8 matters: a plain char of 0xff may be
        // -1, and widening that would set all the higher bits.
        value = (value << 8) | quint8(digest[i]);
    }
    // Without the mask a digest starting with 0x80 or more would turn into a negative id.
    return qint64(value & 0x7fffffffffffffffULL);
}

// Filling the buckets first gives a category one unbroken run of pages however the input is mixed,
// and the input order survives inside a bucket. A category starts on a fresh page: with room for
// 35, 3 Internet and 40 Productivity applications take pages of 3, 35 and 5.
void PageTitleGenerator::organizeByCategory(const std::vector<OsxApp>& apps, const RootPtr& root,
                                            const IconPages& iconPages) {
    const qint64 capacity = MosaroPageNode::capacity();
    // layOut advances by the capacity, so zero would keep it looping forever and a negative value
    // would become a huge unsigned step.
    if (capacity < 1) {
        qCCritical(MosaroLogger::general(), "No room on a page (%lld items), no pages laid out",
                   static_cast<long long>(capacity));
        return;
    }
    const auto& rows = categoryKeywords();
    std::vector<std::vector<OsxApp>> byRow(rows.size());
    std::vector<OsxApp> uncategorized;
    for (const OsxApp& app : apps) {
        const std::optional<QString> category = categoryFor(app.title, app.bundleId, app.category);
        std::size_t row = 0;
        // Finds the row of the category by name. Without a category the loop stops at row 0, which
        // is a real row, so the test below has to ask for the category again.
        while (category && row < rows.size() && rows[row].category != *category) {
            ++row;
        }
        if (category && row < rows.size()) {
            byRow[row].push_back(app);
        } else {
            uncategorized.push_back(app);
        }
    }
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (!byRow[row].empty()) {
            layOut(byRow[row], capacity, builtInId(rows[row].category), root, iconPages);
        }
    }
    layOut(uncategorized, capacity, std::nullopt, root, iconPages);
}

void PageTitleGenerator::assignPageCategories(const RootPtr& root) {
    const auto& rows = categoryKeywords();
    for (const PagePtr& page : root->pages) {
        // Pages that have a title or a category are left alone, so a second run does not change
        // what the first one assigned.
        if (!isBlank(page->title) || page->categoryId) {
            continue;
        }
        std::vector<qint64> counts(rows.size(), 0);
        qint64 appCount = 0;
        bool matched = false;
        for (const ItemPtr& item : page->items) {
            // Items of other kinds neither vote nor raise the count. This test is also what makes
            // the static_cast below valid.
            if (item->kind() != NodeKind::app) {
                continue;
            }
            // Counted before the keyword search, so applications without a match still raise the
            // threshold.
            ++appCount;
            const auto& app = static_cast<const MosaroAppNode&>(*item);
            if (auto row = keywordRow(app.title, app.bundleId)) {
                ++counts[*row];
                matched = true;
            }
        }
        if (appCount == 0 || !matched) {
            continue;
        }
        std::size_t best = 0;
        for (std::size_t row = 1; row < rows.size(); ++row) {
            // Strictly greater keeps the earlier row on a tie: counts of 2, 3 and 3 choose row 1.
            if (counts[row] > counts[best]) {
                best = row;
            }
        }
        // 4 applications need 1 vote, 5 need 2 (1.25 rounded up) and 9 need 3.
        const auto threshold = static_cast<qint64>(std::ceil(double(appCount) * 0.25));
        if (counts[best] >= threshold) {
            page->categoryId = builtInId(rows[best].category);
        }
    }
}

} // namespace mosaro
