/*
 * Runs update checks one at a time, started by a timer or by the user. A check goes from check to
 * fetch, and its answer through fetched, which either calls fetch again for a redirect or ends in
 * finish. finish reads the feed, tells the delegate, shows an alert where one is due and emits
 * checkFinished. checking_ is set from check to finish and keeps a second check from starting
 * meanwhile. Timer and network callbacks hold a QPointer, so they do nothing once the updater is
 * destroyed.
 */
#include "platform/Updater.h"

#include "platform/Bundle.h"
#include "platform/Dialogs.h"
#include "platform/ServiceAddress.h"
#include "platform/UserDefaults.h"
#include "settings/MosaroLogger.h"

#include <QNetworkRequest>
#include <QPointer>
#include <QXmlStreamReader>

#ifndef MOSARO_UPDATE_FEED_URL
#define MOSARO_UPDATE_FEED_URL ""
#endif

namespace mosaro {
namespace {

// An attribute or child text of an item, with or without the feed's prefix.
QString localName(const QXmlStreamReader& xml) {
    return xml.name().toString();
}

} // namespace

// The feed address is read from the defaults once, here; a later change there has no effect until
// setFeedURL is called. With no version passed in or found in the bundle, "0" is used, which a
// feed item "0.1" already beats.
Updater::Updater(UpdaterDelegate* delegate, Texts texts, QString currentVersion, QObject* parent)
    : QObject(parent), delegate_(delegate), texts_(std::move(texts)),
      currentVersion_(std::move(currentVersion)), feedURL_(feedURLFrom(UserDefaults::standard())) {
    if (currentVersion_.isEmpty()) {
        currentVersion_ = Bundle::main()
                              .stringValue(QStringLiteral("CFBundleShortVersionString"))
                              .value_or(QStringLiteral("0"));
    }
}

Updater::~Updater() = default;

QString Updater::text(const char* key, const QVariantList& arguments) const {
    return texts_ ? texts_(key, arguments) : QString::fromLatin1(key);
}

// The build's address is used only when the key yields no string. A stored value that is blank or
// refused gives an empty URL and does not fall back to it.
QUrl Updater::feedURLFrom(const UserDefaults& defaults) {
    const QString text = defaults.string(QLatin1String(feedURLDefaultsKey))
                             .value_or(QStringLiteral(MOSARO_UPDATE_FEED_URL))
                             .trimmed();
    if (text.isEmpty()) {
        return {};
    }
    // Strict mode leaves malformed text as an invalid URL instead of repairing it, so the check
    // below refuses it.
    const QUrl url(text, QUrl::StrictMode);
    if (!isAcceptableFeedURL(url)) {
        qCWarning(MosaroLogger::general(), "Update feed refused (https only): %s", qUtf8Printable(text));
        return {};
    }
    return url;
}

bool Updater::isAcceptableFeedURL(const QUrl& url) {
    // An address that carries a user name or password is refused, whatever its scheme.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) {
        return false;
    }
    return ServiceAddress::isSecureOrLoopback(url);
}

void Updater::setFeedURL(const QUrl& url) {
    // A refused address clears the feed, so no new check starts until an acceptable one is set. A
    // check already running goes on with the address it began with.
    feedURL_ = isAcceptableFeedURL(url) ? url : QUrl();
}

void Updater::startUpdater() {
    // A second call must not start another timer chain, since each chain renews itself for as long
    // as the updater lives.
    if (started_) {
        return;
    }
    started_ = true;
    if (delegate_ && delegate_->shouldPromptForPermissionToCheckForUpdates()) {
        qCInfo(MosaroLogger::general(), "Scheduled update checks wait for the user's permission");
        return;
    }
    scheduleNext(firstScheduledCheck);
}

// Each turn arms the next one whether or not it made a check, so a feed that is set later is
// picked up at the following turn. A turn that falls into a running check is skipped, not queued.
void Updater::scheduleNext(Seconds delay) {
    QPointer<Updater> self(this);
    MainQueue::asyncAfter(delay, [self] {
        if (!self) {
            return;
        }
        if (!self->feedURL_.isEmpty() && !self->checking_) {
            self->check(false);
        }
        self->scheduleNext(checkInterval);
    });
}

bool Updater::canCheckForUpdates() const {
    return !feedURL_.isEmpty() && !checking_;
}

void Updater::checkForUpdates() {
    // The user always hears back: a check already running answers when it ends.
    if (checking_) {
        answerUser_ = true;
        return;
    }
    if (feedURL_.isEmpty()) {
        qCWarning(MosaroLogger::general(), "Update check asked for, but no update feed is set");
        showAlert(text("update_check_failed_title"), text("update_check_no_feed_message"));
        // No check was begun, so finish will not run; listeners get their answer from here.
        emit checkFinished(true, false, QStringLiteral("No update feed is set"));
        return;
    }
    check(true);
}

