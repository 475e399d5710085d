/*
 * Checks a service URL by its scheme and, for http, by its host.
 */
#include "platform/ServiceAddress.h"

#include <QHostAddress>

namespace mosaro::ServiceAddress {

bool isLoopback(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    // Text that is no IP address gives a null address and thus false; no name is looked up.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool isSecureOrLoopback(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopback(url.host()));
}

} // namespace mosaro::ServiceAddress
