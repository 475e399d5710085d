// Title search: the priority of each kind of match, the order of the
// results, the limit and the analytics event.

#include "views/toolbar/SearchEngine.h"
#include "model/LaunchpadGroup.h"
#include "model/MosaroAppNode.h"
#include "platform/Dispatch.h"
#include "views/GridTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

using namespace mosaro;

namespace {

ItemPtr app(const QString& title) {
    return test::sampleApp(title);
}

// Ranks a list of one, so the first result, if there is one, belongs to that title. An empty
// ranking becomes nullopt, which lets a table row expect "no match" through the same comparison as
// a number.
std::optional<int> priorityOf(const QString& query, const QString& title) {
    const auto results = SearchEngine::rankedResults(query, {app(title)});
    if (results.empty()) {
        return std::nullopt;
    }
    return results.front().priority;
}

QStringList titles(const std::vector<ItemPtr>& items) {
    QStringList out;
    for (const ItemPtr& item : items) {
        out << item->title;
    }
    return out;
}

// One row of a table: the query typed, the title searched and the priority expected. A lower
// number ranks higher, and nullopt means the title must not be found. The text in what labels the
// row in a failure message.
struct RankCase {
    const char* what;
    QString query;
    QString title;
    std::optional<int> priority;
};

} // namespace

