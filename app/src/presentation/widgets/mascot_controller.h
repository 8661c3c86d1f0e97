#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QVariantAnimation;

namespace mt {

// How the mascot moves for a mood.
enum class MascotMotion { backAndForth, backAndForthFast, once };

struct MascotMood {
    QString expression; // the face, one emoji
    MascotMotion motion;
};

// The expression and motion of a mood; any text outside the table smiles and rises once.
MascotMood mascotMood(const QString &mood);
// The body colour of a mascot type: "momo", "fufu", or the default.
QColor mascotColor(const QString &mascotType);

// The mascot's animation clock: one second from rest (0) to raised (1), eased in and out. A mood
// sets the motion (back and forth, twice as fast while talking, or once up and stay); a change of
// mood keeps the present position and continues from it.
class MascotController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString mood READ mood WRITE setMood NOTIFY moodChanged)
    Q_PROPERTY(QString mascotType READ mascotType WRITE setMascotType NOTIFY mascotTypeChanged)
    Q_PROPERTY(QString expression READ expression NOTIFY moodChanged)
    Q_PROPERTY(QColor bodyColor READ bodyColor NOTIFY mascotTypeChanged)
    // The clock's value, 0 (rest) to 1 (raised).
    Q_PROPERTY(double value READ value NOTIFY valueChanged)
    // Vertical offset in pixels (0 to -10, upwards) and scale (1.0 to 1.1), eased.
    Q_PROPERTY(double bounce READ bounce NOTIFY valueChanged)
    Q_PROPERTY(double scale READ scale NOTIFY valueChanged)

public:
    static constexpr int slowLegMs = 1000;
    static constexpr int talkLegMs = 500;

    explicit MascotController(QObject *parent = nullptr);
    ~MascotController() override;

    QString mood() const { return mood_; }
    void setMood(const QString &mood);
    QString mascotType() const { return mascotType_; }
    void setMascotType(const QString &type);
    QString expression() const { return mascotMood(mood_).expression; }
    QColor bodyColor() const { return mascotColor(mascotType_); }
    double value() const { return value_; }
    double bounce() const;
    double scale() const;
    bool isRunning() const;
    // The length of the running leg from rest to raised (or back) in milliseconds.
    int legMs() const;

signals:
    void moodChanged();
    void mascotTypeChanged();
    void valueChanged();

private:
    void applyMotion();
    void runLeg(double target);
    void legEnded();

    QString mood_ = QStringLiteral("idle");
    QString mascotType_ = QStringLiteral("doudou");
    double value_ = 0;
    double target_ = 1;
    QVariantAnimation *clock_;
};

// Texts and sizes of the small learning views, for QML.
class WidgetRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    // The memory hint without surrounding blanks, or the fallback sentence when nothing is left.
    Q_INVOKABLE static QString memoryHint(const QString &ziLi);
    // The font size of a text to read aloud: 48 up to two characters, 22 for longer texts.
    Q_INVOKABLE static int readingTextSize(const QString &text);
};

} // namespace mt
