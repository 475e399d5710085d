#pragma once

// An error that operations throw and the user interface turns into a toast or
// an alert: a domain ("LoadGridError", "SQLite", ...), a small code and a
// description.

#include <QByteArray>
#include <QString>

#include <exception>

namespace mosaro {

class Error : public std::exception {
public:
    Error(QString domain, int code, QString description)
        : domain_(std::move(domain)), code_(code), description_(std::move(description)),
          what_((domain_ + QStringLiteral(" ") + QString::number(code_) + QStringLiteral(": ") + description_)
                    .toUtf8()) {}

    const QString& domain() const { return domain_; }
    int code() const { return code_; }
    const QString& description() const { return description_; }
    const char* what() const noexcept override { return what_.constData(); }

private:
    QString domain_;
    int code_;
    QString description_;
    QByteArray what_;
};

} // namespace mosaro