// For a single word, the rows give 1 to a title prefix, 2 to initials, 3 to the start of a word
// elsewhere and 4 to text inside a word. "ab" both starts "Abacus Bee" and spells its initials;
// the expected 2 shows that initials are tried before the prefix. A query of several words gets 2
// when its words are all initials, 3 when each begins a title word, 4 when some do and 5 when none
// does: in "goo hrome", goo begins Google but hrome lies inside Chrome, hence 4.
TEST(SearchEngine, RanksEachKindOfMatch) {
    const std::optional<int> none;
    const RankCase cases[] = {
        // One character: the title's start, else a word's start.
        {"title start", "s", "Safari", 1},
        {"title start, several words", "s", "System Settings", 1},
        {"no word begins with it", "s", "Google Chrome", none},
        {"second word", "c", "Google Chrome", 2},
        {"inside a word only", "o", "Google Chrome", none},
        {"upper-case query", "S", "safari", 1},
        {"leading blank title", "s", " Safari", 2},
        // One word of two or more characters.
        {"prefix", "Sa", "Safari", 1},
        {"prefix, lower-case", "sa", "Safari", 1},
        {"acronym before prefix", "ab", "Abacus Bee", 2},
        {"acronym", "vsc", "Visual Studio Code", 2},
        {"acronym skips words", "vc", "Visual Studio Code", 2},
        {"acronym out of order", "cv", "Visual Studio Code", none},
        {"word prefix", "chr", "Google Chrome", 3},
        {"inside", "fari", "Safari", 4},
        {"inside, ignoring case", "FARI", "Safari", 4},
        {"initials not in the title", "gh", "Google Chrome", none},
        {"leading blank title never 1", "sa", " Safari", 3},
        {"digit: no acronym", "2d", "Two Dimensions", none},
        {"digit: contained", "2d", "Draw 2D", 3},
        {"digit: title start", "2d", "2D Graph", 1},
        // Several words.
        {"initials", "g c", "Google Chrome", 2},
        {"initials in any order", "c g", "Google Chrome", 2},
        {"one word serves two initials", "c c", "Google Chrome", 2},
        {"initial missing", "g x", "Google Chrome", none},
        {"digit is no initial", "x 2", "Xcode 2", 3},
        {"every word begins one", "goo chr", "Google Chrome", 3},
        {"some begin", "goo hrome", "Google Chrome", 4},
        {"none begins", "oogle hrome", "Google Chrome", 5},
        {"a word found nowhere", "goo x", "Google Chrome", none},
        {"no-break space separates", QStringLiteral("goo\u00A0chr"), "Google Chrome", 3},
        {"tabs and runs of blanks", "  goo \t\n chr ", "Google Chrome", 3},
        {"words of a blank title", "a b", "   ", none},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a failure.
    for (const RankCase& c : cases) {
        EXPECT_EQ(priorityOf(c.query, c.title), c.priority)
            << c.what << ": '" << c.query.toStdString() << "' in '" << c.title.toStdString() << "'";
    }
}

// Matching must respect whole characters, not code units: "cafe" equals the first four units of
// its accented, decomposed form, yet it must not match there because the accent belongs to the
// last character. Folding counts as well: "STRASSE" gets 4 in the title with a sharp s although
// both fold to the same text, while the identical spelling at the start of a title gets 1.
TEST(SearchEngine, ComparesUserPerceivedCharacters) {
    const std::optional<int> none;
    // Both strings stand for the same letter: this one is a single code unit, the next a plain e
    // followed by a combining accent. A plain QString comparison tells them apart, so rows that
    // mix them fail unless the engine treats the two forms as equal.
    const QString eAcute = QStringLiteral("\u00E9");
    const QString eCombining = QStringLiteral("e\u0301");
    // In the last two rows the initials match the query in lower case for both titles. In upper
    // case the query's sharp s becomes "SS" while the capital sharp s in the first title stays
    // itself, so those initials differ and the title gets 5; in the second title both sides become
    // "SS" and it gets 2.
    const RankCase cases[] = {
        // Composed and decomposed forms are the same text.
        {"decomposed query, composed title", "caf" + eCombining, "Caf" + eAcute + " Bar", 1},
        {"composed query, decomposed title", "caf" + eAcute, "Caf" + eCombining + " Bar", 1},
        {"decomposed title, inside", "f" + eAcute, "Caf" + eCombining, 4},
        {"accents still count", "cafe", "Caf" + eCombining, none},
        {"accents count one character", "e", eCombining + "tude", none},
        // A decomposed letter is one character, so the one-character rules apply.
        {"one decomposed character, title start", QStringLiteral("E\u0301"), QStringLiteral("\u00C9diteur"),
         1},
        {"one decomposed character, second word", QStringLiteral("E\u0301"),
         QStringLiteral("Mon \u00C9diteur"), 2},
        {"a prefix that splits a character", eAcute, QStringLiteral("e\u0301\u0302x"), none},
        {"emoji with skin tone is one character", QStringLiteral("\U0001F44D\U0001F3FD"),
         QStringLiteral("\U0001F44D\U0001F3FD Party"), 1},
        {"emoji without its modifier", QStringLiteral("\U0001F44D"),
         QStringLiteral("\U0001F44D\U0001F3FD Party"), none},
        // Full case mapping: sharp s folds to "ss".
        {"SS finds sharp s", "STRASSE", QStringLiteral("Stra\u00DFe"), 4},
        {"sharp s finds SS", QStringLiteral("stra\u00DFe"), "STRASSE", 4},
        {"ss inside", "ss", QStringLiteral("Stra\u00DFe"), 4},
        {"same spelling", QStringLiteral("Stra\u00DFe"), QStringLiteral("Stra\u00DFe Karte"), 1},
        {"one sharp s", QStringLiteral("\u00DF"), QStringLiteral("Ma\u00DFe"), none},
        // Capital sharp s upper-cases to itself but lower-cases to sharp s.
        {"lower-case initials", QStringLiteral("\u00DFb"), QStringLiteral("\u1E9Eig Bar"), 5},
        {"upper-case initials", QStringLiteral("\u00DFb"), QStringLiteral("\u00DFig Bar"), 2},
    };
    for (const RankCase& c : cases) {
        EXPECT_EQ(priorityOf(c.query, c.title), c.priority)
            << c.what << ": '" << c.query.toStdString() << "' in '" << c.title.toStdString() << "'";
    }
}

TEST(SearchEngine, OrdersByPriorityThenTitleKeepingTies) {
    const ItemPtr mail1 = app("Mail");
    const ItemPtr mail2 = app("mail");
    // The input is out of order on purpose. Mail, mail and Maps start with m and get 1; apple M,
    // Banana M and cherry M have a second word with m and get 2; Xm has it inside a word, which a
    // one-character query does not find.
    const std::vector<ItemPtr> items = {app("cherry M"), app("Banana M"), mail1,      app("apple M"),
                                        app("Xm"),       mail2,           app("Maps")};
    const auto found = SearchEngine::search("m", items, 100);
    // Banana between apple and cherry shows that titles are compared without case, since by
    // character code the capital B would come before a.
    EXPECT_EQ(titles(found), (QStringList{"Mail", "mail", "Maps", "apple M", "Banana M", "cherry M"}));
    // A fatal check, because the next lines index into the result.
    ASSERT_EQ(found.size(), 6u);
    EXPECT_EQ(found[0], mail1); // equal titles keep the order they came in
    EXPECT_EQ(found[1], mail2);
}

TEST(SearchEngine, CutsToTheLimitAfterRanking) {
    // Google Chrome stands before Chromium in the input but ranks lower, 3 against 1. With a limit
    // of 1, cutting before ranking would keep the wrong one.
    const std::vector<ItemPtr> items = {app("Google Chrome"), app("Chess"), app("Notes"), app("Chromium")};
    EXPECT_EQ(titles(SearchEngine::search("chr", items, 10)), (QStringList{"Chromium", "Google Chrome"}));
    EXPECT_EQ(titles(SearchEngine::search("chr", items, 1)), QStringList{"Chromium"});
    const std::vector<ItemPtr> three = {app("Safari"), app("Sandbox"), app("Photo Sa")};
    EXPECT_EQ(titles(SearchEngine::search("sa", three, 2)), (QStringList{"Safari", "Sandbox"}));
    EXPECT_TRUE(SearchEngine::search("sa", three, 0).empty());
    // A negative limit means no results, just as zero does; converted to an unsigned size it would
    // be huge instead.
    EXPECT_TRUE(SearchEngine::search("sa", three, -3).empty());
}

TEST(SearchEngine, ALimitedSearchIsTheHeadOfTheFullRanking) {
    // Equal titles and equal priorities in a mixed order: each limit keeps
    // exactly the first items of the full ranking, ties in input order.
    std::vector<ItemPtr> items;
    // Each of the twelve titles starts with n in some case or has a second word that does, so all
    // of them match and none drops out of the comparison.
    for (const char* title : {"Notes", "notes", "Nova", "Mail Notes", "NOTES", "Nova", "Notebook", "Ink N",
                              "Numbers", "notes", "Ink N", "Nova"}) {
        items.push_back(app(title));
    }
    // The unlimited ranking is the reference that each limited search is compared with.
    std::vector<ItemPtr> full;
    for (const SearchResult& result : SearchEngine::rankedResults("n", items)) {
        full.push_back(result.item);
    }
    ASSERT_EQ(full.size(), items.size());
    // Runs to one more than the number of items, 13 for 12 titles, to cover a limit larger than
    // the result; std::min then holds the expected head to the full ranking.
    for (std::size_t limit = 1; limit <= items.size() + 1; ++limit) {
        const auto found = SearchEngine::search("n", items, qsizetype(limit));
        const std::vector<ItemPtr> head(full.begin(),
                                        full.begin() + std::ptrdiff_t(std::min(limit, full.size())));
        // Compares the item pointers rather than the titles, so swapping two items that are both
        // called Nova is noticed.
        EXPECT_EQ(found, head) << "limit " << limit;
    }
}

TEST(SearchEngine, EachSearchSeesTheListItIsGiven) {
    // Lists that change between keystrokes: other items in the same places,
    // the same items in another order, a shorter list.
    const ItemPtr chess = app("Chess");
    const ItemPtr notes = app("Notes");
    const ItemPtr cheddar = app("Cheddar");
    EXPECT_EQ(titles(SearchEngine::search("che", {chess, notes}, 10)), QStringList{"Chess"});
    // The place that held Chess in the previous call now holds Notes. Anything remembered by
    // position from that call would give a wrong title here.
    EXPECT_EQ(titles(SearchEngine::search("che", {notes, cheddar}, 10)), QStringList{"Cheddar"});
    EXPECT_EQ(titles(SearchEngine::search("che", {cheddar, chess, notes}, 10)),
              (QStringList{"Cheddar", "Chess"}));
    EXPECT_EQ(titles(SearchEngine::search("no", {cheddar}, 10)), QStringList{});
    EXPECT_EQ(titles(SearchEngine::search("no", {notes, chess, cheddar}, 10)), QStringList{"Notes"});
}

TEST(SearchEngine, ARenamedItemIsFoundByItsNewTitleOnly) {
    const ItemPtr item = app("Chess");
    EXPECT_EQ(titles(SearchEngine::search("che", {item}, 10)), QStringList{"Chess"});
    // The item object and its address stay the same and just the title changes, so a match
    // remembered by item would still find it under "che".
    item->title = QStringLiteral("Notes");
    EXPECT_TRUE(SearchEngine::search("che", {item}, 10).empty());
    EXPECT_EQ(titles(SearchEngine::search("no", {item}, 10)), QStringList{"Notes"});
}

TEST(SearchEngine, AKeystrokeFindsWhatAFreshSearchFindsWhateverWasTypedBefore) {
    // Keystrokes in a row over one list, each against the same query over a
    // list never searched before: lengthening, shortening, replacing, a new
    // word, and characters that fold or combine differently once extended.
    const QStringList titleList = {"Photo Lab",
                                   "Phone",
                                   "Photos Pro",
                                   "Google Chrome",
                                   "Chess",
                                   "Notes",
                                   QStringLiteral("Caf\u00E9 Bar"),
                                   QStringLiteral("\u0391\u03C3\u03B1"),
                                   QStringLiteral("Ma\u00DFe"),
                                   "Studio Pro",
                                   "Pixel Hero"};
    // A longer query need not find a subset of what the shorter one found: "cafe" misses the title
    // with the accented letter, and adding the combining accent finds it. Narrowing down the
    // previous results would therefore lose that title.
    const std::vector<QStringList> typing = {
        {"ph", "pho", "phot", "photo", "photos"},
        {"photo", "phot", "ph"},
        {"ph", "px", "pxy"},
        {"ch", "ch ", "ch r", "ch ro"},
        {"goo c", "goo ch", "goo chr"},
        {"cafe", QStringLiteral("cafe\u0301"), QStringLiteral("caf\u00E9 b")},
        {QStringLiteral("\u03B1\u03C3"), QStringLiteral("\u03B1\u03C3\u03B1")},
        {"ma", "mas", "mass", QStringLiteral("ma\u00DF")},
        {"s", "ss", "ssx"},
        {"pr", "pro", "pro ", "pro s"},
    };
    // Reduces a ranking to titles and priorities. The lists compared below hold different item
    // objects with equal titles, so comparing pointers would fail even for equal rankings.
    const auto ranked = [](const QString& query, const std::vector<ItemPtr>& list) {
        std::vector<std::pair<QString, int>> out;
        for (const SearchResult& result : SearchEngine::rankedResults(query, list)) {
            out.emplace_back(result.item->title, result.priority);
        }
        return out;
    };
    // Creates new items on each call, so that a reference search meets objects no earlier search
    // has seen.
    const auto makeList = [&] {
        std::vector<ItemPtr> list;
        for (const QString& title : titleList) {
            list.push_back(app(title));
        }
        return list;
    };
    for (const QStringList& queries : typing) {
        // The reference results are complete before the shared list is searched for the first
        // time. The queries on that list then follow one another directly, as they do when typing.
        std::vector<std::vector<std::pair<QString, int>>> fresh;
        for (const QString& query : queries) {
            fresh.push_back(ranked(query, makeList()));
        }
        const std::vector<ItemPtr> items = makeList();
        for (qsizetype i = 0; i < queries.size(); ++i) {
            EXPECT_EQ(ranked(queries[i], items), fresh[std::size_t(i)])
                << "'" << queries[i].toStdString() << "' after '" << queries.join("', '").toStdString()
                << "'";
        }
    }
}

TEST(SearchEngine, AChangeToTheListBetweenKeystrokesIsSeen) {
    std::vector<ItemPtr> items = {app("Notes"), app("Photo Lab"), app("Chess")};
    EXPECT_EQ(titles(SearchEngine::search("ph", items, 10)), QStringList{"Photo Lab"});
    // Notes was not among the results for "ph". Renamed to Phone it must turn up for "pho", which
    // a search through the previous results alone would miss.
    items[0]->title = QStringLiteral("Phone");
    EXPECT_EQ(titles(SearchEngine::search("pho", items, 10)), (QStringList{"Phone", "Photo Lab"}));
    // Puts another object in the same place while the length of the list stays the same. Phone
    // drops out by itself, since it does not contain "phot".
    items[2] = app("Photos");
    EXPECT_EQ(titles(SearchEngine::search("phot", items, 10)), (QStringList{"Photo Lab", "Photos"}));
    items.push_back(app("Photon"));
    EXPECT_EQ(titles(SearchEngine::search("photo", items, 10)),
              (QStringList{"Photo Lab", "Photon", "Photos"}));
    // The group takes over the place and the exact title of a matching app, so its absence from
    // the next result comes from its type. The trailing blank in "photo " adds no word, and Photon
    // and Photos are still found.
    items[1] = std::make_shared<LaunchpadGroup>(8, "Photo Lab", "group-uuid");
    EXPECT_EQ(titles(SearchEngine::search("photo ", items, 10)), (QStringList{"Photon", "Photos"}));
    // Removes Photos, the one title that matches the next query; the list is left with Phone, the
    // group and Photon.
    items.erase(items.begin() + 2);
    EXPECT_EQ(titles(SearchEngine::search("photos", items, 10)), QStringList{});
}

TEST(SearchEngine, NeverReturnsGroups) {
    // "Safari Tools" would match "saf" as a prefix, so it is missing from the result because it is
    // a group. The null entry in the list must be skipped too.
    auto group = std::make_shared<LaunchpadGroup>(7, "Safari Tools", "group-uuid");
    const ItemPtr safari = app("Safari");
    const auto found = SearchEngine::search("saf", {group, nullptr, safari}, 10);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], safari);
    EXPECT_TRUE(SearchEngine::search("s", {group}, 10).empty());
}

