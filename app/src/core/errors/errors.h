#pragma once

#include <QString>
#include <QVariant>
#include <exception>

namespace mt {

// Base of every error the application raises on purpose. The message is the text a screen shows.
class Error : public std::exception {
public:
    explicit Error(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
    const QString &message() const { return message_; }
    // The error's text form: what a screen shows when it displays the error as it stands.
    virtual QString toString() const { return message_; }
    const char *what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// A refusal: an operation that cannot be done in the current state. Its text form carries the
// "Bad state: " prefix; screens strip it where they show the message alone.
class StateError : public Error {
public:
    using Error::Error;
    QString toString() const override { return QStringLiteral("Bad state: ") + message(); }
};

// Data that does not have the required form.
class FormatError : public Error {
public:
    using Error::Error;
};

// A JSON member of the wrong type.
class TypeError : public Error {
public:
    using Error::Error;
};

// An argument outside what an operation accepts; names the argument and keeps its value.
class ArgumentError : public Error {
public:
    ArgumentError(QString name, QVariant value, QString message)
        : Error(std::move(message)), name_(std::move(name)), value_(std::move(value)) {}
    const QString &name() const { return name_; }
    const QVariant &value() const { return value_; }

private:
    QString name_;
    QVariant value_;
};

// Text form of any exception: the error's own form for ours, the what() text otherwise.
QString errorText(const std::exception &e);
// The text form of a caught failure; "未知错误" for one that is no std::exception, empty for none.
QString errorText(const std::exception_ptr &failure);
// The message without the "Bad state: " prefix of state errors.
QString errorMessage(const std::exception &e);

// What a shown text says in place of technical matter.
inline const QString kTryLater = QStringLiteral("请稍后重试");

// A text as a child may see it. Every "Bad state: " goes; a text that still holds Latin letters
// carries technical matter (an English error, a storage statement, a member name): it keeps its
// own lead-in up to the last "：" before that matter, followed by "请稍后重试", or becomes
// `fallback` when it has none.
QString shownText(QString text, const QString &fallback);
// The same for a caught failure (its message); `fallback` for none or a foreign one.
QString shownText(const std::exception_ptr &failure, const QString &fallback);

} // namespace mt