void Updater::check(bool userInitiated) {
    checking_ = true;
    // The steady clock keeps the deadline right when the system time is changed. checkDeadline_ is
    // read only here, so setting it during a check leaves that check alone.
    checkEnds_ = std::chrono::steady_clock::now() + checkDeadline_;
    fetch(feedURL_, 0, userInitiated);
}

void Updater::fetch(const QUrl& url, int redirects, bool userInitiated) {
    // Each redirect gets what is left of the check's time, not a time of its own.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(checkEnds_ - std::chrono::steady_clock::now());
    // Rounding up keeps a remainder below one millisecond as 1 ms, so zero or less means that the
    // time is really over. With the default 15000 ms, a redirect that arrives after 4000 ms leaves
    // 11000 ms for the next request.
    if (left <= std::chrono::milliseconds::zero()) {
        finish(userInitiated, {}, QStringLiteral("The request timed out."));
        return;
    }
    QPointer<Updater> self(this);
    BoundedHttpExchange::start(
        QNetworkRequest(url), "GET", {}, {maxFeedBytes, left},
        [self, url, redirects, userInitiated](const BoundedHttpExchange::Result& result) {
            if (self) {
                self->fetched(url, redirects, userInitiated, result);
            }
        });
}

void Updater::fetched(const QUrl& url, int redirects, bool userInitiated,
                      const BoundedHttpExchange::Result& result) {
    using Outcome = BoundedHttpExchange::Result::Outcome;
    switch (result.outcome) {
    case Outcome::answered:
        // A 3xx comes here only without an address to go on to: no feed either.
        if (result.statusCode >= 300) {
            finish(userInitiated, {}, QStringLiteral("The server answered HTTP %1").arg(result.statusCode));
        } else {
            finish(userInitiated, result.body, {});
        }
        return;
    case Outcome::redirected: {
        // The schemes of each hop are compared, so once the chain is on https it cannot leave it
        // again. A relative step within https passes as long as location holds the full address.
        const bool lessSafe =
            url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
            result.location.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0;
        if (lessSafe) {
            finish(userInitiated, {},
                   QStringLiteral("The feed redirects to %1, which is not https")
                       .arg(result.location.toString()));
        } else if (redirects >= maxRedirects) {
            finish(userInitiated, {},
                   QStringLiteral("The feed redirects more than %1 times").arg(maxRedirects));
        } else {
            fetch(result.location, redirects + 1, userInitiated);
        }
        return;
    }
    case Outcome::tooLarge:
        finish(userInitiated, {},
               QStringLiteral("The update feed is larger than %1 bytes").arg(maxFeedBytes));
        return;
    case Outcome::timedOut:
    case Outcome::aborted:
    case Outcome::noStatus:
    case Outcome::failed:
        // The error passed on must not be empty, because finish takes an empty error as a feed
        // that arrived; hence the fallback text.
        finish(userInitiated, {},
               result.errorString.isEmpty() ? QStringLiteral("The update feed could not be read")
                                            : result.errorString);
        return;
    }
}

// Closes a check, with either a feed or an error text; an empty error means that the feed is to be
// read. checking_ is cleared first, so the delegate, the alert and the signal's receivers already
// find canCheckForUpdates() true when a feed is set.
void Updater::finish(bool userInitiated, const QByteArray& feed, const QString& error) {
    checking_ = false;
    // A request made by the user during a scheduled check turns its result into an answer for
    // them. The flag is reset so that the next scheduled check stays quiet.
    userInitiated = userInitiated || answerUser_;
    answerUser_ = false;
    std::optional<UpdateItem> item;
    QString failure = error;
    if (failure.isEmpty()) {
        // updateFor returns nothing both for an unreadable feed and for one with no newer item.
        // Asking newestItem first tells the failure from "no update".
        if (!newestItem(feed)) {
            failure = QStringLiteral("The update feed holds no readable item");
        } else {
            item = updateFor(feed, currentVersion_);
        }
    }
    if (!failure.isEmpty()) {
        qCWarning(MosaroLogger::general(), "Update check failed: %s", qUtf8Printable(failure));
        if (userInitiated) {
            showAlert(text("update_check_failed_title"), text("update_check_failed_message", {failure}));
        }
    } else if (item) {
        qCInfo(MosaroLogger::general(), "Update available: %s", qUtf8Printable(item->displayVersionString));
        if (delegate_) {
            delegate_->didFindValidUpdate(*item);
        }
        // The delegate can hold back the alert of a scheduled check only; it is not asked when the
        // user started the check. Without a delegate the alert is shown.
        const bool show = userInitiated || !delegate_ ||
                          delegate_->standardUserDriverShouldHandleShowingScheduledUpdate(*item, false);
        if (delegate_) {
            delegate_->standardUserDriverWillHandleShowingUpdate(show, *item);
        }
        if (show) {
            showAlert(text("update_available_title"),
                      text("update_available_message", {item->displayVersionString, currentVersion_}));
        }
    } else if (userInitiated) {
        showAlert(text("update_none_title"), text("update_none_message", {currentVersion_}));
    }
    // Failed or not, each check that reaches finish reports here, after any alert: an empty text
    // means no failure, not that an update was found.
    if (delegate_) {
        delegate_->updaterWillFinishUpdateCycle(failure);
    }
    emit checkFinished(userInitiated, item.has_value(), failure);
}

