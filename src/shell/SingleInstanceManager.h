#pragma once

// At most one running launcher per user and bundle identifier: a second
// launch finds the first on the instance channel, brings it forward, asks it
// to show its grid and ends; the first launch listens on the channel.

#include "platform/InstanceChannel.h"
#include "platform/Workspace.h"

#include <memory>
#include <optional>

namespace mosaro {

class SingleInstanceManager {
public:
    // The program uses the shared one; tests make their own.
    SingleInstanceManager() = default;
    static SingleInstanceManager& shared();

    // True when this process may go on (it then answers show requests);
    // false when another instance was found and told to show itself.
    bool ensureSingleInstance();
    // The other running instance, if any. Its process may be unknown
    // (processId -1) when /proc lists none of its bundle.
    std::optional<RunningApplication> findOtherInstances();

    // At quitting: this instance no longer answers as the running one, so a
    // launch meanwhile starts normally.
    void stopAnswering();

    // The channel of the instance that goes on; null before the check.
    InstanceChannel* channel() const { return channel_.get(); }

private:
    std::unique_ptr<InstanceChannel> channel_;
};

} // namespace mosaro
