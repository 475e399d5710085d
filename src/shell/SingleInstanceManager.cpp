/*
 * Decides at launch whether this process goes on, using an instance channel made from the bundle
 * identifier. ensureSingleInstance takes the channel's lock, asks findOtherInstances, and then
 * either starts listening or activates the other process and sends it a show request. The answer
 * on the channel settles the matter; the process list only supplies the application to activate.
 * Both methods create channel_ when it is missing, and stopAnswering ends the listening.
 */
#include "shell/SingleInstanceManager.h"

#include "platform/AppActivation.h"
#include "platform/Bundle.h"
#include "settings/MosaroLogger.h"

#include <QCoreApplication>

namespace mosaro {

SingleInstanceManager& SingleInstanceManager::shared() {
    static auto* instance = new SingleInstanceManager; // lives until exit
    return *instance;
}

std::optional<RunningApplication> SingleInstanceManager::findOtherInstances() {
    if (qEnvironmentVariableIsSet("XCTestConfigurationFilePath")) {
        return std::nullopt;
    }
    const auto bundleId = Bundle::main().identifier();
    if (!bundleId) {
        qCCritical(MosaroLogger::general(), "Failed to get bundle identifier - allowing launch");
        return std::nullopt;
    }
    const qint64 ownPid = QCoreApplication::applicationPid();
    qCDebug(MosaroLogger::general(), "Checking for existing instances with bundle ID: %s, current PID: %lld",
            qUtf8Printable(*bundleId), static_cast<long long>(ownPid));
    std::vector<RunningApplication> same;
    for (RunningApplication& app : Workspace::shared()->runningApplications()) {
        if (app.bundleIdentifier == bundleId) {
            same.push_back(std::move(app));
        }
    }
    qCDebug(MosaroLogger::general(), "Found %ld total instance(s) with bundle ID %s", long(same.size()),
            qUtf8Printable(*bundleId));
    for (const RunningApplication& app : same) {
        qCDebug(MosaroLogger::general(), "  - PID: %lld, Path: %s", static_cast<long long>(app.processId),
                qUtf8Printable(app.bundlePath.value_or(QStringLiteral("unknown"))));
    }
    // What remains may be empty or hold processes that do not answer, so it does not decide the
    // result by itself.
    std::erase_if(same, [ownPid](const RunningApplication& app) { return app.processId == ownPid; });

    // The one that counts is the one answering on this user's channel.
    if (!channel_) {
        channel_ = std::make_unique<InstanceChannel>(*bundleId);
    }
    if (!channel_->isAnswering()) {
        qCDebug(MosaroLogger::general(), "No other instances found");
        return std::nullopt;
    }
    qCInfo(MosaroLogger::general(), "Found %ld other instance(s) of Mosaro running (excluding self)",
           long(std::max<std::size_t>(same.size(), 1)));
    // An answering instance that the process list lacks is still reported, with process id -1, so
    // the caller can tell it from no instance at all.
    if (!same.empty()) {
        return same.front();
    }
    RunningApplication unknown;
    unknown.processId = -1;
    unknown.bundleIdentifier = bundleId;
    return unknown;
}

bool SingleInstanceManager::ensureSingleInstance() {
    const auto bundleId = Bundle::main().identifier();
    // Without a bundle identifier no channel is made, findOtherInstances reports nothing, and the
    // launch goes on.
    if (bundleId && !channel_) {
        channel_ = std::make_unique<InstanceChannel>(*bundleId);
    }
    // Two launches at once: the lock lets one decide and start listening
    // before the other looks.
    const bool locked = channel_ && channel_->lock();
    auto other = findOtherInstances();
    if (!other) {
        qCInfo(MosaroLogger::general(), "No other instances found - this is the only instance");
        // Listening has to start before the unlock: a second launch that gets the lock next would
        // otherwise find nobody answering and go on as well.
        if (channel_ && !channel_->listen()) {
            qCWarning(MosaroLogger::general(), "Other launches will not find this instance");
        }
        if (locked) {
            channel_->unlock();
        }
        return true;
    }
    if (locked) {
        channel_->unlock();
    }
    qCInfo(MosaroLogger::general(), "Found existing instance with PID %lld",
           static_cast<long long>(other->processId));
    // Process id -1 names no process to activate, yet the show request below still goes out.
    // channel_ is set here, since findOtherInstances returns an application only after asking it.
    if (other->processId > 0) {
        AppActivation::shared()->activate(*other);
    }
    if (!channel_->requestShow()) {
        qCWarning(MosaroLogger::general(), "The other instance did not take the show request");
    }
    return false;
}

void SingleInstanceManager::stopAnswering() {
    // A process that never came to listen, such as a second launch, has nothing to end here.
    if (channel_ && channel_->isListening()) {
        channel_->stopListening();
        qCInfo(MosaroLogger::general(), "No longer answering as the running instance");
    }
}

} // namespace mosaro
