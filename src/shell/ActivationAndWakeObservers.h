#pragma once

// The two platform events the activation monitors follow: the application
// became active, and the computer woke. Each reaction runs in a new
// main-queue task, after the delivery has returned, and only while its
// owner still exists.

#include "platform/AppActivation.h"
#include "platform/Dispatch.h"
#include "platform/SystemWake.h"

#include <QObject>
#include <QPointer>

namespace mosaro {

// Calls owner->handleAppBecameActive() and owner->handleDidWake().
template <typename Owner> void observeActivationAndWake(Owner* owner) {
    QPointer<Owner> self(owner);
    const auto later = [self](void (Owner::*reaction)()) {
        return [self, reaction] {
            MainQueue::async([self, reaction] {
                if (self) {
                    (self.data()->*reaction)();
                }
            });
        };
    };
    QObject::connect(AppActivation::shared().get(), &AppActivation::didBecomeActive, owner,
                     later(&Owner::handleAppBecameActive));
    QObject::connect(&SystemWake::shared(), &SystemWake::didWake, owner, later(&Owner::handleDidWake));
}

} // namespace mosaro