TEST(SearchEngine, ReportsEachSearchAfterItReturns) {
    MainQueue::drain(); // what earlier searches queued
    // The scope opens after the queue is drained, which keeps events from earlier searches out of
    // this recorder.
    test::AnalyticsScope analytics;
    const std::vector<ItemPtr> items = {app("Safari"), app("System Settings"), app("Notes")};
    const QString event = QStringLiteral("mosaromac_search_performed");

    EXPECT_TRUE(SearchEngine::search(QStringLiteral(" \n\t\u00A0\u2028 "), items, 10).empty());
    // The blanks around the query do not count: this is reported as length 1 with two results,
    // Safari and System Settings.
    EXPECT_EQ(SearchEngine::search("  s ", items, 10).size(), 2u);
    EXPECT_EQ(analytics.count(event), 0); // queued, not yet sent
    EXPECT_TRUE(SearchEngine::search("zzz", items, 10).empty());
    // The reported count is taken after the limit: "s" matches two titles, but with a limit of 0
    // the event says 0.
    EXPECT_EQ(SearchEngine::search("s", items, 0).size(), 0u);
    // Thumb and skin tone take four UTF-16 units but form one character, so the reported length is
    // 1.
    EXPECT_EQ(SearchEngine::search(QStringLiteral("\U0001F44D\U0001F3FD"), items, 10).size(), 0u);
    MainQueue::drain();

    std::vector<std::pair<qlonglong, qlonglong>> sent;
    for (const auto& e : analytics.recorder->events()) {
        if (e.name == event) {
            sent.emplace_back(e.properties.value("query_length").toLongLong(),
                              e.properties.value("result_count").toLongLong());
        }
    }
    // The blank query sends nothing; lengths count characters.
    const std::vector<std::pair<qlonglong, qlonglong>> expected = {{1, 2}, {3, 0}, {1, 0}, {1, 0}};
    // The events arrive in the order of the searches, one for each query that is not blank.
    EXPECT_EQ(sent, expected);
}