// The delegate is told before and after the dialog call, and showingUI_ is true just for that
// call, which is what isShowingUpdateUI() reports.
void Updater::showAlert(const QString& title, const QString& text) {
    if (delegate_) {
        delegate_->standardUserDriverWillShowModalAlert();
    }
    showingUI_ = true;
    Dialogs::showAlert({title, text, Dialogs::Alert::Style::informational, {QStringLiteral("OK")}});
    showingUI_ = false;
    if (delegate_) {
        delegate_->standardUserDriverDidShowModalAlert();
    }
}

// Compares part by part from the left, and the first difference decides: "1.10" against "1.9"
// compares 10 with 9 and gives 1. A part that is empty or too large for 64 bits does not parse as
// a number, so that pair is compared as text.
int Updater::compareVersions(const QString& a, const QString& b) {
    const QStringList left = a.trimmed().split(QLatin1Char('.'));
    const QStringList right = b.trimmed().split(QLatin1Char('.'));
    const qsizetype count = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < count; ++i) {
        // The shorter version is filled up with zeros, so "1.2" equals "1.2.0".
        const QString l = i < left.size() ? left[i] : QStringLiteral("0");
        const QString r = i < right.size() ? right[i] : QStringLiteral("0");
        bool lNumber = false;
        bool rNumber = false;
        const qulonglong ln = l.toULongLong(&lNumber);
        const qulonglong rn = r.toULongLong(&rNumber);
        if (lNumber && rNumber) {
            if (ln != rn) {
                return ln < rn ? -1 : 1;
            }
            continue;
        }
        if (const int c = QString::compare(l, r); c != 0) {
            return c < 0 ? -1 : 1;
        }
    }
    return 0;
}

// Reads the feed in one pass. current exists only between an item's start and end tags, so a link
// or version that belongs to the channel itself is passed over.
std::optional<UpdateItem> Updater::newestItem(const QByteArray& feed) {
    QXmlStreamReader xml(feed);
    std::optional<UpdateItem> newest;
    std::optional<UpdateItem> current;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QString name = localName(xml);
            if (name == QLatin1String("item")) {
                current = UpdateItem{};
            } else if (current && name == QLatin1String("enclosure")) {
                for (const QXmlStreamAttribute& attribute : xml.attributes()) {
                    const QString attributeName = attribute.name().toString();
                    // Attributes fill only fields that are still empty, while child elements
                    // overwrite them. A child element with text therefore wins, whether it stands
                    // before or after the enclosure.
                    if (attributeName == QLatin1String("version") && current->version.isEmpty()) {
                        current->version = attribute.value().toString().trimmed();
                    } else if (attributeName == QLatin1String("shortVersionString") &&
                               current->displayVersionString.isEmpty()) {
                        current->displayVersionString = attribute.value().toString().trimmed();
                    }
                }
            } else if (current && name == QLatin1String("version")) {
                // readElementText also consumes the end tag, and it raises a reader error when it
                // meets a nested element, which makes the whole feed unreadable below.
                current->version = xml.readElementText().trimmed();
            } else if (current && name == QLatin1String("shortVersionString")) {
                current->displayVersionString = xml.readElementText().trimmed();
            } else if (current && name == QLatin1String("link")) {
                current->infoURL = QUrl(xml.readElementText().trimmed());
            }
        } else if (xml.isEndElement() && localName(xml) == QLatin1String("item") && current) {
            // An item with only a build version is compared and shown by that; one with neither
            // version is dropped.
            if (current->displayVersionString.isEmpty()) {
                current->displayVersionString = current->version;
            }
            // The order of items in the feed does not matter, except that the first of two equal
            // versions is kept.
            if (!current->displayVersionString.isEmpty() &&
                (!newest ||
                 compareVersions(current->displayVersionString, newest->displayVersionString) > 0)) {
                newest = current;
            }
            current.reset();
        }
    }
    // A feed that is cut short or malformed yields nothing, even if complete items were read
    // before the error.
    if (xml.hasError()) {
        return std::nullopt;
    }
    return newest;
}

std::optional<UpdateItem> Updater::updateFor(const QByteArray& feed, const QString& current) {
    auto item = newestItem(feed);
    // Only a strictly higher version counts: with "1.2.0" running, a newest item "1.2" gives
    // nothing.
    if (item && compareVersions(item->displayVersionString, current) > 0) {
        return item;
    }
    return std::nullopt;
}

} // namespace mosaro
