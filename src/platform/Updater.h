#pragma once

// Update checks: the feed (an appcast: RSS items carrying a version and a
// display version) is fetched from the URL in the settings, the newest item
// is compared with this program's version, and the outcome is reported to
// the delegate and, for a check the user asked for, in an alert. Nothing is
// ever downloaded beyond the feed, and nothing is installed or run. Feeds
// other than loopback must use https.

#include "platform/BoundedHttpExchange.h"
#include "platform/Dispatch.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <chrono>
#include <functional>
#include <optional>

namespace mosaro {

class UserDefaults;

struct UpdateItem {
    QString version;              // the build number of the item
    QString displayVersionString; // what the user is shown ("1.2.0")
    QUrl infoURL;                 // where to read about it
    friend bool operator==(const UpdateItem&, const UpdateItem&) = default;
};

// The questions the updater asks and what it announces (main thread).
class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
    virtual bool shouldPromptForPermissionToCheckForUpdates() { return false; }
    virtual bool supportsGentleScheduledUpdateReminders() { return true; }
    virtual bool standardUserDriverShouldHandleShowingScheduledUpdate(const UpdateItem& item,
                                                                      bool immediateFocus) {
        (void)item;
        (void)immediateFocus;
        return true;
    }
    virtual void didFindValidUpdate(const UpdateItem& item) { (void)item; }
    virtual void standardUserDriverWillHandleShowingUpdate(bool handleShowingUpdate, const UpdateItem& item) {
        (void)handleShowingUpdate;
        (void)item;
    }
    virtual void standardUserDriverWillShowModalAlert() {}
    virtual void standardUserDriverDidShowModalAlert() {}
    virtual void updaterWillFinishUpdateCycle(const QString& error) { (void)error; }
};

class Updater : public QObject {
    Q_OBJECT
public:
    static constexpr const char* feedURLDefaultsKey = "UpdateFeedURL";
    static constexpr Seconds firstScheduledCheck = 60.0;
    static constexpr Seconds checkInterval = 24 * 3600.0;
    static constexpr qint64 maxFeedBytes = 1024 * 1024;
    // One deadline for the whole check, redirects included.
    static constexpr std::chrono::milliseconds feedDeadline{15000};
    // Redirects followed for one check, never from https to http.
    static constexpr int maxRedirects = 10;

    // The alerts' texts in the user's language: a string-table key and the
    // arguments for its placeholders.
    using Texts = std::function<QString(const char* key, const QVariantList& arguments)>;

    // texts: without it the alerts show the keys. currentVersion: this
    // program's display version; empty takes the main bundle's
    // CFBundleShortVersionString. The delegate may be null.
    explicit Updater(UpdaterDelegate* delegate, Texts texts, QString currentVersion = {},
                     QObject* parent = nullptr);
    ~Updater() override;

    // The feed from the user defaults, else the build's own; empty when none
    // is set or it is not acceptable.
    static QUrl feedURLFrom(const UserDefaults& defaults);
    static bool isAcceptableFeedURL(const QUrl& url);

    void setFeedURL(const QUrl& url);
    // The deadline of the checks that start from now on (feedDeadline unless
    // set).
    void setCheckDeadline(std::chrono::milliseconds deadline) { checkDeadline_ = deadline; }
    QUrl feedURL() const { return feedURL_; }
    const QString& currentVersion() const { return currentVersion_; }

    // Starts the scheduled checks (the first a minute after start).
    void startUpdater();
    // A check the user asked for; its outcome is always shown in an alert:
    // an update, none, or why no check could be made (no feed, a failure).
    void checkForUpdates();
    // False while a check runs or when there is no feed.
    bool canCheckForUpdates() const;
    bool isShowingUpdateUI() const { return showingUI_; }

    // Numeric comparison of dotted versions ("1.10" > "1.9"); a part that is
    // not a number compares as text. Negative, zero or positive.
    static int compareVersions(const QString& a, const QString& b);
    // The newest item of an appcast; nothing when none can be read.
    static std::optional<UpdateItem> newestItem(const QByteArray& feed);
    // The item when it is newer than current.
    static std::optional<UpdateItem> updateFor(const QByteArray& feed, const QString& current);

signals:
    // Every check ends here: found or not, and the error text of a failure.
    void checkFinished(bool userInitiated, bool found, const QString& error);

private:
    void check(bool userInitiated);
    void fetch(const QUrl& url, int redirects, bool userInitiated);
    void fetched(const QUrl& url, int redirects, bool userInitiated,
                 const BoundedHttpExchange::Result& result);
    void finish(bool userInitiated, const QByteArray& feed, const QString& error);
    void showAlert(const QString& title, const QString& text);
    void scheduleNext(Seconds delay);

    QString text(const char* key, const QVariantList& arguments = {}) const;

    UpdaterDelegate* delegate_;
    Texts texts_;
    QString currentVersion_;
    QUrl feedURL_;
    std::chrono::milliseconds checkDeadline_ = feedDeadline;
    // When the running check has to end.
    std::chrono::steady_clock::time_point checkEnds_;
    bool checking_ = false;
    bool answerUser_ = false; // the user asked while a scheduled check ran
    bool showingUI_ = false;
    bool started_ = false;
};

} // namespace mosaro
