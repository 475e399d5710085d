#pragma once

// What the addresses of the maker's services (the update feed, analytics,
// the rearrangement service) may be: https anywhere, plain http only to this
// machine.

#include <QString>
#include <QUrl>

namespace mosaro::ServiceAddress {

// Whether host names this machine: "localhost" (in any case) or a loopback
// address.
bool isLoopback(const QString& host);

// Whether url's scheme is https, or http to a loopback host. Says nothing of
// the rest of the address.
bool isSecureOrLoopback(const QUrl& url);

} // namespace mosaro::ServiceAddress
